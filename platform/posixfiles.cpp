// File-system calls on native (byte) names that Qt's file classes do not offer.
#include "platform/posixfiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int MakeFolderPath(const QByteArray& folder, mode_t mode)
{
    if (folder.isEmpty())
        return ENOENT;
    // Each prefix up to a "/" in turn, then the whole path.
    for (qsizetype end = folder.indexOf('/', 1);; end = folder.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? folder : folder.left(end);
        if (!part.isEmpty() && !part.endsWith('/')) {
            if (::mkdir(part.constData(), mode) != 0) {
                const int error = errno;
                struct stat st
                {};
                if (::stat(part.constData(), &st) != 0)
                    return error == EEXIST ? errno : error;
                if (!S_ISDIR(st.st_mode))
                    return ENOTDIR;
            }
        }
        if (end < 0)
            return 0;
    }
}

int MakeFolderPath(const QString& folder, mode_t mode)
{
    return MakeFolderPath(QFile::encodeName(folder), mode);
}

int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace rename: a hard link fails on an existing name
    // just as atomically.
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    return errno;
}

QString SystemErrorText(int error)
{
    return QStringLiteral("%1 (error %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}
