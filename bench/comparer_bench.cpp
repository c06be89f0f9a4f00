// The comparing phase alone, on a large synthetic set of signatures: pairs per second per core.
#include "core/comparer.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/threadpool.h"

#include <QImage>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr std::int32_t ThumbSize = 64;
// Every this many images share one picture (with noise), so some pairs match at both thresholds.
constexpr int ClusterSize = 50;

std::unique_ptr<TSignature> RandomSignature(std::mt19937& random, unsigned pictureSeed)
{
    QImage bitmap(ThumbSize, ThumbSize, QImage::Format_RGB888);
    std::mt19937 picture(pictureSeed);
    for (int y = 0; y < ThumbSize; ++y) {
        uchar* line = bitmap.scanLine(y);
        for (int x = 0; x < ThumbSize; ++x) {
            const int v =
                std::clamp(static_cast<int>(picture() % 256) + static_cast<int>(random() % 21) - 10, 0, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<uchar>(v);
        }
    }
    auto signature = std::make_unique<TSignature>(ThumbSize);
    signature->Compute(bitmap);
    return signature;
}

// Images of one cluster have the same hash up to a few bits; other hashes are random, so the
// pre-filter lets about as few pairs through as in a real collection.
TPyxImageList MakeImages(int count)
{
    std::mt19937 random(12345);
    std::mt19937_64 words(54321);
    TPyxImageList images;
    images.reserve(static_cast<std::size_t>(count));
    TGradientHash clusterHash;
    for (int i = 0; i < count; ++i) {
        if (i % ClusterSize == 0)
            clusterHash = {words(), words() & 0x00FFFFFFFFFFFFFFull};
        auto image = std::make_unique<TPyxImage>(QStringLiteral("/bench/%1.jpg").arg(i), 1000 + i, 1);
        image->Width = 640;
        image->Height = 480;
        // Pictures repeat every ClusterSize images, each copy with its own noise.
        image->Signatures[0] =
            RandomSignature(random, static_cast<unsigned>(i % ClusterSize == 0 ? i : i - i % ClusterSize));
        const bool clustered = i % 5 != 0;
        image->GradientHashes[ivNormal] =
            clustered ? TGradientHash{clusterHash.Low ^ (1ull << (random() % 64)), clusterHash.High}
                      : TGradientHash{words(), words() & 0x00FFFFFFFFFFFFFFull};
        images.push_back(std::move(image));
    }
    return images;
}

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
    Finder->Images = MakeImages(count);
    const int threads = 2 * std::max(1, QThread::idealThreadCount());

    std::size_t groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Finder->Groups.clear();
        for (auto& image : Finder->Images) {
            image->Group.store(nullptr);
            image->Similarity = 0.0f;
        }
        state.ResumeTiming();
        {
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
    state.counters["pairs_per_second"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pairs_per_second_per_core"] =
        benchmark::Counter(pairs / cores, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["groups"] = static_cast<double>(groups);
    Finder.reset();
    Settings = nullptr;
}

} // namespace

BENCHMARK(BM_ComparingPhase)
    ->ArgNames({"images", "similarity"})
    ->Args({20000, 95})
    ->Args({20000, 85})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
