// Images per second of the JPEG reduced-size path on a large photo (4000 x 3000, made from
// ImageMagick's built-in picture in a temporary folder at start).
#include "benchmain.h"
#include "platform/imageloader.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Times LoadImage on a file and LoadImageFromMemory on the same bytes, so the difference shows
// what file access costs. main first calls MakeLargeJpeg, which fills the three globals below; the
// benchmarks only read them, which lets several threads share them. The benchmark argument sets
// both sides of the requested size.
QTemporaryDir* Folder = nullptr;
QString LargeJpeg;
QByteArray LargeJpegBytes;

bool MakeLargeJpeg()
{
    // Lives on the heap so that main can delete it after the benchmarks, which removes the folder
    // and the picture.
    Folder = new QTemporaryDir();
    if (!Folder->isValid())
        return false;
    LargeJpeg = Folder->filePath(QStringLiteral("large.jpg"));
    // The exclamation mark makes ImageMagick ignore the aspect ratio, so the result is exactly
    // 4000 x 3000. A program that cannot be started also gives a nonzero status.
    const int status =
        QProcess::execute(QStringLiteral("convert"),
                          {QStringLiteral("logo:"), QStringLiteral("-resize"), QStringLiteral("4000x3000!"),
                           QStringLiteral("-quality"), QStringLiteral("90"), LargeJpeg});
    QFile file(LargeJpeg);
    if (status != 0 || !file.open(QIODevice::ReadOnly))
        return false;
    LargeJpegBytes = file.readAll();
    return !LargeJpegBytes.isEmpty();
}

// A view, not a copy: it stays valid only as long as LargeJpegBytes is left unchanged.
std::span<const std::byte> Bytes()
{
    return {reinterpret_cast<const std::byte*>(LargeJpegBytes.constData()),
            std::size_t(LargeJpegBytes.size())};
}

// A failed or empty decode ends the benchmark with an error: timing it would report a broken
// decoder as a fast one.
bool Decoded(benchmark::State& state, const TImageLoadResult& result)
{
    if (result.Ok && !result.Image.isNull())
        return true;
    state.SkipWithError(result.Ok ? "the decode gave an empty image" : result.Error.toUtf8().constData());
    return false;
}

// The scan's case: a thumbnail side of 64 (1/8 DCT scaling, 500 x 375 decoded).
void BM_JpegReducedFromFile(benchmark::State& state)
{
    TImageLoadOptions options;
    options.Width = int(state.range(0));
    options.Height = int(state.range(0));
    for (auto _ : state) {
        const TImageLoadResult result = LoadImage(LargeJpeg, options);
        if (!Decoded(state, result))
            break;
        benchmark::DoNotOptimize(result.Image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegReducedFromFile)->Arg(64)->Arg(128)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegReducedFromFile)->Arg(64)->Threads(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Decoding alone, the file already in memory.
void BM_JpegReducedFromMemory(benchmark::State& state)
{
    TImageLoadOptions options;
    options.Width = int(state.range(0));
    options.Height = int(state.range(0));
    options.FormatHint = QStringLiteral(".jpg");
    for (auto _ : state) {
        const TImageLoadResult result = LoadImageFromMemory(Bytes(), options);
        if (!Decoded(state, result))
            break;
        benchmark::DoNotOptimize(result.Image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JpegReducedFromMemory)->Arg(64)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!MakeLargeJpeg()) {
        std::fprintf(stderr, "cannot make the 4000 x 3000 test JPEG with ImageMagick's convert\n");
        return 1;
    }
    InitImaging();
    const int status = bench::RunBenchmarks(argc, argv);
    delete Folder;
    return status;
}
