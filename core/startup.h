// The program's start-up and the reading of its command line.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Non-empty and only the digits 0 to 9.
bool IsAllDigits(const QString& text);

// The parameters are the command line without the program name. A switch matches a
// whole parameter without regard to case; the first match counts, and its value is the
// next parameter (empty when the switch is last).
bool FindSwitchValue(const QStringList& params, const QString& switchText, QString& value);
bool HasSwitch(const QStringList& params, const QString& switchText);
// The same over this process's parameters.
bool FindSwitchValue(const QString& switchText, QString& value);
bool HasSwitch(const QString& switchText);

constexpr int DefaultCommandLineSimilarity = 95;

// What the switches of a run with parameters ask for.
struct TCommandLineRequest
{
    QString SourceListFile;
    QString TargetListFile;
    QString OutputFile;
    QString DbFile;
    int Similarity = DefaultCommandLineSimilarity;
    // 0, or the code of the last failing check: 1 source list, 3 findings file, 4 cache.
    int ExitCode = 0;
};

TCommandLineRequest ReadCommandLineSwitches(const QStringList& params);

// The whole start-up for the process whose QCoreApplication exists; returns the exit code.
// runWindow runs the windowed program (with none or one parameter) until its window closes;
// without it such a run prints the usage and ends.
int RunProgram(const std::function<void()>& runWindow = {});

// A run with this many parameters (the program name not counted) is headless.
constexpr bool IsCommandLineRun(int parameterCount)
{
    return parameterCount >= 2;
}
