// File-system calls on native (byte) names that Qt's file classes do not offer.
#include "platform/posixfiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

int MakeFolderPath(const QByteArray& folder, mode_t mode, const std::function<void(const QByteArray&)>& made)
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
            } else if (made) {
                made(part);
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

int SystemRename(const char* from, const char* to)
{
    return ::rename(from, to);
}

int SystemUnlink(const char* name)
{
    return ::unlink(name);
}

int SystemFileSync(int fd)
{
    return ::fsync(fd);
}

// A free hidden name is looked for this far beside the file.
constexpr int MaxAsideNumber = 9999;
// The longest name a file system takes, in bytes.
constexpr qsizetype MaxNameBytes = 255;

// The answers of a file system that lacks the call, as opposed to one that refuses this
// rename or link for a reason of its own. FUSE mounts without hard links answer EPERM.
bool Unsupported(int error, bool linkCall)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP ||
           (linkCall && error == EPERM);
}

bool Missing(const QByteArray& name)
{
    struct stat now
    {};
    return ::lstat(name.constData(), &now) != 0 && errno == ENOENT;
}

// A rename that answered an error was carried out all the same: the old name is gone and the
// new one holds the file.
bool Arrived(const struct stat& file, const QByteArray& from, const QByteArray& to)
{
    return Missing(from) && NameHolds(to, file);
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

// Reserves the name with an empty file made exclusively, so that it can only be ours. 0 with
// its status in ours, else errno.
int MakePlaceholder(const QByteArray& name, struct stat& ours)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const bool known = ::fstat(fd, &ours) == 0;
    const int statError = errno;
    ::close(fd);
    if (!known) {
        ::unlink(name.constData());
        return statError;
    }
    return 0;
}

// The last way on a file system with neither call: the name is reserved by a placeholder, and
// a plain rename then replaces just that.
int RenameOverPlaceholder(const QByteArray& from, const QByteArray& to, const struct stat* file)
{
    struct stat ours
    {};
    if (const int error = MakePlaceholder(to, ours); error != 0)
        return error;
    if (!StillOurPlaceholder(to, ours))
        return EEXIST;
    if (NoReplaceCalls.Rename(from.constData(), to.constData()) == 0)
        return 0;
    const int error = errno;
    if (StillOurPlaceholder(to, ours)) {
        ::unlink(to.constData());
        return error;
    }
    return file != nullptr && Arrived(*file, from, to) ? 0 : error;
}

// The no-replace rename of FROM to TO. A file system without it gets a hard link, which fails on
// a taken name just as atomically, and then REMOVE_OLD_NAME, whose answer is the rename's; one
// without hard links either, a rename over a placeholder. A rename or link that answered an
// error after doing its work counts as done.
template <class TRemoveOldName>
int RenameOrLinkNoReplace(const QByteArray& from, const QByteArray& to, TRemoveOldName removeOldName)
{
    struct stat file
    {};
    const bool known = ::lstat(from.constData(), &file) == 0;
    if (NoReplaceCalls.RenameNoReplace(from.constData(), to.constData()) == 0)
        return 0;
    const int error = errno;
    if (!Unsupported(error, false))
        return known && Arrived(file, from, to) ? 0 : error;
    const bool linked = NoReplaceCalls.Link(from.constData(), to.constData()) == 0;
    const int linkError = errno;
    if (linked || (known && NameHolds(to, file)))
        return removeOldName();
    if (!Unsupported(linkError, true))
        return linkError;
    return RenameOverPlaceholder(from, to, known ? &file : nullptr);
}

// The no-replace rename of a name that is ours alone (a hidden name we set a file aside
// under): nobody else can give it another file, so the fallback may unlink it after a link.
int RenameOwnNoReplace(const QByteArray& from, const QByteArray& to)
{
    return RenameOrLinkNoReplace(from, to, [&] {
        // A second name left behind is a name of ours for the same file: nothing is lost.
        NoReplaceCalls.Unlink(from.constData());
        return 0;
    });
}

// The hidden name of the n-th try to set the file aside: ".NAME.n.orvalis-aside", the name cut
// (never inside a UTF-8 character) so that the whole fits a file name's 255 bytes.
QByteArray AsideName(const QByteArray& name, int n)
{
    const QByteArray suffix = '.' + QByteArray::number(n) + ".orvalis-aside";
    qsizetype keep = std::min(name.size(), MaxNameBytes - 1 - suffix.size());
    if (keep < name.size() && name.isValidUtf8())
        while (keep > 0 && (static_cast<unsigned char>(name.at(keep)) & 0xC0) == 0x80)
            --keep;
    return '.' + name.left(keep) + suffix;
}

// Renames whatever file the name holds to a free hidden name of ours in the same folder, in
// one step: with the no-replace rename, or where there is none, over a placeholder of ours.
// 0 with the hidden name in aside, else errno (ENOENT when the name holds nothing).
int RenameAside(const QByteArray& name, QByteArray& aside)
{
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = name.left(slash + 1);
    const QByteArray base = name.mid(slash + 1);
    for (int n = 1; n <= MaxAsideNumber; ++n) {
        aside = folder + AsideName(base, n);
        if (NoReplaceCalls.RenameNoReplace(name.constData(), aside.constData()) == 0)
            return 0;
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (!Unsupported(error, false)) {
            // The hidden name was free before: whatever it holds now came from the name.
            if (Missing(name) && !Missing(aside))
                return 0;
            return error;
        }
        struct stat ours
        {};
        if (const int made = MakePlaceholder(aside, ours); made != 0) {
            if (made == EEXIST)
                continue;
            return made;
        }
        if (!StillOurPlaceholder(aside, ours))
            continue;
        if (NoReplaceCalls.Rename(name.constData(), aside.constData()) == 0)
            return 0;
        const int renameError = errno;
        if (StillOurPlaceholder(aside, ours)) {
            ::unlink(aside.constData());
            return renameError;
        }
        if (Missing(name))
            return 0;
        return renameError;
    }
    return EEXIST;
}

} // namespace

TNoReplaceCalls NoReplaceCalls{SystemRenameNoReplace, SystemLink, SystemRename, SystemUnlink};
std::function<void(const QByteArray&)> NameRemovalHook;
int (*FileSyncCall)(int fd) = SystemFileSync;

TNameRemoval RemoveNameIfStill(const QByteArray& name,
                               const std::function<bool(const QByteArray&, const struct stat&)>& isTheFile)
{
    if (NameRemovalHook)
        NameRemovalHook(name);
    TNameRemoval result;
    QByteArray aside;
    if (const int error = RenameAside(name, aside); error != 0) {
        if (error == ENOENT) {
            result.Outcome = TNameRemoval::nrGone;
            return result;
        }
        result.Error = error;
        result.KeptAs = name;
        return result;
    }
    struct stat st
    {};
    if (::lstat(aside.constData(), &st) != 0) {
        result.Outcome = TNameRemoval::nrGone;
        return result;
    }
    // Back under its name, or under the hidden one when the name was taken meanwhile.
    auto putBack = [&] {
        const int back = RenameOwnNoReplace(aside, name);
        result.KeptAs = back == 0 ? name : aside;
        if (result.Error == 0 && back != 0 && back != EEXIST)
            result.Error = back;
    };
    if (!isTheFile(aside, st)) {
        result.OtherFile = true;
        putBack();
        return result;
    }
    if (NoReplaceCalls.Unlink(aside.constData()) == 0) {
        result.Outcome = TNameRemoval::nrRemoved;
        return result;
    }
    result.Error = errno;
    if (Missing(aside)) {
        result.Outcome = TNameRemoval::nrRemoved;
        return result;
    }
    putBack();
    return result;
}

int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to)
{
    // After a link, the old name goes only while it still holds this file.
    return RenameOrLinkNoReplace(from, to, [&] {
        struct stat linked
        {};
        if (::lstat(to.constData(), &linked) != 0)
            return errno;
        const TNameRemoval removal = RemoveNameIfStill(
            from, [&](const QByteArray&, const struct stat& st) { return SameFile(st, linked); });
        // Removed, gone, or the name given meanwhile to another file: ours is under the new name.
        if (removal.Outcome != TNameRemoval::nrKept || removal.OtherFile)
            return 0;
        // Still under the old name: the new name goes again, while it still holds this file.
        if (removal.KeptAs == from && NameHolds(from, linked)) {
            if (NameHolds(to, linked))
                NoReplaceCalls.Unlink(to.constData());
            return removal.Error;
        }
        // Kept under the hidden name beside its old place: the new name is the one to use.
        return 0;
    });
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool NameHolds(const QByteArray& name, const struct stat& file)
{
    struct stat now
    {};
    return ::lstat(name.constData(), &now) == 0 && SameFile(now, file);
}

QString SystemErrorText(int error)
{
    return QStringLiteral("%1 (error %2)").arg(QString::fromLocal8Bit(std::strerror(error))).arg(error);
}
