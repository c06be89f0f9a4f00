// Renaming one image file in its folder.
#include "core/renamefile.h"

#include "core/fileactions.h"
#include "core/pyximage.h"
#include "core/storage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

// Renames an image in two stages: the name is checked and the file moved on disk, with failures
// returned as text, then the record and cache keys follow. The second stage reports nothing back,
// so it must run only after the first returned an empty string.
QString CheckNewFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("Please enter a file name.");
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be used as a file name.").arg(fileName);
    if (fileName.contains(QLatin1Char('/')))
        return QStringLiteral("A file name cannot contain \"/\".");
    if (fileName.contains(QChar(0)))
        return QStringLiteral("A file name cannot contain a NUL character.");
    return {};
}

QString RenameFileNoReplace(const QString& oldFullName, const QString& newFileName)
{
    const QString reason = CheckNewFileName(newFileName);
    if (!reason.isEmpty())
        return reason;
    // Since the checked name holds no "/", the target stays in the old folder: "/a/b.jpg" with
    // "c.png" gives "/a/c.png".
    const QString newFullName = QFileInfo(oldFullName).absolutePath() + QLatin1Char('/') + newFileName;
    const int error = RenameNoReplace(oldFullName, newFullName);
    if (error == 0)
        return {};
    // A taken name is learned from the rename itself; a separate existence test beforehand could
    // be outdated by another process.
    if (error == EEXIST)
        return QStringLiteral("A file named \"%1\" already exists.").arg(newFileName);
    return SystemErrorText(error);
}

void RenameImageRecord(TPyxImage& image, const QString& newFullName, const QString& cacheName)
{
    // Taken before SetFullName, because FullName() is built from the fields that call changes and
    // the cache look-up needs the old key.
    const QString oldFullName = image.FullName();
    image.SetFullName(newFullName);
    RenameCacheKeys(cacheName, oldFullName, newFullName);
}

void RenameCacheKeys(const QString& cacheName, const QString& oldFullName, const QString& newFullName)
{
    if (cacheName.isEmpty())
        return;
    try {
        if (!TStorage::FilesExist(cacheName))
            return;
        TStorage cache(cacheName);
        if (cache.RenameKeys(oldFullName, newFullName))
            cache.Flush();
    } catch (const TStorageError&) {
        // The cache is busy or damaged; it keeps the old keys and the file is read anew.
    }
}
