// The program's start-up: from the global texts to the end of a headless run.
#include "core/startup.h"

#include "core/apptexts.h"
#include "core/log.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "core/webpages.h"
#include "platform/instancelock.h"
#include "platform/systemcontrol.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace {
// The command line as one text, program path included; a blank-holding parameter is quoted.
QString wholeCommandLine()
{
    QStringList quoted;
    for (const QString& argument : QCoreApplication::arguments())
        quoted << (argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"')
                                                       : argument);
    return quoted.join(QLatin1Char(' '));
}

void printUsage()
{
    const QByteArray usage =
        (AppTitle + QStringLiteral("\nUsage: nimbrel -src_list <file> -log <findings file> -db <cache file> "
                                   "[-target_list <file>] [-s <similarity %>] [-p]\n"))
            .toLocal8Bit();
    std::fwrite(usage.constData(), 1, static_cast<size_t>(usage.size()), stderr);
}

int runWithParameters(const QStringList& params)
{
    int exitCode = 0;
    try {
        Settings = new TSettings();
        Finder = std::make_unique<TPyxFinder>();
        if (Settings->EnableLog) {
            AppLog = std::make_unique<TLog>();
            AppLog->SetMessageMode(lmmSimple);
            // Without a Documents folder the log stays silent rather than writing at the root.
            const QString documents = MyDocumentsFolder();
            if (!documents.isEmpty())
                AppLog->SetFileName(documents + QStringLiteral("KELDA_Log.txt"));
        }
        LogLine(QStringLiteral("Command line: ") + wholeCommandLine());

        const TCommandLineRequest request = ReadCommandLineSwitches(params);
        Finder->SourceListFile = request.SourceListFile;
        Finder->TargetListFile = request.TargetListFile;
        Finder->OutputFile = request.OutputFile;
        // The threshold of this run only; the settings are never saved here.
        Settings->Similarity = static_cast<float>(request.Similarity);
        exitCode = request.ExitCode;

        if (exitCode == 0) {
            CommandLineMode = true;
            try {
                Finder->RunCommandLine(request.DbFile);
            } catch (...) {
                // The search reports its own failures in the log and the findings file.
            }
        }
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()));
    }
    Finder.reset();
    delete Settings;
    Settings = nullptr;
    std::unique_ptr<TLog> log = std::move(AppLog);
    log.reset();
    CommandLineMode = true;
    return exitCode;
}
} // namespace

int RunProgram(const std::function<void()>& runWindow)
{
    InitSystemControl();
    AssignAppTexts();
    // Held for the whole run; a second instance is not refused.
    const TInstanceLock instanceLock;

    QString versionText;
    if (IsUnsupportedWindows(versionText)) {
        ErrorBox(QStringLiteral("This Windows version ") + versionText +
                 QStringLiteral(" is not supported. Please check the product website for updates."));
        OpenAboutWebPage();
        return 0;
    }

    CommandLineMode = false;
    QStringList params = QCoreApplication::arguments();
    if (!params.isEmpty())
        params.removeFirst();
    if (!IsCommandLineRun(int(params.size()))) {
        // A single parameter is ignored: the window starts as without one.
        if (runWindow)
            runWindow();
        else
            printUsage();
        return 0;
    }
    return runWithParameters(params);
}
