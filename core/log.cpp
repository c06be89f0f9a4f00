// The optional diagnostic log of a scan or a command-line run.
#include "core/log.h"

#include "core/filetimehelper.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QSysInfo>

#include <cmath>
#include <exception>

std::unique_ptr<TLog> AppLog;

namespace {
const char* const LogLevelNames[] = {"", "Information", "Warning", "Error", "FATAL ERROR"};

// The value of the first "key : value" line of a /proc file whose key is the given one.
QString procValue(const QByteArray& content, const QByteArray& key)
{
    for (const QByteArray& line : content.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return {};
}

QByteArray readProcFile(const char* name)
{
    QFile file(QString::fromLatin1(name));
    // /proc files report a size of 0, so they are read to their end, not by size.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString processorLine()
{
    const QByteArray cpuinfo = readProcFile("/proc/cpuinfo");
    QString name = procValue(cpuinfo, "model name");
    if (name.isEmpty())
        name = procValue(cpuinfo, "Hardware");
    bool ok = false;
    const double mhz = procValue(cpuinfo, "cpu MHz").toDouble(&ok);
    if (!ok)
        return name;
    return name + QStringLiteral(", ") + QString::number(std::llround(mhz)) + QStringLiteral("Mhz");
}

// Kilobytes of a /proc/meminfo line such as "MemTotal:  16318412 kB".
std::int64_t memInfoBytes(const QByteArray& meminfo, const QByteArray& key)
{
    QString value = procValue(meminfo, key);
    value.remove(QStringLiteral("kB")).remove(QLatin1Char(' '));
    return value.toLongLong() * 1024;
}
} // namespace

TLog::TLog() = default;

TLog::~TLog()
{
    Close();
}

void TLog::SetFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    Close();
    m_fileName = fileName;
    Open();
}

bool TLog::Open()
{
    if (m_isOpen)
        return true;
    if (m_fileName.isEmpty())
        return false;
    auto file = std::make_unique<QFile>(m_fileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::scoped_lock lock(Lock);
    LogFile = std::move(file);
    m_failed = false;
    m_isOpen = true;
    return true;
}

void TLog::Close()
{
    if (!m_isOpen)
        return;
    std::scoped_lock lock(Lock);
    m_isOpen = false;
    LogFile.reset();
}

void TLog::WriteLine(const QString& text)
{
    if (!m_isOpen)
        return;
    const QByteArray line = text.toLocal8Bit() + QByteArrayLiteral("\r\n");
    std::scoped_lock lock(Lock);
    // After a failed write (disk full) the file is no longer trustworthy: later lines drop too.
    if (!LogFile || m_failed)
        return;
    if (LogFile->write(line) != line.size() || !LogFile->flush())
        m_failed = true;
}

void TLog::Log(int level, const QString& text)
{
    if (MessageMode() == lmmSimple) {
        WriteLine(text);
        return;
    }
    const QString stamp = LocalDateTimeText(QDateTime::currentDateTime());
    const QString levelName = QString::fromLatin1(level >= 0 && level <= 4 ? LogLevelNames[level] : "");
    WriteLine(QLatin1Char('[') + stamp + QStringLiteral("] ") + levelName + QStringLiteral(" : ") + text);
}

void TLog::Add(const QString& text)
{
    Log(0, text);
}

void LogLine(const QString& text)
{
    if (Settings != nullptr && Settings->EnableLog && AppLog)
        AppLog->Add(text);
}

void LogCaughtError(const QString& action) noexcept
{
    try {
        QString reason;
        try {
            throw;
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("an exception that is no std::exception");
        }
        LogLine(action + QStringLiteral(" failed: ") + reason);
    } catch (...) {
        // Out of memory for the line itself: the failure the caller handles stays the same.
    }
}

QString SystemInfoText()
{
    QStringList lines;
    lines << QStringLiteral("Application Directory: ") + QCoreApplication::applicationDirPath() +
                 QLatin1Char('/');
    lines << QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() +
                 QLatin1Char(' ') + QSysInfo::kernelVersion();
    lines << processorLine();
    const QByteArray meminfo = readProcFile("/proc/meminfo");
    const std::int64_t total = memInfoBytes(meminfo, "MemTotal");
    const std::int64_t available = memInfoBytes(meminfo, "MemAvailable");
    // Whole MiB plus one, halves to even, as the program has always shown it.
    const double mib = std::nearbyint(static_cast<double>(total) / 1048576.0 + 1.0);
    lines << QString::number(static_cast<qint64>(mib)) + QStringLiteral(" MB of RAM");
    const std::int64_t load = total > 0 ? (total - available) * 100 / total : 0;
    lines << QString::number(load) + QStringLiteral("% memory in use");
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}
