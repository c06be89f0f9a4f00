// The comparing phase alone, on a large synthetic set of signatures: pairs per second per core.
#include "core/comparer.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/threadpool.h"
#include "syntheticimages.h"

#include <QImage>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Measures how fast the comparing jobs get through a synthetic image set, with one TComparer job
// per image run on a TThreadPool. The jobs work on shared state: the images hang off the global
// Finder and the options off the global Settings, so both are set before the loop and cleared at
// the end, since settings lives on this stack. Each iteration wipes the previous results off the
// clock, then times starting the pool, handing out the jobs and waiting for them.
void BM_ComparingPhase(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int similarity = static_cast<int>(state.range(1));
    TSettings settings;
    Settings = &settings;
    settings.Similarity = static_cast<float>(similarity);
    settings.Rotate90 = settings.Rotate180 = settings.Rotate270 = false;
    settings.FlipHorizontal = settings.FlipVertical = settings.AutoCrop = false;
    Finder = std::make_unique<TPyxFinder>();
    Finder->Images = bench::MakeImages(count);
    const int threads = 2 * std::max(1, QThread::idealThreadCount());

    std::size_t groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Finder->Groups.clear();
        // Finder owns the groups, so clearing them leaves the images' Group pointers dangling;
        // they must be null before the next jobs read them.
        for (auto& image : Finder->Images) {
            image->Group.store(nullptr);
            image->Similarity = 0.0f;
        }
        state.ResumeTiming();
        {
            // The pool's scope ends before the groups are counted, because its destruction waits
            // for the jobs.
            TThreadPool pool(threads, 3);
            for (std::size_t i = 0; i < Finder->Images.size(); ++i) {
                auto job = std::make_shared<TComparer>(Finder->Images[i].get(), static_cast<std::int32_t>(i),
                                                       &Finder->Images, false);
                pool.Run([job] { job->Execute(); });
            }
        }
        groups = Finder->Groups.size();
    }
    const double pairs = 0.5 * double(count) * double(count - 1);
    const int cores = std::max(1, QThread::idealThreadCount());
    // The library scales this by the iteration count and divides by elapsed time; 20,000 images
    // make 199,990,000 pairs.
    state.counters["pairs_per_second"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pairs_per_second_per_core"] =
        benchmark::Counter(pairs / cores, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["groups"] = static_cast<double>(groups);
    Finder.reset();
    Settings = nullptr;
}

} // namespace

// The work happens on pool threads, so wall time is used; the main thread's CPU time would miss
// it.
BENCHMARK(BM_ComparingPhase)
    ->ArgNames({"images", "similarity"})
    ->Args({20000, 95})
    ->Args({20000, 85})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
