// Small file, path, flag-word and text helpers.
#include "core/fileutils.h"

#include "core/filetimehelper.h"
#include "platform/systemcontrol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

// Gathers independent helpers for file facts, paths, flag words and strings, which report failure
// through an ordinary return value: a size of 0 may mean an empty file or an unreadable one. Size
// and time both come from ReadFileTimes, read afresh on each call. The path helpers end a folder
// with "/", which IsInFolder relies on to compare whole names.
std::int64_t FileSizeByName(const QString& fileName)
{
    const std::optional<TFileTimes> times = ReadFileTimes(fileName);
    return times ? times->Size : 0;
}

TFileTime FileTimeByName(const QString& fileName, int kind)
{
    const std::optional<TFileTimes> times = ReadFileTimes(fileName);
    // This comes before kind is looked at, so a missing file gives the current time even for an
    // unknown kind, where an existing one gives 0.
    if (!times)
        return TFileTimeHelper::FromDateTime(CurrentDateTime());
    switch (kind) {
    case 0:
        return times->Creation;
    case 1:
        return times->LastWrite;
    case 2:
        return times->LastAccess;
    default:
        return 0;
    }
}

QString ByteSizeText(std::int64_t bytes)
{
    const QLocale locale = QLocale::system();
    if (bytes < 1024)
        return locale.toString(static_cast<qlonglong>(bytes)) + QStringLiteral(" bytes");
    static const char* const Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // 1048575 bytes divide to 1023.999 KB and stop there, cut to 1023; the bound of 5 keeps unit
    // inside Units.
    while (value >= 1024.0 && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // Three significant digits, cut rather than rounded, so a size never reads larger.
    const int decimals = value < 10.0 ? 2 : (value < 100.0 ? 1 : 0);
    const double scale = std::pow(10.0, decimals);
    value = std::floor(value * scale) / scale;
    return locale.toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(Units[unit]);
}

void ShowFileProperties(const QString& fileName)
{
    const QString uri = QUrl::fromLocalFile(fileName).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    call << QStringList{uri} << QString();
    // Waits up to 5 seconds for the answer; an error and a timeout both come back as another
    // message type and lead to the fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // Opening a URL needs the window system, which a headless run does not have.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absolutePath()));
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString ParentFolder(const QString& folder)
{
    // The root is its own parent, as the system's full-path resolution has it.
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    // "/Photos/2024/" is cleaned to "/Photos/2024" and cut at index 7 to "/Photos/"; "/Photos" has
    // its only slash at 0 and gives "/".
    if (slash <= 0)
        return QStringLiteral("/");
    return absolute.left(slash) + QLatin1Char('/');
}

QString ResolveFinalPath(const QString& path)
{
    if (GetFinalPathNameByHandleProc == nullptr)
        return path;
    QString item = path;
    // lstat follows a link named with a trailing slash, which would hide the link itself; a lone
    // "/" is kept.
    while (item.size() > 1 && item.endsWith(QLatin1Char('/')))
        item.chop(1);
    if (item.isEmpty())
        return {};
    struct stat info
    {};
    if (::lstat(QFile::encodeName(item).constData(), &info) != 0)
        return {};
    if (!S_ISLNK(info.st_mode))
        return path;
    const QString target = GetFinalPathNameByHandleProc(item);
    if (target.isEmpty())
        return {};
    return IncludeTrailingPathDelimiter(target);
}

bool IsInFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // A path equal to folder counts only when it ends with "/" itself.
    return path.startsWith(IncludeTrailingPathDelimiter(folder), Qt::CaseSensitive);
}

bool IsBitSet(std::uint32_t flags, int bit)
{
    // The remainder keeps the shift below 32, where it is defined: bit 33 means bit 1, and -1
    // means bit 31.
    return (flags & (1u << (static_cast<unsigned>(bit) % 32u))) != 0;
}

std::uint32_t SetBit(std::uint32_t flags, int bit)
{
    return flags | (1u << (static_cast<unsigned>(bit) % 32u));
}

std::uint32_t ClearBit(std::uint32_t flags, int bit)
{
    return flags & ~(1u << (static_cast<unsigned>(bit) % 32u));
}

QString ReverseString(const QString& text)
{
    QString reversed = text;
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

int LastPos(const QString& sub, const QString& text)
{
    if (sub.isEmpty())
        return 0;
    const qsizetype index = text.lastIndexOf(sub);
    // Searching "/" in "a/b/c" finds index 3 and returns 4, which leaves 0 free for absent.
    return index < 0 ? 0 : static_cast<int>(index) + 1;
}
