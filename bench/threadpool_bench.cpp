// Cost of handing a job to the pool: Run with jobs that do nothing, so the time per
// iteration is the hand-over itself (reserve a worker, wake it, wait for an idle one).
#include "core/threadpool.h"
#include "platform/threadpriority.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// range(0): the pool's maximum. With one worker every Run waits for the previous job, so
// the time is a full round trip; with many, Run mostly finds a worker idle.
void BM_PoolHandOver(benchmark::State& state)
{
    std::atomic<std::int64_t> ran{0};
    auto pool =
        std::make_unique<TThreadPool>(static_cast<std::int32_t>(state.range(0)), ThreadPriorityNormal);
    for (auto _ : state)
        pool->Run([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    pool.reset();
    state.SetItemsProcessed(state.iterations());
    benchmark::DoNotOptimize(ran.load());
}

// A whole pool's life for a phase of n jobs: create, run, join.
void BM_PoolPhase(benchmark::State& state)
{
    const int workers = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::int64_t> ran{0};
    for (auto _ : state) {
        TThreadPool pool(workers, ThreadPriorityNormal);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            pool.Run([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PoolHandOver)
    ->Arg(1)
    ->Arg(4)
    ->Arg(2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();
BENCHMARK(BM_PoolPhase)->Arg(1000)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
