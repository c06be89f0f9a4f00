// A bounded set of worker threads that run jobs handed straight to them.
#include "core/threadpool.h"

#include "platform/threadpriority.h"

#include <chrono>
#include <system_error>

namespace {

// Run wakes at least this often to look for an idle worker itself, so a lost wake-up can
// delay a hand-over but never stall it.
constexpr std::chrono::milliseconds IdleWaitSlice{10000};

} // namespace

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
    while (index < 0) {
        (void)PoolSemaphore.try_acquire_for(IdleWaitSlice);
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
        try {
            worker.Job();
        } catch (...) {
            // The job records its own failures; one failed job must not end the worker.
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
