// Program entry: the window with none or one parameter, the headless search with more.
#include "core/startup.h"
#include "core/threadpool.h"
#include "ui/mainform.h"
#include "ui/messageboxwindow.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv)
{
    SetUpHeapForScanPools();
    // The headless search must run where no display exists, so it never makes a QApplication.
    if (IsCommandLineRun(argc - 1)) {
        QCoreApplication app(argc, argv);
        return RunProgram();
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("nimbrel"));
    return RunProgram([] {
        InstallWindowMessageBoxes();
        {
            auto form = std::make_unique<TMainForm>();
            form->show();
            QApplication::exec();
        }
        RemoveWindowMessageBoxes();
    });
}
