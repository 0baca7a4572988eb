#include "platform/linux/SoundWorker.h"

#include <QTest>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

// What the jobs did, kept apart from the worker so it can be read after the worker is gone.
struct JobLog {
    std::mutex mutex;
    std::vector<int> done;
    std::vector<int> supersededAtEnd;
    std::atomic_int running{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();

    std::vector<int> doneJobs()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
    std::vector<int> supersededJobs()
    {
        const std::lock_guard lock(mutex);
        return supersededAtEnd;
    }
};

// Each job holds the thread outside the lock until the test opens the gate, as a job stuck in
// the sound library would.
struct GatedWorker final : SoundWorker<int> {
    explicit GatedWorker(std::shared_ptr<JobLog> jobLog) : log(std::move(jobLog)) {}

    void run() override
    {
        std::unique_lock lock(mutex);
        while (const auto posted = nextJob(lock)) {
            lock.unlock();
            log->running = posted->job;
            log->gate.wait();
            const bool replaced = superseded(posted->id);
            {
                const std::lock_guard logLock(log->mutex);
                log->done.push_back(posted->job);
                if (replaced)
                    log->supersededAtEnd.push_back(posted->job);
            }
            log->running = 0;
            lock.lock();
            answer(posted->id);
        }
    }

    const std::shared_ptr<JobLog> log;
};

} // namespace

class TestSoundWorker : public QObject {
    Q_OBJECT

private slots:
    void laterJobsReplaceTheWaitingOne_data();
    void laterJobsReplaceTheWaitingOne();
    void stopEndsAnIdleThread();
    void jobPostedAfterStopIsNotDone();
    void stopLeavesAThreadStuckInAJob();
};

void TestSoundWorker::laterJobsReplaceTheWaitingOne_data()
{
    QTest::addColumn<std::vector<int>>("later");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<std::vector<int>>("done");

    QTest::newRow("the last posted is done") << std::vector{2, 3} << false << std::vector{1, 3};
    QTest::newRow("a cancel drops the waiting") << std::vector{2} << true << std::vector{1};
}

void TestSoundWorker::laterJobsReplaceTheWaitingOne()
{
    QFETCH(std::vector<int>, later);
    QFETCH(bool, cancelled);
    QFETCH(std::vector<int>, done);

    const auto log = std::make_shared<JobLog>();
    const auto worker = SoundThread::launch<GatedWorker>(log);
    std::uint64_t firstId = 0;
    std::uint64_t lastId = 0;
    {
        const std::lock_guard lock(worker->mutex);
        firstId = worker->post(1);
    }
    QTRY_COMPARE(log->running.load(), 1);
    {
        const std::lock_guard lock(worker->mutex);
        for (const int job : later)
            lastId = worker->post(job);
        if (cancelled)
            worker->cancel();
    }
    log->release.set_value();
    {
        std::unique_lock lock(worker->mutex);
        QVERIFY(worker->waitAnswered(lock, cancelled ? firstId : lastId));
    }
    worker->stop();
    QCOMPARE(log->doneJobs(), done);
    // The job that was running learnt it had been replaced; the last one was not.
    QCOMPARE(log->supersededJobs(), std::vector{1});
}

void TestSoundWorker::stopEndsAnIdleThread()
{
    const auto log = std::make_shared<JobLog>();
    auto worker = SoundThread::launch<GatedWorker>(log);
    const std::weak_ptr<GatedWorker> watched = worker;
    worker->stop();
    worker.reset();
    QTRY_VERIFY(watched.expired());
    QVERIFY(log->doneJobs().empty());
}

void TestSoundWorker::jobPostedAfterStopIsNotDone()
{
    const auto log = std::make_shared<JobLog>();
    const auto worker = SoundThread::launch<GatedWorker>(log);
    log->release.set_value();
    worker->stop();
    std::unique_lock lock(worker->mutex);
    const std::uint64_t id = worker->post(1);
    // A caller waiting for it is let go: no thread is left to answer it.
    QVERIFY(worker->waitAnswered(lock, id));
    QVERIFY(log->doneJobs().empty());
}

void TestSoundWorker::stopLeavesAThreadStuckInAJob()
{
    const auto log = std::make_shared<JobLog>();
    auto worker = SoundThread::launch<GatedWorker>(log);
    const std::weak_ptr<GatedWorker> watched = worker;
    {
        const std::lock_guard lock(worker->mutex);
        worker->post(1);
    }
    QTRY_COMPARE(log->running.load(), 1);
    QVERIFY(!worker->stop());
    {
        const std::lock_guard lock(worker->mutex);
        worker->post(2);
    }
    worker.reset();
    QVERIFY(!watched.expired());
    // Once the library lets go, the thread ends without the later job and frees the worker.
    log->release.set_value();
    QTRY_VERIFY(watched.expired());
    QCOMPARE(log->doneJobs(), std::vector{1});
}

QTEST_GUILESS_MAIN(TestSoundWorker)
#include "test_sound_worker.moc"
