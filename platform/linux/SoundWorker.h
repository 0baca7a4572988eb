#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The thread a sound service plays on. The service and the thread share `mutex`; the thread
// sleeps on `wake` and answers on `answered`. Stopping waits a short while for the thread and
// otherwise leaves it: one stuck inside a stalled sound server must not hold up the exit, and it
// holds its worker alive, so nothing it uses is freed under it.
class SoundThread {
public:
    // How long stop() waits for the thread before leaving it to finish on its own.
    static constexpr std::chrono::milliseconds ExitWait{300};

    virtual ~SoundThread() = default;
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // A worker whose thread runs from now on.
    template <typename Worker, typename... Args>
    static std::shared_ptr<Worker> launch(Args&&... args)
    {
        auto worker = std::make_shared<Worker>(std::forward<Args>(args)...);
        start(worker);
        return worker;
    }

    // Asks the thread to end and waits up to ExitWait; returns false when it was left running.
    bool stop();

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable answered;

protected:
    SoundThread() = default;

    // The thread's work; returns soon after quitting() turns true.
    virtual void run() = 0;

    // Under `mutex`.
    bool quitting() const { return m_quit; }
    bool exited() const { return m_exited; }
    // Takes `mutex`, for the work done without it.
    bool stopping();

private:
    static void start(const std::shared_ptr<SoundThread>& worker);

    bool m_quit = false;
    bool m_exited = false;
    std::thread m_thread;
};

// A sound thread asked for one job at a time: a job posted while another waits takes its place,
// and the job being done learns when a later one has been posted.
template <typename Job> class SoundWorker : public SoundThread {
public:
    struct Posted {
        Job job;
        std::uint64_t id;
    };

    // Under `mutex`: queues the job in place of any still waiting; returns its number.
    std::uint64_t post(Job job)
    {
        m_waiting = Posted{std::move(job), ++m_lastPosted};
        wake.notify_all();
        return m_lastPosted;
    }
    // Under `mutex`: drops the job waiting and supersedes the one being done.
    void cancel()
    {
        ++m_lastPosted;
        m_waiting.reset();
    }
    // Under `mutex`.
    bool hasWaiting() const { return m_waiting.has_value(); }

    // Under `mutex`: waits until the job numbered `id`, or a later one, has been answered, or
    // the thread has ended; returns false if the deadline came first.
    bool waitAnswered(std::unique_lock<std::mutex>& lock, std::uint64_t id,
                      std::chrono::steady_clock::time_point deadline =
                          std::chrono::steady_clock::time_point::max())
    {
        return answered.wait_until(lock, deadline,
                                   [&] { return m_lastAnswered >= id || exited(); });
    }

protected:
    // Under `mutex`: the job waiting, taken off the queue.
    std::optional<Posted> take() { return std::exchange(m_waiting, std::nullopt); }

    // Under `mutex`, on the thread: waits for the next job; nullopt once the thread is to end.
    std::optional<Posted> nextJob(std::unique_lock<std::mutex>& lock)
    {
        wake.wait(lock, [this] { return quitting() || hasWaiting(); });
        return quitting() ? std::nullopt : take();
    }

    // Under `mutex`: tells the waiting callers the job numbered `id` has come this far.
    void answer(std::uint64_t id)
    {
        m_lastAnswered = id;
        answered.notify_all();
    }

    // Takes `mutex`: whether the job numbered `id` should stop, replaced or at the exit.
    bool superseded(std::uint64_t id)
    {
        const std::lock_guard lock(mutex);
        return quitting() || m_lastPosted != id;
    }

private:
    std::optional<Posted> m_waiting;
    std::uint64_t m_lastPosted = 0;
    std::uint64_t m_lastAnswered = 0;
};
