// Throughput of the comparer's inner operations: signature correlation by each cross-sum
// routine, the gradient-hash bit counts, and signature computation from a thumbnail.
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <random>
#include <vector>

#include "core/gradienthash.h"
#include "core/signature.h"

namespace {

// Draws from the caller's generator, so successive calls give different pictures. Each row is
// filled for side * 3 bytes, three per RGB888 pixel, through scanLine, which allows for any
// padding between rows.
QImage RandomThumb(int side, std::mt19937& random)
{
    QImage image(side, side, QImage::Format_RGB888);
    std::uniform_int_distribution<int> pixel(0, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side * 3; ++x)
            image.scanLine(y)[x] = static_cast<uchar>(pixel(random));
    return image;
}

// Many signatures so the pairs do not all sit in the first-level cache, as in a scan.
std::vector<TSignature> RandomSignatures(int side, int count)
{
    // The fixed seed gives every routine the same signatures for a given side, so their times can
    // be compared.
    std::mt19937 random(1);
    std::vector<TSignature> signatures;
    signatures.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        signatures.emplace_back(side);
        signatures.back().Compute(RandomThumb(side, random));
    }
    return signatures;
}

void BM_CrossSum(benchmark::State& state)
{
    const TCrossSumRoutineInfo& routine = CrossSumRoutines()[static_cast<std::size_t>(state.range(0))];
    const int side = static_cast<int>(state.range(1));
    const std::vector<TSignature> signatures = RandomSignatures(side, 256);
    std::size_t i = 0;
    for (auto _ : state) {
        const TSignature& a = signatures[i % signatures.size()];
        // The pair is never a signature with itself: the indices differ by 6 * i + 3, which is
        // odd, while the count of 256 is even. For example, i = 0 pairs 0 with 3, and i = 1 pairs
        // 1 with 10.
        const TSignature& b = signatures[(i * 7 + 3) % signatures.size()];
        // Both signatures have the same side, so a's count serves for the pair. DoNotOptimize
        // keeps the unused result, and with it the call, from being dropped.
        benchmark::DoNotOptimize(routine.Routine(a.Cells.data(), b.Cells.data(), a.Count));
        ++i;
    }
    state.SetLabel(routine.Name);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Only the routines this processor can run: an error left in the report means a fault.
void CrossSumArguments(benchmark::internal::Benchmark* bench)
{
    // The arguments are the index in the routine table, then the side, in the order BM_CrossSum
    // reads them as range(0) and range(1).
    for (std::size_t r = 0; r < CrossSumRoutines().size(); ++r)
        if (CrossSumRoutines()[r].Available)
            for (int side : {48, 64, 96, 128})
                bench->Args({static_cast<std::int64_t>(r), side});
}
BENCHMARK(BM_CrossSum)->Apply(CrossSumArguments);

void BM_Similarity(benchmark::State& state)
{
    const std::vector<TSignature> signatures = RandomSignatures(static_cast<int>(state.range(0)), 256);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            signatures[i % signatures.size()].Similarity(signatures[(i * 7 + 3) % signatures.size()]));
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Similarity)->Arg(48)->Arg(64)->Arg(96)->Arg(128);

void BM_HammingDistance(benchmark::State& state)
{
    const THammingDistanceRoutineInfo& routine =
        HammingDistanceRoutines()[static_cast<std::size_t>(state.range(0))];
    std::mt19937_64 random(2);
    std::vector<TGradientHash> hashes(1024);
    // The mask clears the top 8 bits of the second word, so a hash has at most 64 + 56 = 120
    // random bits.
    for (TGradientHash& hash : hashes)
        hash = {random(), random() & 0x00FFFFFFFFFFFFFFULL};
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask 1023 stands in for a modulo and holds only while there are 1024 hashes, a power
        // of two; another size needs another mask.
        benchmark::DoNotOptimize(routine.Routine(hashes[i & 1023], hashes[(i * 7 + 3) & 1023]));
        ++i;
    }
    state.SetLabel(routine.Name);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
void HammingDistanceArguments(benchmark::internal::Benchmark* bench)
{
    for (std::size_t r = 0; r < HammingDistanceRoutines().size(); ++r)
        if (HammingDistanceRoutines()[r].Available)
            bench->Arg(static_cast<std::int64_t>(r));
}
BENCHMARK(BM_HammingDistance)->Apply(HammingDistanceArguments);

void BM_Compute(benchmark::State& state)
{
    std::mt19937 random(3);
    const int side = static_cast<int>(state.range(0));
    const QImage thumb = RandomThumb(side, random);
    // Made once and computed anew in each pass, so its construction stays out of the measured
    // time.
    TSignature signature(side);
    for (auto _ : state) {
        signature.Compute(thumb);
        benchmark::DoNotOptimize(signature.SumSq);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Compute)->Arg(48)->Arg(64)->Arg(96)->Arg(128);

} // namespace

// The BENCHMARK lines register their runs during static initialization, before main starts.
int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
