// Thread pool: back-pressure instead of a queue, lazy workers, failed jobs logged and counted,
// and a join that waits for every job.
#include "core/log.h"
#include "core/pyxfinderthread_p.h"
#include "core/settings.h"
#include "core/threadpool.h"
#include "platform/threadpriority.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Jobs that wait at a gate until the test opens it, counting how many started, run at once
// and finished.
class TGatedJobs
{
public:
    TPoolJob Job()
    {
        return [this] {
            {
                std::unique_lock lock(m_mutex);
                ++m_started;
                ++m_inFlight;
                m_maxInFlight = std::max(m_maxInFlight, m_inFlight);
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_opened > 0; });
                --m_opened;
                --m_inFlight;
            }
            m_finished.fetch_add(1);
        };
    }
    void Open(int jobs)
    {
        std::scoped_lock lock(m_mutex);
        m_opened += jobs;
        m_changed.notify_all();
    }
    void WaitStarted(int jobs)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started >= jobs; });
    }
    int Finished() const { return m_finished.load(); }
    int MaxInFlight()
    {
        std::scoped_lock lock(m_mutex);
        return m_maxInFlight;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_opened = 0;
    std::atomic<int> m_finished{0};
};

TEST(ThreadPool, StartsNoThreadUntilTheFirstJob)
{
    TThreadPool pool(8, ThreadPriorityNormal);
    EXPECT_EQ(pool.GetMaxThreads(), 8);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
}

TEST(ThreadPool, StartsOneWorkerPerRunUpToTheMaximum)
{
    TGatedJobs jobs;
    {
        TThreadPool pool(3, ThreadPriorityNormal);
        for (int i = 1; i <= 3; ++i) {
            pool.Run(jobs.Job());
            EXPECT_EQ(pool.GetWorkerCount(), i);
        }
        jobs.Open(1000);
        for (int i = 0; i < 20; ++i)
            pool.Run(jobs.Job());
        EXPECT_EQ(pool.GetWorkerCount(), 3);
    }
    EXPECT_EQ(jobs.Finished(), 23);
}

// The first MaxThreads jobs are taken without blocking; the next Run can only return once
// one of them has finished, because there is no queue to park it in.
TEST(ThreadPool, RunBlocksWhileEveryWorkerIsBusy)
{
    constexpr int MaxThreads = 4;
    TGatedJobs jobs;
    int finishedWhenRunReturned = -1;
    {
        TThreadPool pool(MaxThreads, ThreadPriorityNormal);
        for (int i = 0; i < MaxThreads; ++i)
            pool.Run(jobs.Job());
        jobs.WaitStarted(MaxThreads);
        EXPECT_EQ(jobs.Finished(), 0);
        std::thread opener([&jobs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            jobs.Open(1);
        });
        pool.Run(jobs.Job());
        finishedWhenRunReturned = jobs.Finished();
        jobs.Open(1000);
        opener.join();
    }
    EXPECT_GE(finishedWhenRunReturned, 1);
    EXPECT_EQ(jobs.Finished(), MaxThreads + 1);
}

TEST(ThreadPool, NeverHasMoreThanItsMaximumInFlight)
{
    TGatedJobs jobs;
    std::thread opener([&jobs] {
        for (int i = 0; i < 300; ++i) {
            jobs.Open(1);
            std::this_thread::yield();
        }
    });
    {
        TThreadPool pool(5, ThreadPriorityNormal);
        for (int i = 0; i < 300; ++i)
            pool.Run(jobs.Job());
        opener.join();
    }
    EXPECT_EQ(jobs.Finished(), 300);
    EXPECT_LE(jobs.MaxInFlight(), 5);
}

TEST(ThreadPool, DestroyWaitsForEveryRunningJob)
{
    TGatedJobs jobs;
    std::thread opener;
    {
        TThreadPool pool(6, ThreadPriorityNormal);
        for (int i = 0; i < 6; ++i)
            pool.Run(jobs.Job());
        jobs.WaitStarted(6);
        opener = std::thread([&jobs] {
            for (int i = 0; i < 6; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                jobs.Open(1);
            }
        });
    }
    EXPECT_EQ(jobs.Finished(), 6);
    opener.join();
}

// More workers than the system's wait on several handles takes at once.
TEST(ThreadPool, DestroyWaitsForMoreThanSixtyFourWorkers)
{
    constexpr int Workers = 100;
    TGatedJobs jobs;
    std::thread opener;
    {
        TThreadPool pool(Workers, ThreadPriorityNormal);
        for (int i = 0; i < Workers; ++i)
            pool.Run(jobs.Job());
        jobs.WaitStarted(Workers);
        opener = std::thread([&jobs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            jobs.Open(Workers);
        });
    }
    EXPECT_EQ(jobs.Finished(), Workers);
    opener.join();
}

// Run looks for an idle worker itself after every poll period (10 s unless a test sets it);
// a job running past several of them is left alone and the caller simply waits on.
TEST(ThreadPool, ALongJobIsNeitherInterruptedNorRestarted)
{
    std::atomic<int> longRuns{0};
    std::atomic<bool> longDone{false};
    bool longDoneWhenRunReturned = false;
    std::int32_t pollsWhileLong = 0;
    {
        TThreadPool pool(1, ThreadPriorityNormal);
        pool.SetIdlePollPeriod(std::chrono::milliseconds(2));
        pool.Run([&] {
            ++longRuns;
            // Lasts until the waiting Run has woken and looked three times.
            while (pool.GetIdlePollCount() < 3)
                std::this_thread::yield();
            pollsWhileLong = pool.GetIdlePollCount();
            longDone = true;
        });
        pool.Run([] {});
        longDoneWhenRunReturned = longDone.load();
    }
    EXPECT_TRUE(longDoneWhenRunReturned);
    EXPECT_EQ(longRuns.load(), 1);
    EXPECT_GE(pollsWhileLong, 3);
}

// A job that throws, followed by one that works, twice over on one worker.
struct TFailingJobRow
{
    const char* Name;
    std::function<void()> Job;
    // The reason the log gives; null for a job that does not throw.
    const char* Reason;
};

// The scan log on, in a file of the test's own.
class PoolLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedSettings = Settings;
        m_settings.EnableLog = true;
        Settings = &m_settings;
        AppLog = std::make_unique<TLog>();
        AppLog->SetMessageMode(lmmSimple);
        AppLog->SetFileName(LogFileName());
    }
    void TearDown() override
    {
        AppLog.reset();
        Settings = m_savedSettings;
    }
    static QString LogFileName() { return TestHomeDir() + QStringLiteral("threadpool-log.txt"); }
    static QStringList LogLines()
    {
        return QString::fromUtf8(ReadTestFile(LogFileName()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private:
    TSettings m_settings;
    TSettings* m_savedSettings = nullptr;
};

class ThreadPoolFailureTest : public PoolLogTest, public ::testing::WithParamInterface<TFailingJobRow>
{};

// The worker carries on after a failed job; the failure is in the log with its reason, and
// the count the owner reads at the join, with the line that says the work lost them.
TEST_P(ThreadPoolFailureTest, FailedJobsAreLoggedAndCountedAtTheJoin)
{
    std::atomic<int> ran{0};
    TThreadPool pool(1, ThreadPriorityNormal);
    for (int i = 0; i < 2; ++i) {
        pool.Run(GetParam().Job);
        pool.Run([&ran] { ++ran; });
    }
    EXPECT_EQ(pool.GetWorkerCount(), 1);
    JoinAndLogLostWork(pool, "test work");
    EXPECT_EQ(ran.load(), 2);
    const QStringList lines = LogLines();
    if (GetParam().Reason == nullptr) {
        EXPECT_EQ(pool.Join(), 0);
        EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        return;
    }
    EXPECT_EQ(pool.Join(), 2);
    const QString failed =
        QStringLiteral("A job of the thread pool failed: ") + QString::fromUtf8(GetParam().Reason);
    EXPECT_EQ(lines, QStringList({failed, failed,
                                  QStringLiteral("*** Error: 2 job(s) of the test work failed; the results "
                                                 "lack their work.")}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ThreadPoolFailureTest,
    ::testing::Values(
        TFailingJobRow{"OutOfMemory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        TFailingJobRow{"RuntimeError", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
        TFailingJobRow{"NotAnException", [] { throw 42; }, "an exception that is no std::exception"},
        TFailingJobRow{"NoFailure", [] {}, nullptr}),
    CaseName);

// A parallel loop on one worker whose item throws: the items after it are lost, and the
// loop's owner says so in the log at the join.
TEST_F(PoolLogTest, AParallelLoopThatLostItemsSaysSoInTheLog)
{
    std::vector<int> done;
    ForEachInParallel(10, 1, ThreadPriorityNormal, "test loop", [&done](std::size_t i) {
        if (i == 3)
            throw std::bad_alloc();
        done.push_back(int(i));
    });
    EXPECT_EQ(done, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(LogLines(),
              QStringList({QStringLiteral("A job of the thread pool failed: std::bad_alloc"),
                           QStringLiteral("*** Error: 1 job(s) of the test loop failed; the results "
                                          "lack their work.")}));
}

TEST(ThreadPool, AnEmptyJobStopsNoWorker)
{
    std::atomic<int> ran{0};
    {
        TThreadPool pool(1, ThreadPriorityNormal);
        pool.Run(TPoolJob{});
        pool.Run([&ran] { ++ran; });
        pool.Run([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 2);
}

TEST(ThreadPool, JobsRunOnWorkersNeverOnTheCaller)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    {
        TThreadPool pool(3, ThreadPriorityNormal);
        for (int i = 0; i < 50; ++i)
            pool.Run([&] {
                std::scoped_lock lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
    }
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(threads.size(), 3u);
}

// Once all workers exist and are idle, one job at a time always lands on the first worker.
TEST(ThreadPool, TheLowestIdleWorkerTakesTheJob)
{
    TGatedJobs starters;
    std::thread::id workerIds[3];
    TThreadPool pool(3, ThreadPriorityNormal);
    // Workers start one per Run, so job i runs on worker i.
    for (auto& id : workerIds)
        pool.Run([&id, job = starters.Job()] {
            id = std::this_thread::get_id();
            job();
        });
    starters.WaitStarted(3);
    starters.Open(3);
    while (starters.Finished() < 3)
        std::this_thread::yield();
    std::vector<std::thread::id> later;
    for (int i = 0; i < 5; ++i) {
        // Every worker idle after its job: the choice is by index, not by which worker woke
        // last.
        while (pool.GetIdleWorkerCount() < 3)
            std::this_thread::yield();
        std::atomic<bool> done{false};
        std::thread::id ranOn;
        pool.Run([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
        while (!done)
            std::this_thread::yield();
        later.push_back(ranOn);
    }
    for (const std::thread::id& id : later)
        EXPECT_EQ(id, workerIds[0]);
}

struct TPriorityRow
{
    const char* Name;
    std::uint8_t Index;
};

class ThreadPoolPriorityTest : public ::testing::TestWithParam<TPriorityRow>
{};

// Workers take the nice value of the pool's priority index. Lowering priority is always
// allowed, so these rows hold for any user.
TEST_P(ThreadPoolPriorityTest, WorkersRunAtThePoolsNiceValue)
{
    std::atomic<int> nice{-100};
    {
        TThreadPool pool(1, GetParam().Index);
        pool.Run([&nice] { nice = CurrentThreadNiceValue(); });
    }
    EXPECT_EQ(nice.load(), std::max(ThreadPriorityNiceValue(GetParam().Index), CurrentThreadNiceValue()));
}

INSTANTIATE_TEST_SUITE_P(Priorities, ThreadPoolPriorityTest,
                         ::testing::Values(TPriorityRow{"idle", 0}, TPriorityRow{"lowest", 1},
                                           TPriorityRow{"belownormal", 2}),
                         CaseName);

TEST(ThreadPriority, NiceValuesFallFromIdleToTimeCritical)
{
    EXPECT_EQ(ThreadPriorityNiceValue(0), 19);
    EXPECT_EQ(ThreadPriorityNiceValue(ThreadPriorityNormal), 0);
    EXPECT_EQ(ThreadPriorityNiceValue(6), -20);
    for (int i = 1; i < ThreadPriorityCount; ++i)
        EXPECT_LT(ThreadPriorityNiceValue(i), ThreadPriorityNiceValue(i - 1));
    EXPECT_EQ(ThreadPriorityNiceValue(-1), 0);
    EXPECT_EQ(ThreadPriorityNiceValue(7), 0);
}

// A thread's nice value is its own: changing it leaves the caller's untouched.
TEST(ThreadPriority, ChangesOnlyTheCallingThread)
{
    const int before = CurrentThreadNiceValue();
    int inside = -100;
    std::thread([&inside] {
        SetCurrentThreadPriority(1);
        inside = CurrentThreadNiceValue();
    }).join();
    EXPECT_EQ(inside, std::max(10, before));
    EXPECT_EQ(CurrentThreadNiceValue(), before);
}

} // namespace
