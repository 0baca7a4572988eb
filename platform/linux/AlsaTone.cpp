#include "platform/linux/AlsaTone.h"

#include <alsa/asoundlib.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr unsigned SampleRate = 48000;
constexpr unsigned BufferTimeUs = 30000;
constexpr int16_t Amplitude = 10000;
// Silence kept queued between notes: enough to ride over scheduling jitter, little enough for
// the next note to start at once.
constexpr auto QueuedLead = std::chrono::milliseconds(15);
// The stream stays open this long after the last note, so the notes and rests of one melody
// share it.
constexpr auto IdleClose = std::chrono::milliseconds(600);

snd_pcm_sframes_t framesFor(std::chrono::nanoseconds span)
{
    return static_cast<snd_pcm_sframes_t>(span.count() * SampleRate / 1'000'000'000LL);
}

} // namespace

struct AlsaTone::Worker {
    struct Note {
        DWORD frequency;
        DWORD duration;
        std::uint64_t id;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::optional<Note> pending;
    std::uint64_t lastId = 0;
    std::uint64_t doneId = 0;
    bool lastOk = false;
    bool busy = false;
    bool quit = false;
    bool exited = false;
    std::thread thread;

    // Owned by the worker thread alone.
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    double phase = 0.0;

    void run();
    bool open();
    void close();
    bool write(const int16_t* samples, snd_pcm_uframes_t count);
    snd_pcm_sframes_t queued();
    bool topUpSilence();
    bool sound(const Note& note);
    bool waitUntilQueuedAtMost(snd_pcm_sframes_t frames, SteadyClock::time_point deadline);
};

bool AlsaTone::Worker::open()
{
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        pcm = nullptr;
        return false;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate, 1,
                           BufferTimeUs) < 0 ||
        snd_pcm_get_params(pcm, &bufferFrames, &periodFrames) < 0) {
        close();
        return false;
    }
    // Start playing as soon as one period is queued instead of when the buffer is full.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_sw_params_current(pcm, sw) == 0) {
        snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames);
        snd_pcm_sw_params(pcm, sw);
    }
    phase = 0.0;
    return true;
}

void AlsaTone::Worker::close()
{
    if (pcm) {
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
    }
}

snd_pcm_sframes_t AlsaTone::Worker::queued()
{
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(avail), 1) < 0)
            return -1;
        return 0;
    }
    return static_cast<snd_pcm_sframes_t>(bufferFrames) - avail;
}

bool AlsaTone::Worker::write(const int16_t* samples, snd_pcm_uframes_t count)
{
    while (count > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples, count);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0)
                return false;
            continue;
        }
        samples += n;
        count -= static_cast<snd_pcm_uframes_t>(n);
    }
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(pcm);
    return true;
}

bool AlsaTone::Worker::topUpSilence()
{
    const snd_pcm_sframes_t have = queued();
    if (have < 0)
        return false;
    // As much as a note leaves queued when it returns, so a rest lasts what it is meant to.
    const snd_pcm_sframes_t want = framesFor(QueuedLead);
    if (have >= want)
        return true;
    const std::vector<int16_t> silence(static_cast<size_t>(want - have), 0);
    return write(silence.data(), silence.size());
}

bool AlsaTone::Worker::waitUntilQueuedAtMost(snd_pcm_sframes_t frames,
                                             SteadyClock::time_point deadline)
{
    for (;;) {
        const snd_pcm_sframes_t have = queued();
        if (have < 0)
            return false;
        if (have <= frames)
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        const auto wait = std::chrono::microseconds((have - frames) * 1'000'000LL / SampleRate);
        std::this_thread::sleep_for(std::min<std::chrono::microseconds>(
            wait,
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now())));
    }
}

bool AlsaTone::Worker::sound(const Note& note)
{
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(note.duration) +
                          std::chrono::milliseconds(StallMarginMs);
    if (!pcm && !open())
        return false;
    const auto frames = static_cast<size_t>(note.duration) * SampleRate / 1000;
    std::vector<int16_t> samples(frames);
    const double step = static_cast<double>(note.frequency) / SampleRate;
    for (auto& sample : samples) {
        sample = phase < 0.5 ? Amplitude : static_cast<int16_t>(-Amplitude);
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    if (!write(samples.data(), samples.size()) ||
        !waitUntilQueuedAtMost(framesFor(QueuedLead), deadline)) {
        close();
        return false;
    }
    return true;
}

void AlsaTone::Worker::run()
{
    std::unique_lock lock(mutex);
    auto lastNote = SteadyClock::now();
    const auto woken = [this] { return quit || pending.has_value(); };
    while (!quit) {
        if (pending) {
            const Note note = *pending;
            pending.reset();
            busy = true;
            lock.unlock();
            const bool ok = sound(note);
            lock.lock();
            busy = false;
            lastNote = SteadyClock::now();
            doneId = note.id;
            lastOk = ok;
            finished.notify_all();
        } else if (!pcm) {
            wake.wait(lock, woken);
        } else {
            // The device is only touched unlocked: a stalled server must not block the caller.
            lock.unlock();
            if (SteadyClock::now() - lastNote >= IdleClose || !topUpSilence())
                close();
            lock.lock();
            if (pcm)
                wake.wait_for(lock, std::chrono::milliseconds(4), woken);
        }
    }
    lock.unlock();
    close();
    lock.lock();
    exited = true;
    finished.notify_all();
}

AlsaTone::AlsaTone() = default;

AlsaTone::~AlsaTone()
{
    if (!m_worker)
        return;
    std::unique_lock lock(m_worker->mutex);
    m_worker->quit = true;
    m_worker->wake.notify_all();
    // A worker stuck inside a stalled sound server must not hold up the exit; it owns its state.
    const bool exited = m_worker->finished.wait_for(lock, std::chrono::milliseconds(300),
                                                    [this] { return m_worker->exited; });
    lock.unlock();
    if (exited)
        m_worker->thread.join();
    else
        m_worker->thread.detach();
}

bool AlsaTone::play(DWORD frequency, DWORD duration)
{
    const auto start = SteadyClock::now();
    const auto deadline =
        start + std::chrono::milliseconds(duration) + std::chrono::milliseconds(StallMarginMs);
    if (!m_worker) {
        m_worker = std::make_shared<Worker>();
        m_worker->thread = std::thread([worker = m_worker] { worker->run(); });
    }
    Worker& worker = *m_worker;
    std::unique_lock lock(worker.mutex);
    bool ok = false;
    if (!worker.busy && !worker.pending) {
        const std::uint64_t id = ++worker.lastId;
        worker.pending = Worker::Note{frequency, duration, id};
        worker.wake.notify_all();
        ok = worker.finished.wait_until(lock, deadline, [&] { return worker.doneId == id; }) &&
             worker.lastOk;
    }
    lock.unlock();
    // A note the device could not sound still takes its time, as a silent wait.
    if (!ok)
        std::this_thread::sleep_until(start + std::chrono::milliseconds(duration));
    return true;
}
