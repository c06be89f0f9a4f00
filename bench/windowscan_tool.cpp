// Resident memory of the window around one visual scan: the real main window on a private home
// (so its settings are the defaults and its "Default" signature cache is new), one folder added
// through "Add Folder", the scan started with Start Scan; the window then sits idle showing the
// results.
//
// Usage: windowscan FOLDER [IDLE_MS]
//   FOLDER   the folder to scan
//   IDLE_MS  how long the window serves its events after the scan before the last reading
//            (default 3000), so that the results' first paint and the previews are in it
// Prints the resident memory before the scan (the window shown and settled), the process's peak
// and the resident memory after the scan, in KiB, with the groups found.
#include "bench/privatehome.h"
#include "bench/residentmemory.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/threadpool.h"
#include "ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Serves the window's events for ms.
void Serve(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: windowscan FOLDER [IDLE_MS]\n");
        return 2;
    }
    // As the program does at its start.
    SetUpHeapForScanPools();
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');
    const int idleMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3000;
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/windowscan-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot make a private home\n");
        return 1;
    }
    UsePrivateHome(home.path() + QLatin1Char('/'));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList boxes;
    SetMessageBoxHook([&boxes](TMessageBoxKind, const QString&, const QString& text, QObject*) {
        boxes << text;
        return true;
    });
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t peak = 0;
    std::size_t groups = 0;
    std::int32_t inGroups = 0;
    bool finished = false;
    {
        auto form = std::make_unique<TMainForm>();
        form->PickFolders = [folder](const QString&) { return QStringList{folder}; };
        form->ShowSummary = [](const QStringList&) {};
        form->RunCountdown = [] { return false; };
        form->AskUnsavedResults = [] { return 1; };
        form->resize(1600, 900);
        form->show();
        Serve(1000);
        form->findChild<QPushButton*>(QStringLiteral("AddFolderButton"))->click();
        const auto* cache = form->findChild<QComboBox*>(QStringLiteral("DBComboBox"));
        Serve(500);
        before = ResidentKiB();

        form->findChild<QToolButton*>(QStringLiteral("StartScanToolButton"))->click();
        QElapsedTimer clock;
        clock.start();
        // A bound for a hang, not a speed limit.
        while (clock.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!form->ScanRunning() && form->ActionStartScan->isEnabled()) {
                finished = true;
                break;
            }
            QThread::msleep(1);
        }
        Serve(idleMs);
        after = ResidentKiB();
        peak = PeakResidentKiB();
        if (Finder) {
            groups = Finder->Groups.size();
            inGroups = Finder->DuplicateFileCount();
        }
        std::printf("cache: %s\n", qPrintable(cache->currentText()));
    }
    SetMessageBoxHook({});
    for (const QString& text : boxes)
        std::printf("box: %s\n", qPrintable(text.simplified()));
    if (!finished) {
        std::fprintf(stderr, "the scan did not finish\n");
        return 1;
    }
    std::printf("groups: %zu, images in groups: %d\n", groups, int(inGroups));
    std::printf("peak resident: %lld KiB\n", static_cast<long long>(peak));
    std::printf("resident before the scan: %lld KiB\n", static_cast<long long>(before));
    std::printf("resident after the scan: %lld KiB\n", static_cast<long long>(after));
    return 0;
}
