// The reading of the command line.
#include "core/startup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <limits>

bool IsAllDigits(const QString& text)
{
    // Without this test an empty text would pass the loop below and count as digits.
    if (text.isEmpty())
        return false;
    // Comparing with the range 0 to 9 also turns away digits of other scripts, signs, blanks and
    // decimal points: "-5" and "95.5" both fail.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool FindSwitchValue(const QStringList& params, const QString& switchText, QString& value)
{
    // Callers reuse one variable for several switches; without the reset, an absent switch would
    // leave the previous switch's value in it.
    value.clear();
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params.at(i).compare(switchText, Qt::CaseInsensitive) == 0) {
            // The next parameter is taken even when it looks like a switch: "-log -db x" gives
            // "-db" as the value of -log, and a search for -db still finds "x".
            if (i + 1 < params.size())
                value = params.at(i + 1);
            return true;
        }
    }
    return false;
}

bool HasSwitch(const QStringList& params, const QString& switchText)
{
    for (const QString& param : params)
        if (param.compare(switchText, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {
QStringList processParams()
{
    QStringList params = QCoreApplication::arguments();
    // removeFirst must not be called on an empty list.
    if (!params.isEmpty())
        params.removeFirst();
    return params;
}

// Digits only and within a 32-bit integer, else the default: an oversized number is
// treated like any other value that is not a plain number.
int similarityFrom(const QString& value)
{
    if (!IsAllDigits(value))
        return DefaultCommandLineSimilarity;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // Two limits apply: "3000000000" parses but exceeds 2147483647, and a number beyond 64 bits
    // clears ok. Both give 95, while "150" passes unchanged.
    if (!ok || number > std::numeric_limits<std::int32_t>::max())
        return DefaultCommandLineSimilarity;
    return static_cast<int>(number);
}
} // namespace

bool FindSwitchValue(const QString& switchText, QString& value)
{
    return FindSwitchValue(processParams(), switchText, value);
}

bool HasSwitch(const QString& switchText)
{
    return HasSwitch(processParams(), switchText);
}

TCommandLineRequest ReadCommandLineSwitches(const QStringList& params)
{
    TCommandLineRequest request;
    QString value;
    // Each failing check overwrites the code, so the last one in this order wins.
    const bool hasSource = FindSwitchValue(params, QStringLiteral("-src_list"), value);
    const QFileInfo source(value);
    if (!hasSource || value.isEmpty() || !source.exists() || source.isDir())
        request.ExitCode = 1;
    request.SourceListFile = value;

    // The result is ignored because this switch is optional; when it is absent, TargetListFile is
    // empty and no code is set.
    FindSwitchValue(params, QStringLiteral("-target_list"), value);
    request.TargetListFile = value;

    // Trimming serves the check only; the name is stored as typed.
    const bool hasLog = FindSwitchValue(params, QStringLiteral("-log"), value);
    if (!hasLog || value.trimmed().isEmpty())
        request.ExitCode = 3;
    request.OutputFile = value;

    // Without -s the value is empty, which fails the digit check and so yields the default.
    FindSwitchValue(params, QStringLiteral("-s"), value);
    request.Similarity = similarityFrom(value);

    // With both -src_list and -db absent, the code 1 set earlier ends up as 4.
    if (!FindSwitchValue(params, QStringLiteral("-db"), value))
        request.ExitCode = 4;
    request.DbFile = value;
    return request;
}
