// Starts the main window on a real display, scans one folder, and saves a picture of the
// window with its results; with --expect-groups N it fails unless the scan found N groups and
// the results grid shows every grouped image; with --tab preview or --tab multipreview the
// first result is selected and that tab of previews is shown in the picture. Used by
// scripts/screenshot and by one test that runs under a virtual X server.
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {
void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the folder to scan"));
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("the PNG file to write"));
    QCommandLineOption expect(QStringLiteral("expect-groups"), QStringLiteral("groups the scan must find"),
                              QStringLiteral("count"));
    parser.addOption(expect);
    QCommandLineOption tab(QStringLiteral("tab"), QStringLiteral("preview or multipreview"),
                           QStringLiteral("tab"));
    parser.addOption(tab);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        say(QStringLiteral(
            "usage: mainform_screenshot [--expect-groups N] [--tab preview|multipreview] FOLDER "
            "PICTURE"));
        return 2;
    }

    // Any box (there should be none) is logged and answered No.
    SetMessageBoxHook([](TMessageBoxKind, const QString&, const QString& text, QObject*) {
        say(QStringLiteral("box: ") + text);
        return false;
    });
    int status = 0;
    {
        TMainForm form;
        QStringList summary;
        form.ShowSummary = [&summary](const QStringList& lines) { summary = lines; };
        form.RunCountdown = [] { return false; };
        form.AskUnsavedResults = [] { return 1; };
        form.resize(1280, 800);
        form.show();
        if (!waitUntil(
                [&] { return form.isVisible() && form.windowHandle() && form.windowHandle()->isExposed(); },
                20000)) {
            say(QStringLiteral("the window never showed"));
            return 1;
        }
        form.DBComboBox->setCurrentIndex(0); // no cache: the picture shows a first scan
        form.AddFoldersToList({QFileInfo(args[0]).absoluteFilePath()});
        form.ActionStartScanExecute(form.ActionStartScan);
        if (!waitUntil([&] { return !form.ScanRunning() && form.ActionStartScan->isEnabled(); }, 300000)) {
            say(QStringLiteral("the scan did not end"));
            return 1;
        }
        // Let the grid and the status bar paint their final state.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        say(summary.join(QLatin1Char('\n')));

        int members = 0;
        for (const auto& group : Finder->Groups)
            members += group->Count();
        const int rows = form.DupGrid->Model()->rowCount();
        say(QStringLiteral("groups: %1, grouped images: %2, grid rows: %3")
                .arg(Finder->Groups.size())
                .arg(members)
                .arg(rows));
        if (parser.isSet(expect) &&
            (int(Finder->Groups.size()) != parser.value(expect).toInt() || rows != members || rows == 0)) {
            say(QStringLiteral("the results are not the expected ones"));
            status = 1;
        }
        if (parser.isSet(tab)) {
            const QString name = parser.value(tab) == QLatin1String("multipreview")
                                     ? QStringLiteral("MultiPreviewTabSheet")
                                     : QStringLiteral("PreviewTabSheet");
            QWidget* page = form.BottomPageControl->findChild<QWidget*>(name);
            if (!page || rows == 0) {
                say(QStringLiteral("no results to preview"));
                return 1;
            }
            form.BottomPageControl->setCurrentWidget(page);
            form.DupGrid->SelectRow(rows > 1 ? 1 : 0);
            // The panes and thumbnails load on their own threads.
            settle.restart();
            while (settle.elapsed() < 3000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (!form.grab().save(args[1], "PNG")) {
            say(QStringLiteral("cannot write ") + args[1]);
            status = 1;
        }
        form.close();
    }
    SetMessageBoxHook({});
    return status;
}
