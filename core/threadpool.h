// A bounded set of worker threads that run jobs handed straight to them: no queue, the
// caller waits while every worker is busy.
#pragma once

#include "platform/heapmemory.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

// The code to run and what it runs on, e.g. [item] { item->Execute(); }. The pool never
// owns or frees the object. std::function needs a copyable callable, so a job that frees its
// work item captures the raw pointer and takes ownership inside the body:
// [raw = item.release()] { std::unique_ptr<TResampler> owned(raw); owned->Execute(); }.
// An empty job is the stop job that ends a worker; Run ignores one.
using TPoolJob = std::function<void()>;

// One worker. Its thread works on the record in place, so records never move.
struct TThreadWorker
{
    std::counting_semaphore<>* PoolSemaphore = nullptr;
    // The job to run next or running; written by the owner only after it reserved the worker.
    TPoolJob Job;
    std::thread Thread;
    // Kernel thread id, set by the worker itself when it starts.
    std::atomic<std::uint32_t> ThreadId{0};
    // Released once for each job handed over.
    std::binary_semaphore Semaphore{0};
    // 0 idle, -1 reserved (just started or just chosen), 1 a job handed over and not done.
    std::atomic<std::int32_t> Busy{0};
    std::int32_t Index = 0;
    std::uint8_t Priority = 0;
    const std::atomic<std::int32_t>* PoolTerminating = nullptr;
    // The pool's count of jobs that ended by an exception.
    std::atomic<std::int32_t>* FailedJobs = nullptr;
};

// Only the thread that created a pool calls Run and destroys it. Workers are started
// lazily, one per Run, up to the maximum; after that each job goes to the idle worker with
// the lowest index. Lock guards WorkerCount and the reservation of a worker; Busy and
// PoolTerminating are sequentially consistent atomics because a finishing worker and the
// destructor race on them. Every semaphore has exactly one waiter (a worker waits on its own,
// the owner on PoolSemaphore), which keeps clear of the lost wake-ups that several waiters
// on one std::counting_semaphore can meet in libstdc++.
class TThreadPool
{
public:
    // maxThreads below 1 counts as 1. priority: a thread-priority index (0 idle ... 3
    // normal ... 6 time critical) given to every worker. No thread starts here.
    TThreadPool(std::int32_t maxThreads, std::uint8_t priority);
    // Joins the pool when the owner has not.
    ~TThreadPool();

    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Hands job to a worker and returns; blocks while all MaxThreads workers are busy, however
    // long their jobs take. The job runs on the worker, never on the caller. An exception a
    // job throws goes to the log and into the count Join returns; the worker carries on.
    // Throws std::system_error only when not a single worker thread can be started. Never
    // after Join.
    void Run(TPoolJob job);
    // Waits for every job handed over to finish, stops every worker and joins its thread;
    // returns how many jobs ended by an exception, their work undone. A second call only
    // returns the count.
    std::int32_t Join();

    std::int32_t GetMaxThreads() const { return MaxThreads; }

    // Tests only: above 0, every pool made from then on gets this many workers whatever it
    // asks for, so that a test can run a scan on one worker or on more than there are cores.
    static inline std::atomic<std::int32_t> WorkerCountOverride{0};
    // Workers started so far (owner thread).
    std::int32_t GetWorkerCount() const { return WorkerCount; }
    // Started workers that have no job (owner thread): each has finished its last one.
    std::int32_t GetIdleWorkerCount() const;
    // Tests only: how long a Run waiting for a worker sleeps before it looks for an idle one
    // itself (10 s unless set), and how often it has looked after such a sleep.
    void SetIdlePollPeriod(std::chrono::milliseconds period) { m_idlePollPeriod = period; }
    std::int32_t GetIdlePollCount() const { return m_idlePolls.load(); }

private:
    std::int32_t AddWorker();
    std::int32_t TakeIdleWorker();
    void HandOver(std::int32_t index, TPoolJob job);
    static void WorkerThreadProc(TThreadWorker* worker);
    static void WorkerLoop(TThreadWorker& worker);

    std::int32_t MaxThreads = 0;
    std::int32_t WorkerCount = 0;
    std::unique_ptr<TThreadWorker[]> Workers;
    // Released once each time a worker becomes idle; its count stays below 2 x MaxThreads.
    std::counting_semaphore<> PoolSemaphore{0};
    std::uint8_t Priority = 0;
    std::mutex Lock;
    // 1 from the start of the join on: a worker that finishes its job then ends.
    std::atomic<std::int32_t> PoolTerminating{0};
    std::atomic<std::int32_t> m_failedJobs{0};
    bool m_joined = false;
    std::chrono::milliseconds m_idlePollPeriod{10000};
    std::atomic<std::int32_t> m_idlePolls{0};
};

// The owner's join: a pool whose jobs failed says in the log that the work named lost them.
// Throws nothing the join itself does not.
void JoinAndLogLostWork(TThreadPool& pool, const char* work);

// Workers of the pools a scan or a command-line run starts for its images: twice the logical
// processors this process may run on.
std::int32_t ScanPoolWorkers();

// The heap set up for the processors the pools of ScanPoolWorkers run on: the first call of a program
// that scans, before any other thread starts. Returns what the C library took (SetUpHeap).
THeapSetUp SetUpHeapForScanPools();
