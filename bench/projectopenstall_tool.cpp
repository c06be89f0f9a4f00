// Longest stall of the UI thread while the main window opens a project of many results whose
// files sit on disk (every listed file is looked up on the way in).
//
// Usage: projectopenstall [RESULTS] [FOLDER] [ROUNDS] [SORT_COLUMN]
//   RESULTS  results in the project (default 100000), in groups of two
//   FOLDER   where the files and the project are made (default: a temporary folder); a folder
//            that holds them from an earlier run is used as it is
//   ROUNDS   opens of the project, one after the other in the same window (default 3)
//   SORT_COLUMN  the results grid's sort column, as the user left it (default 1, File name;
//            0 for none); the groups are kept together, as the settings have it by default
// Prints, per open, the time from the command to the filled grid, and the longest gap between
// two ticks of a 1 ms timer on the UI thread meanwhile (the stall a user would feel), its 99th
// percentile and median; the part of the gap around the end of the hand-over of the loaded
// results (its last turn) from the last tick before it to its end (hand_over_ms), and from there
// to the next tick, the paint of the filled window (after_ms); then the largest longest gap of
// all rounds.
#include "bench/privatehome.h"
#include "core/filetimehelper.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "ui/dupgrid.h"
#include "ui/mainform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The project file of results / 2 groups of two small files each, made once per folder.
QString MakeProject(const QString& folder, int results)
{
    const QString fileName = folder + QStringLiteral("/results-%1.kelda").arg(results);
    if (QFileInfo::exists(fileName))
        return fileName;
    QDir().mkpath(folder + QStringLiteral("/files"));
    TPyxFinder engine;
    for (int g = 0; g < results / 2; ++g) {
        auto group = std::make_unique<TPyxGroup>();
        group->ID = g + 1;
        for (int k = 0; k < 2; ++k) {
            // A hundred files a folder, as photos sit in folders of their own.
            const QString dir = folder + QStringLiteral("/files/d%1").arg((2 * g + k) / 100);
            if (((2 * g + k) % 100) == 0)
                QDir().mkpath(dir);
            const QString name = dir + QStringLiteral("/IMG_%1_%2.jpg").arg(g).arg(k);
            QFile file(name);
            if (!file.exists()) {
                if (!file.open(QIODevice::WriteOnly))
                    return QString();
                file.write("photo", 5);
                file.close();
            }
            const std::optional<TFileTimes> times = ReadFileTimes(name);
            if (!times)
                return QString();
            auto image = std::make_unique<TPyxImage>(name, times->Size, times->LastWrite);
            image->FileSize = times->Size;
            image->LastWriteTime = times->LastWrite;
            image->Width = 4000;
            image->Height = 3000;
            image->Similarity = 100;
            image->CheckState = k == 1 ? icsAutoChecked : icsUnchecked;
            image->Group.store(group.get());
            group->Add(image.get());
            engine.Images.push_back(std::move(image));
        }
        engine.Groups.push_back(std::move(group));
    }
    QFile out(fileName + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly) || out.write(ProjectFileBytes(engine, QString())) < 0)
        return QString();
    out.close();
    if (!QFile::rename(fileName + QStringLiteral(".part"), fileName))
        return QString();
    return fileName;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/projectopenstall-home-XXXXXX"));
    UsePrivateHome(home.path() + QLatin1Char('/'));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int results = argc > 1 ? std::max(2, atoi(argv[1])) : 100000;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    const int sortColumn = argc > 4 ? atoi(argv[4]) : 1;
    const QString project = MakeProject(folder, results);
    if (project.isEmpty()) {
        std::fprintf(stderr, "cannot make the project in %s\n", qPrintable(folder));
        return 1;
    }

    TMainForm form;
    form.AskUnsavedResults = [] { return 1; };
    form.resize(1600, 900);
    form.show();
    for (int i = 0; i < 20; ++i)
        app.processEvents();
    if (sortColumn > 0)
        form.DupGrid->SortByColumn(sortColumn, Qt::AscendingOrder, false);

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

    double worst = 0;
    bool allLoaded = true;
    for (int round = 0; round < rounds; ++round) {
        gaps.clear();
        bool ended = false;
        bool loaded = false;
        qint64 endedAt = 0;
        qint64 tickBeforeEnd = 0;
        const QMetaObject::Connection done =
            QObject::connect(&form, &TMainForm::ProjectLoadEnded, [&](bool ok) {
                ended = true;
                loaded = ok;
                endedAt = clock.nsecsElapsed();
                tickBeforeEnd = lastTick;
            });
        clock.start();
        lastTick = 0;
        ticker.start();
        // The command itself runs inside the event loop, as a menu click does, so that its own
        // time counts as a gap.
        QTimer::singleShot(0, &form, [&] { form.OpenProject(project); });
        while (!ended)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        // The paint of the filled grid belongs to the open, up to the next tick.
        while (lastTick < endedAt)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        const double openMs = double(clock.nsecsElapsed()) / 1e6;
        ticker.stop();
        QObject::disconnect(done);
        allLoaded = allLoaded && loaded;
        std::sort(gaps.begin(), gaps.end());
        const auto at = [&](double q) {
            return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, size_t(q * double(gaps.size())))];
        };
        const double longest = gaps.empty() ? openMs : gaps.back();
        worst = std::max(worst, longest);
        std::printf("round %d results %d loaded %d rows %zu open_ms %.0f ticks %zu median_gap_ms %.2f "
                    "p99_gap_ms %.2f longest_stall_ms %.2f sort_column %d hand_over_ms %.2f after_ms %.2f\n",
                    round + 1, results, loaded ? 1 : 0, Finder ? Finder->Images.size() : size_t(0), openMs,
                    gaps.size(), at(0.5), at(0.99), longest, sortColumn,
                    double(endedAt - tickBeforeEnd) / 1e6, double(lastTick - endedAt) / 1e6);
    }
    std::printf("longest_stall_ms %.2f\n", worst);
    form.close();
    return allLoaded ? 0 : 1;
}
