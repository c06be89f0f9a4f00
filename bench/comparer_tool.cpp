// The comparing phase against its floor, side by side in one process: the scan's comparing
// jobs over N synthetic images, and a bare loop over every pair of the same data on the same
// number of threads (the 128-bit Hamming distance of the normal hashes when the threshold
// turns the pre-filter on, else the cell cross sum of the normal signatures).
// Usage: comparer IMAGES SIMILARITY [ROUNDS]
#include "comparingphase.h"
#include "core/comparer.h"
#include "core/gradienthash.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/threadpool.h"
#include "syntheticimages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// The clock covers the whole phase: building the compare table, starting and ending the pool, and
// the final flush. Only the clearing of old groups is left out.
double RunEngine(int threads, std::size_t& groups)
{
    bench::ClearGroups();
    QElapsedTimer timer;
    timer.start();
    bench::RunComparingPhase(threads);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    groups = Finder->Groups.size();
    return seconds;
}

// Rows are handed out one at a time from a shared counter, as the pool hands out jobs.
template <typename PairFunction>
double RunBare(int threads, int count, PairFunction pair, std::uint64_t& checksum)
{
    // The increment is atomic, so no two workers get the same row. Rows shrink as the index grows:
    // with a count of 4, rows 0 to 3 hold 3, 2, 1 and 0 pairs, so handing them out singly evens
    // the load better than fixed equal blocks would.
    std::atomic<int> next{0};
    std::atomic<std::uint64_t> total{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            std::uint64_t sum = 0;
            for (int i = next++; i < count; i = next++)
                for (int j = i + 1; j < count; ++j)
                    sum += pair(i, j);
            // Each worker adds to the shared total once, at its end, so the threads do not contend
            // for it inside the pair loop.
            total += sum;
        });
    for (auto& worker : workers)
        worker.join();
    // Handing the sum to the caller, which prints it, keeps the pair calls from being optimised
    // away. Addition makes it independent of which worker took which row.
    checksum = total.load();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: comparer IMAGES SIMILARITY [ROUNDS]\n");
        return 2;
    }
    // Two images give one pair; fewer would give none, and the figures per pair below divide by
    // that number. Text that is not a number reads as 0 and so becomes 2.
    const int count = std::max(2, std::atoi(argv[1]));
    const int similarity = std::atoi(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    TSettings settings;
    Settings = &settings;
    settings.Similarity = static_cast<float>(similarity);
    settings.Rotate90 = settings.Rotate180 = settings.Rotate270 = false;
    settings.FlipHorizontal = settings.FlipVertical = settings.AutoCrop = false;
    Finder = std::make_unique<TPyxFinder>();
    Finder->Images = bench::MakeImages(count);
    const int threads = 2 * std::max(1, QThread::idealThreadCount());
    // The same test decides in RunComparingPhase how the compare table is built, so the bare loop
    // follows the engine's choice.
    const bool preFilter = UsesHashPreFilter(SimilarityThreshold(similarity));

    std::vector<TGradientHash> hashes;
    std::vector<std::uint16_t> cells;
    // The first image's cell count serves as the stride for all: image i starts at i * cellCount,
    // so with 10 cells image 3 would start at 30. This holds only while every normal signature has
    // the same count.
    const std::int32_t cellCount = Finder->Images[0]->Signatures[0]->Count;
    for (const auto& image : Finder->Images) {
        hashes.push_back(image->GradientHashes[ivNormal]);
        cells.insert(cells.end(), image->Signatures[0]->Cells.begin(), image->Signatures[0]->Cells.end());
    }
    const THammingDistanceRoutine distance = HammingDistance128();
    const TCrossSumRoutine crossSum = ChosenCrossSumRoutine();

    const double pairs = 0.5 * double(count) * double(count - 1);
    std::vector<double> ratios;
    double engineBest = 1e30, bareBest = 1e30;
    std::size_t groups = 0;
    std::uint64_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        const double engine = RunEngine(threads, groups);
        // Both loops run back to back within a round, so a slow spell of the machine tends to
        // affect both sides of the ratio. The two lambdas have different types, hence a separate
        // RunBare call for each.
        const double bare =
            preFilter ? RunBare(
                            threads, count,
                            [&](int i, int j) -> std::uint64_t {
                                return distance(hashes[std::size_t(i)], hashes[std::size_t(j)]);
                            },
                            checksum)
                      : RunBare(
                            threads, count,
                            [&](int i, int j) -> std::uint64_t {
                                return std::uint64_t(crossSum(&cells[std::size_t(i) * std::size_t(cellCount)],
                                                              &cells[std::size_t(j) * std::size_t(cellCount)],
                                                              cellCount));
                            },
                            checksum);
        ratios.push_back(engine / bare);
        engineBest = std::min(engineBest, engine);
        bareBest = std::min(bareBest, bare);
    }
    // Sorted for the median: 3 rounds take index 1, and 4 rounds take index 2, the upper of the
    // middle two.
    std::sort(ratios.begin(), ratios.end());
    std::printf("images %d similarity %d threads %d pairs %.0f groups %zu checksum %llu\n", count, similarity,
                threads, pairs, groups, static_cast<unsigned long long>(checksum));
    // The times are the best of all rounds, while the ratio is the median of the rounds' own
    // ratios, so it need not equal the quotient of the two times. They are wall time over all
    // threads: 0.2 s for 199,990,000 pairs prints about 1 ns.
    std::printf("engine_ns_per_pair %.3f bare_ns_per_pair %.3f ratio %.3f\n", engineBest * 1e9 / pairs,
                bareBest * 1e9 / pairs, ratios[ratios.size() / 2]);
    Finder.reset();
    Settings = nullptr;
    return 0;
}
