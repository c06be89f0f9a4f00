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

namespace {

int SystemRenameNoReplace(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int SystemLink(const char* from, const char* to)
{
    return ::link(from, to);
}

// The answers of a file system that lacks the call, as opposed to one that refuses this
// rename or link for a reason of its own. FUSE mounts without hard links answer EPERM.
bool Unsupported(int error, bool linkCall)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
           (linkCall && error == EPERM);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name still holds the empty file we made to reserve it: nobody put a file of theirs
// there since.
bool StillOurPlaceholder(const QByteArray& name, const struct stat& ours)
{
    struct stat now
    {};
    return ::lstat(name.constData(), &now) == 0 && SameFile(now, ours) && S_ISREG(now.st_mode) &&
           now.st_size == 0;
}

// The last way on a file system with neither call: the name is reserved with an empty file
// made exclusively, so it can only be ours, and a plain rename then replaces just that.
int RenameOverPlaceholder(const QByteArray& from, const QByteArray& to)
{
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat ours
    {};
    const bool known = ::fstat(fd, &ours) == 0;
    const int statError = errno;
    ::close(fd);
    if (!known) {
        ::unlink(to.constData());
        return statError;
    }
    if (!StillOurPlaceholder(to, ours))
        return EEXIST;
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    const int error = errno;
    if (StillOurPlaceholder(to, ours))
        ::unlink(to.constData());
    return error;
}

} // namespace

TNoReplaceCalls NoReplaceCalls{SystemRenameNoReplace, SystemLink};

int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (NoReplaceCalls.RenameNoReplace(from.constData(), to.constData()) == 0)
        return 0;
    if (!Unsupported(errno, false))
        return errno;
    // A file system without the no-replace rename: a hard link fails on an existing name
    // just as atomically.
    if (NoReplaceCalls.Link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) == 0)
            return 0;
        const int error = errno;
        ::unlink(to.constData());
        return error;
    }
    if (!Unsupported(errno, true))
        return errno;
    return RenameOverPlaceholder(from, to);
}

QString SystemErrorText(int error)
{
    return QStringLiteral("%1 (error %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}
