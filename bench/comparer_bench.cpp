// The comparing phase alone, on a large synthetic set of signatures, run as the scan runs it:
// pairs per second per core. Each run's groups are checked against those of one worker, which
// the phase's ordered recording promises whatever the number of workers.
#include "benchmain.h"
#include "comparingphase.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "syntheticimages.h"

#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The one-worker pass runs before the timed loop and sets the grouping that each timed pass must
// reproduce; the globals Settings and Finder carry the input to the phase.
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

    bench::ClearGroups();
    bench::RunComparingPhase(1);
    const auto oneWorker = bench::Grouping();
    std::size_t groups = 0;
    // Clearing and checking stay outside the clock. Without the clearing, a pass would start with
    // images still attached to the groups of the pass before.
    for (auto _ : state) {
        state.PauseTiming();
        bench::ClearGroups();
        state.ResumeTiming();
        bench::RunComparingPhase(threads);
        state.PauseTiming();
        groups = Finder->Groups.size();
        // Order counts too: Grouping lists the groups as recorded, with member indexes and exact
        // similarities, so equal groups found in another order also fail.
        const bool same = bench::Grouping() == oneWorker;
        state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the groups differ from those one worker finds");
            break;
        }
    }
    // The second test keeps an error already reported from being replaced by this one.
    if (groups == 0 && !state.error_occurred())
        state.SkipWithError("no group found: the set is made to have some");
    // Each unordered pair counts once: 300 images make 0.5 * 300 * 299 = 44,850 pairs.
    const double pairs = 0.5 * double(count) * double(count - 1);
    const int cores = std::max(1, QThread::idealThreadCount());
    state.counters["pairs_per_second"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pairs_per_second_per_core"] =
        benchmark::Counter(pairs / cores, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["groups"] = static_cast<double>(groups);
    Finder.reset();
    // Settings points at a local of this function, so it must not keep that address after the
    // return.
    Settings = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // The flag is taken here because the image count is needed at registration; RunBenchmarks then
    // finds none left to remove.
    const int images = bench::TakeSmokeFlag(argc, argv) ? 300 : 20000;
    for (const int similarity : {95, 85})
        benchmark::RegisterBenchmark("BM_ComparingPhase", BM_ComparingPhase)
            ->ArgNames({"images", "similarity"})
            ->Args({images, similarity})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    return bench::RunBenchmarks(argc, argv);
}
