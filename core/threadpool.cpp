// A bounded set of worker threads that run jobs handed straight to them.
#include "core/threadpool.h"

#include "core/log.h"
#include "platform/processors.h"
#include "platform/threadpriority.h"

#include <exception>
#include <new>
#include <system_error>

TThreadPool::TThreadPool(std::int32_t maxThreads, std::uint8_t priority)
    : MaxThreads(WorkerCountOverride.load() > 0 ? WorkerCountOverride.load()
                 : maxThreads < 1               ? 1
                                                : maxThreads),
      Workers(std::make_unique<TThreadWorker[]>(static_cast<std::size_t>(MaxThreads))), Priority(priority)
{
    PoolTerminating.store(0);
}

TThreadPool::~TThreadPool()
{
    Join();
}

std::int32_t TThreadPool::Join()
{
    if (m_joined)
        return m_failedJobs.load();
    m_joined = true;
    PoolTerminating.exchange(1);
    // A worker whose job is still running ends its thread when the job returns (it sees the
    // flag); joining those first is how every handed-over job is waited for.
    for (std::int32_t i = 0; i < WorkerCount; ++i) {
        TThreadWorker& worker = Workers[static_cast<std::size_t>(i)];
        if (worker.Busy.load() != 0 && worker.Thread.joinable())
            worker.Thread.join();
    }
    for (std::int32_t i = 0; i < WorkerCount; ++i)
        HandOver(i, TPoolJob{});
    return m_failedJobs.load();
}

void JoinAndLogLostWork(TThreadPool& pool, const char* work)
{
    const std::int32_t failed = pool.Join();
    if (failed == 0)
        return;
    // Also called on the way out of a phase that failed, from a destructor: nothing may leave.
    try {
        LogLine(QStringLiteral("*** Error: %1 job(s) of the %2 failed; the results lack their work.")
                    .arg(failed)
                    .arg(QLatin1String(work)));
    } catch (...) {
    }
}

std::int32_t TThreadPool::GetIdleWorkerCount() const
{
    std::int32_t idle = 0;
    for (std::int32_t i = 0; i < WorkerCount; ++i)
        if (Workers[static_cast<std::size_t>(i)].Busy.load() == 0)
            ++idle;
    return idle;
}

void TThreadPool::Run(TPoolJob job)
{
    // An empty job would stop a worker for good and leave later jobs with nobody to run them.
    if (!job)
        return;
    std::int32_t index = -1;
    {
        std::scoped_lock guard(Lock);
        if (WorkerCount < MaxThreads) {
            try {
                index = AddWorker();
            } catch (const std::system_error&) {
                if (WorkerCount == 0)
                    throw;
                // The system gives no more threads: make do with the workers already running.
                Workers[static_cast<std::size_t>(WorkerCount)].Busy.store(0);
                MaxThreads = WorkerCount;
            }
        }
    }
    // The wait is cut into periods after which Run looks for an idle worker itself, so a lost
    // wake-up can delay a hand-over but never stall it.
    while (index < 0) {
        if (!PoolSemaphore.try_acquire_for(m_idlePollPeriod))
            m_idlePolls.fetch_add(1);
        std::scoped_lock guard(Lock);
        index = TakeIdleWorker();
    }
    HandOver(index, std::move(job));
}

std::int32_t TThreadPool::AddWorker()
{
    TThreadWorker& worker = Workers[static_cast<std::size_t>(WorkerCount)];
    worker.Index = WorkerCount;
    worker.PoolSemaphore = &PoolSemaphore;
    worker.Busy.store(-1);
    worker.Priority = Priority;
    worker.PoolTerminating = &PoolTerminating;
    worker.FailedJobs = &m_failedJobs;
    worker.Thread = std::thread(&TThreadPool::WorkerThreadProc, &worker);
    return WorkerCount++;
}

std::int32_t TThreadPool::TakeIdleWorker()
{
    for (std::int32_t i = 0; i < WorkerCount; ++i) {
        std::int32_t idle = 0;
        if (Workers[static_cast<std::size_t>(i)].Busy.compare_exchange_strong(idle, -1))
            return i;
    }
    return -1;
}

void TThreadPool::HandOver(std::int32_t index, TPoolJob job)
{
    TThreadWorker& worker = Workers[static_cast<std::size_t>(index)];
    const bool stop = !job;
    // Busy turns 1 before the worker can wake, so the destructor never misses a job that
    // has been handed over but not yet started.
    worker.Busy.exchange(1);
    worker.Job = std::move(job);
    worker.Semaphore.release();
    if (stop && worker.Thread.joinable())
        worker.Thread.join();
}

void TThreadPool::WorkerThreadProc(TThreadWorker* worker)
{
    worker->ThreadId.store(CurrentThreadId());
    SetCurrentThreadPriority(worker->Priority);
    WorkerLoop(*worker);
}

void TThreadPool::WorkerLoop(TThreadWorker& worker)
{
    for (;;) {
        worker.Semaphore.acquire();
        if (!worker.Job) {
            worker.Busy.store(0);
            worker.PoolSemaphore->release();
            return;
        }
        // One failed job must not end the worker; its owner learns of it at the join.
        try {
            worker.Job();
        } catch (...) {
            worker.FailedJobs->fetch_add(1);
            LogCaughtError(QStringLiteral("A job of the thread pool"));
        }
        // Let go of what the job holds now, not when the next job replaces it.
        worker.Job = nullptr;
        worker.Busy.store(0);
        worker.PoolSemaphore->release();
        // The owner is in the destructor and handed nothing new: end, so it can join us.
        if (worker.PoolTerminating->load() == 1 && worker.Busy.load() == 0)
            return;
    }
}

std::int32_t ScanPoolWorkers()
{
    return 2 * LogicalProcessorCount();
}

THeapSetUp SetUpHeapForScanPools()
{
    return SetUpHeap(HeapSetUpForProcessors(LogicalProcessorCount()));
}
