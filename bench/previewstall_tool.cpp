// Longest stall of the UI thread while the focus walks down 1,000 result rows and every
// row change sends both preview panes and the multi-preview to their loaders.
//
// Usage: previewstall [--default-heap] [ROWS] [STEP_MS] [FOLDER] [LOADED] [PAUSE_EVERY]
//   ROWS         rows to walk (default 1000), in groups of five
//   STEP_MS      time between two row changes (default 20, a held arrow key is about 33)
//   FOLDER       where the photos are made (default: a temporary folder)
//   LOADED       results held before the walk (default 0), made as a scan makes them: by a
//                pool of workers, each record between the freed buffers of its decode
//   PAUSE_EVERY  rows after which the walk stops for 1.5 s, as a user looking at a row, so
//                the loaders go idle long enough to hand the heap's free pages back (default 0)
// Prints the longest gap between two ticks of a 1 ms timer on the UI thread (the stall a
// user would feel), the 99th percentile and the median gap, how many pictures the panes and
// the multi-preview showed meanwhile, and how many heap releases ran and the longest.
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/threadpool.h"
#include "platform/heapmemory.h"
#include "ui/controls/previewimage.h"
#include "ui/mainpreviews.h"
#include "ui/resultrows.h"
#include "ui/thumbnailmodel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

std::atomic<int> HeapReleases{0};
std::atomic<std::int64_t> LongestReleaseNs{0};

} // namespace

// Every heap release of the program passes here, counted and timed, on to the C library's.
extern "C" int malloc_trim(size_t pad)
{
    using TTrim = int (*)(size_t);
    static const auto real = reinterpret_cast<TTrim>(::dlsym(RTLD_NEXT, "malloc_trim"));
    const auto start = std::chrono::steady_clock::now();
    const int result = real ? real(pad) : 0;
    const std::int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ++HeapReleases;
    std::int64_t longest = LongestReleaseNs.load();
    while (ns > longest && !LongestReleaseNs.compare_exchange_weak(longest, ns)) {
    }
    return result;
}

namespace {

constexpr int GroupSize = 5;
constexpr int DistinctPhotos = 24;

// A photo-sized picture: smooth colour fields with noise, so the encoders cannot make it
// trivially small.
QImage MakePhoto(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_RGB888);
    const int r0 = int(random() % 200), g0 = int(random() % 200), b0 = int(random() % 200);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int noise = int(random() % 24);
            line[3 * x] = uchar((r0 + x * 55 / width + noise) & 0xff);
            line[3 * x + 1] = uchar((g0 + y * 55 / height + noise) & 0xff);
            line[3 * x + 2] = uchar((b0 + (x + y) * 40 / (width + height) + noise) & 0xff);
        }
    }
    return image;
}

class TBenchRows : public TResultRows
{
public:
    int RowCount() const override { return int(Rows.size()); }
    int FocusedRow() const override { return Focused; }
    int SelectedRowCount() const override { return Focused >= 0 ? 1 : 0; }
    TPyxImage* RowImage(int row) const override
    {
        return row >= 0 && row < RowCount() ? Rows[size_t(row)] : nullptr;
    }
    void SelectRow(int row) override { Focused = row; }
    void ImageCheckChanged(TPyxImage*) override {}
    void RemoveSelectedFromList() override {}
    void DeleteSelectedFromDisk() override {}

    std::vector<std::unique_ptr<TPyxImage>> Images;
    std::vector<std::unique_ptr<TPyxGroup>> Groups;
    std::vector<TPyxImage*> Rows;
    int Focused = -1;
};

// A block written through, as a decoder's buffer is.
void* Written(std::size_t bytes)
{
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block)
        std::memset(block, 0x5a, bytes);
    return block;
}

// COUNT results as a scan's pool leaves them: each worker reads a file, decodes it at a reduced
// size with some work buffers, keeps the record with its signature and frees the rest, so the
// records sit between freed holes of many sizes, some below the size that gets pages of its own.
// Besides, each record is followed by a block of a few pages that the worker frees only when it
// ends (what a decoder keeps per thread), so that every record ends up between multi-page holes,
// the heap a release takes longest to walk.
std::vector<std::unique_ptr<TPyxImage>> LoadedResults(int count, int workers)
{
    std::vector<std::unique_ptr<TPyxImage>> results(std::size_t(std::max(0, count)));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            std::mt19937 random(unsigned(w + 1));
            std::vector<void*> kept;
            for (int i = next++; i < count; i = next++) {
                void* fileBytes = Written((96 + random() % 288) << 10);
                void* reduced = Written((24 + random() % 200) << 10);
                void* work = Written((16 + random() % 112) << 10);
                auto image = std::make_unique<TPyxImage>(
                    QStringLiteral("/home/user/Pictures/loaded/folder%1/photo%2.jpg").arg(i / 100).arg(i),
                    std::int64_t(4) << 20, 0);
                image->Signatures[0] = std::make_unique<TSignature>(64);
                results[std::size_t(i)] = std::move(image);
                kept.push_back(Written((8 + random() % 9) << 10));
                std::free(work);
                std::free(reduced);
                std::free(fileBytes);
            }
            for (void* block : kept)
                std::free(block);
        });
    for (std::thread& thread : pool)
        thread.join();
    return results;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start, unless --default-heap (anywhere) leaves the heap to the C
    // library (and GLIBC_TUNABLES), to measure the two side by side.
    const auto libraryHeap = std::find_if(argv + 1, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--default-heap") == 0;
    });
    if (libraryHeap != argv + argc) {
        std::rotate(libraryHeap, libraryHeap + 1, argv + argc);
        --argc;
    } else {
        SetUpHeapForScanPools();
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rowCount = argc > 1 ? std::max(GroupSize, atoi(argv[1])) : 1000;
    const int stepMs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QTemporaryDir temporary;
    const QString folder = argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) : temporary.path();
    const int loadedCount = argc > 4 ? std::max(0, atoi(argv[4])) : 0;
    const int pauseEvery = argc > 5 ? std::max(0, atoi(argv[5])) : 0;
    constexpr int PauseMs = 1500;
    QDir().mkpath(folder + "/photos");
    QDir().mkpath(folder + "/rows");

    // A few distinct photos (most JPEG, some PNG, which has no reduced-size decode), then one
    // hard link per row so that every row has a file of its own.
    QStringList photos;
    for (int i = 0; i < DistinctPhotos; ++i) {
        const bool png = i % 6 == 5;
        const QString name =
            QStringLiteral("%1/photos/photo%2.%3").arg(folder).arg(i).arg(png ? "png" : "jpg");
        if (!QFileInfo::exists(name)) {
            const QImage photo =
                png ? MakePhoto(2400, 1600, unsigned(i)) : MakePhoto(4000, 3000, unsigned(i));
            if (!photo.save(name, png ? "PNG" : "JPEG", png ? -1 : 90)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return 1;
            }
        }
        photos << name;
    }
    TBenchRows rows;
    for (int row = 0; row < rowCount; ++row) {
        if (row % GroupSize == 0) {
            rows.Groups.push_back(std::make_unique<TPyxGroup>());
            rows.Groups.back()->ID = int(rows.Groups.size());
        }
        const QString& photo = photos[row % photos.size()];
        const QString name =
            QStringLiteral("%1/rows/row%2.%3").arg(folder).arg(row).arg(QFileInfo(photo).suffix());
        if (!QFileInfo::exists(name) &&
            ::link(QFile::encodeName(photo).constData(), QFile::encodeName(name).constData()) != 0 &&
            !QFile::copy(photo, name)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(name));
            return 1;
        }
        auto image = std::make_unique<TPyxImage>(name, 0, 0);
        image->Group = rows.Groups.back().get();
        rows.Groups.back()->Add(image.get());
        rows.Rows.push_back(image.get());
        rows.Images.push_back(std::move(image));
    }

    // Held as the window holds a scan's results, before the walk starts.
    const std::vector<std::unique_ptr<TPyxImage>> loaded =
        LoadedResults(loadedCount, 2 * int(std::thread::hardware_concurrency()));
    const struct mallinfo2 heap = mallinfo2();
    std::printf("loaded %d results: heap %.1f MiB, free in it %.1f MiB, resident %.1f MiB\n", loadedCount,
                double(heap.arena + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0,
                double(ProcessResidentKiB()) / 1024.0);
    HeapReleases = 0;
    LongestReleaseNs = 0;

    QWidget window;
    auto* previewTab = new QWidget(&window);
    auto* multiTab = new QWidget(&window);
    auto* infoTab = new QWidget(&window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(previewTab, 3);
    layout->addWidget(multiTab, 2);
    layout->addWidget(infoTab, 1);
    window.resize(1600, 700);
    window.show();
    TSettings settings;
    TMainPreviews previews(previewTab, multiTab, infoTab);
    previews.SetRows(&rows);
    previews.SetSettings(&settings);
    previews.SetAltKeyQuery([] { return false; });

    int panePictures = 0;
    int thumbnails = 0;
    QObject::connect(previews.SelectedPreview(), &TPreviewImage::ImageLoaded, [&] { ++panePictures; });
    QObject::connect(previews.FirstPreview(), &TPreviewImage::ImageLoaded, [&] { ++panePictures; });
    QObject::connect(previews.ThumbnailModel(), &TThumbnailModel::ThumbnailReady, [&] { ++thumbnails; });

    std::vector<double> gaps;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - lastTick) / 1e6);
        lastTick = now;
    });

    int next = 0;
    QTimer stepper;
    stepper.setTimerType(Qt::PreciseTimer);
    stepper.setInterval(stepMs);
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (next >= rowCount) {
            stepper.stop();
            ticker.stop();
            app.quit();
            return;
        }
        if (pauseEvery > 0 && next > 0 && next % pauseEvery == 0 && stepper.interval() == stepMs) {
            stepper.setInterval(PauseMs);
            return;
        }
        stepper.setInterval(stepMs);
        rows.SelectRow(next++);
        previews.DupGridSelectCell();
        // Every row change reaches the loaders, as if each one were held past the update delay.
        previews.UpdateTimerTimer();
    });
    clock.start();
    ticker.start();
    stepper.start();
    app.exec();
    const double walkedMs = double(clock.nsecsElapsed()) / 1e6;

    std::sort(gaps.begin(), gaps.end());
    const auto at = [&](double q) {
        return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, size_t(q * double(gaps.size())))];
    };
    std::printf("rows %d step_ms %d walked_ms %.0f pane_pictures %d thumbnails %d ticks %zu "
                "median_gap_ms %.2f p99_gap_ms %.2f longest_stall_ms %.2f heap_releases %d "
                "longest_release_ms %.2f\n",
                rowCount, stepMs, walkedMs, panePictures, thumbnails, gaps.size(), at(0.5), at(0.99),
                gaps.empty() ? 0.0 : gaps.back(), HeapReleases.load(), double(LongestReleaseNs.load()) / 1e6);
    return 0;
}
