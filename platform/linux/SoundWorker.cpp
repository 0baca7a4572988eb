/*
 * Runs a worker on its own thread and ends it: the thread sets m_exited last, and stop() joins or
 * detaches by it.
 */
#include "platform/linux/SoundWorker.h"

void SoundThread::start(const std::shared_ptr<SoundThread>& worker)
{
    worker->m_thread = std::thread([worker] {
        worker->run();
        const std::lock_guard lock(worker->mutex);
        worker->m_exited = true;
        worker->answered.notify_all();
    });
}

bool SoundThread::stop()
{
    std::unique_lock lock(mutex);
    m_quit = true;
    wake.notify_all();
    // The predicate also covers a thread that ended before this wait, its notification already
    // gone.
    const bool ended = answered.wait_for(lock, ExitWait, [this] { return m_exited; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return ended;
}

bool SoundThread::stopping()
{
    const std::lock_guard lock(mutex);
    return m_quit;
}
