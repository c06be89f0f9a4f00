// Longest stall of the UI thread while the focus walks down 1,000 result rows and every
// row change sends both preview panes and the multi-preview to their loaders.
//
// Usage: previewstall [ROWS] [STEP_MS] [FOLDER]
//   ROWS     rows to walk (default 1000), in groups of five
//   STEP_MS  time between two row changes (default 20, a held arrow key is about 33)
//   FOLDER   where the photos are made (default: a temporary folder)
// Prints the longest gap between two ticks of a 1 ms timer on the UI thread (the stall a
// user would feel), the 99th percentile and the median gap, and how many pictures the
// panes and the multi-preview showed meanwhile.
#include "core/pyximage.h"
#include "core/settings.h"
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

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    // As the program does at its start.
    SetUpHeap();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rowCount = argc > 1 ? std::max(GroupSize, atoi(argv[1])) : 1000;
    const int stepMs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QTemporaryDir temporary;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path();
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
                "median_gap_ms %.2f p99_gap_ms %.2f longest_stall_ms %.2f\n",
                rowCount, stepMs, walkedMs, panePictures, thumbnails, gaps.size(), at(0.5), at(0.99),
                gaps.empty() ? 0.0 : gaps.back());
    return 0;
}
