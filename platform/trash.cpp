// Moving a file to the trash as the freedesktop trash specification lays it out.
#include "platform/trash.h"

#include "platform/posixfiles.h"
#include "platform/xdgfolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// A free name is looked for this far, as elsewhere for a move.
constexpr int MaxNameNumber = 9999;

QByteArray Parent(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// "name", then "name (2).ext", "name (3).ext" ...; a leading dot starts a hidden name, not an
// extension. Works on bytes, so a name that is not valid UTF-8 keeps its bytes.
QByteArray CandidateName(const QByteArray& name, int n)
{
    if (n == 0)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const bool hasExt = dot > 0;
    const QByteArray base = hasExt ? name.left(dot) : name;
    const QByteArray ext = hasExt ? name.mid(dot) : QByteArray();
    return base + " (" + QByteArray::number(n + 1) + ")" + ext;
}

// The device the folder is on, or would be made on: that of its nearest existing ancestor.
bool DeviceOfFolderToBe(QByteArray folder, dev_t& device)
{
    for (;;) {
        struct stat st
        {};
        if (::stat(folder.constData(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        // Missing, or below something that is no folder: the nearest part that exists tells.
        if (folder == "/")
            return false;
        folder = Parent(folder);
    }
}

// The top folder of the file system that holds the folder: the highest ancestor on the same
// device.
QByteArray TopFolder(const QByteArray& folder, dev_t device)
{
    QByteArray top = folder;
    while (top != "/") {
        const QByteArray parent = Parent(top);
        struct stat st
        {};
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// A folder the user may keep a trash in: made when missing (0700), then a real folder, no
// link, owned by the user. 0 or the errno that tells why not.
int OwnFolder(const QByteArray& folder, uid_t uid)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st
    {};
    if (::lstat(folder.constData(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != uid)
        return EPERM;
    return 0;
}

// The "files" and "info" folders of a trash; 0 or the errno.
int TrashSubFolders(const QByteArray& trash, uid_t uid)
{
    for (const char* sub : {"files", "info"})
        if (const int error = OwnFolder(trash + sub, uid); error != 0)
            return error;
    return 0;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* at = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

QString FolderError(const QByteArray& folder, int error)
{
    return QStringLiteral("%1: %2").arg(QFile::decodeName(folder), SystemErrorText(error));
}

// A trash folder of the user's own with its two sub-folders, made when missing; otherwise the
// reason is added to reasons.
bool UsableTrash(const QByteArray& trash, uid_t uid, QStringList& reasons)
{
    int result = OwnFolder(trash.left(trash.size() - 1), uid);
    if (result == 0)
        result = TrashSubFolders(trash, uid);
    if (result == 0)
        return true;
    reasons << FolderError(trash, result);
    return false;
}

} // namespace

QByteArray TrashInfo(const QByteArray& path, time_t deletionTime)
{
    struct tm local
    {};
    char date[32] = {};
    if (::localtime_r(&deletionTime, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        date[0] = '\0';
    return QByteArray("[Trash Info]\nPath=") + path.toPercentEncoding("/") + "\nDeletionDate=" + date + "\n";
}

QByteArray TopFolderTrash(const QByteArray& top, uid_t uid, QString& error)
{
    const QByteArray base = top.endsWith('/') ? top : top + '/';
    const QByteArray user = QByteArray::number(static_cast<qulonglong>(uid));
    QStringList reasons;

    // The administrator's shared trash counts only as a sticky real folder: anything else
    // could be a trap laid by another user.
    const QByteArray shared = base + ".Trash";
    struct stat st
    {};
    if (::lstat(shared.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
            const QByteArray trash = shared + '/' + user + '/';
            if (UsableTrash(trash, uid, reasons))
                return trash;
        } else {
            reasons << QStringLiteral("%1: not a sticky folder, not used").arg(QFile::decodeName(shared));
        }
    }

    const QByteArray trash = base + ".Trash-" + user + '/';
    if (UsableTrash(trash, uid, reasons))
        return trash;
    error = QStringLiteral("No usable trash on the file system at %1 (%2)")
                .arg(QFile::decodeName(top), reasons.join(QStringLiteral("; ")));
    return {};
}

QString MoveToTrash(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    if (native.isEmpty())
        return SystemErrorText(ENOENT);
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0)
        return SystemErrorText(errno);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("A folder is not moved to the trash");

    // The real folder, so that the top folder and the Path key name where the file really is.
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray name = slash < 0 ? native : native.mid(slash + 1);
    const QByteArray folderGiven = slash < 0    ? QByteArray(".")
                                   : slash == 0 ? QByteArray("/")
                                                : native.left(slash);
    char real[PATH_MAX];
    if (::realpath(folderGiven.constData(), real) == nullptr)
        return SystemErrorText(errno);
    const QByteArray folder(real);
    const QByteArray absolute = (folder == "/" ? folder : folder + '/') + name;

    QByteArray trash;
    QByteArray pathKey;
    const QString dataHome = XdgFolderPath(TXdgFolder::Data);
    dev_t homeDevice = 0;
    const QByteArray homeTrash = QFile::encodeName(dataHome) + "Trash/";
    if (!dataHome.isEmpty() && DeviceOfFolderToBe(homeTrash.left(homeTrash.size() - 1), homeDevice) &&
        homeDevice == st.st_dev) {
        if (const int error = MakeFolderPath(homeTrash + "files", 0700); error != 0)
            return QStringLiteral("Cannot create the trash folder %1")
                .arg(FolderError(homeTrash + "files", error));
        if (const int error = MakeFolderPath(homeTrash + "info", 0700); error != 0)
            return QStringLiteral("Cannot create the trash folder %1")
                .arg(FolderError(homeTrash + "info", error));
        trash = homeTrash;
        pathKey = absolute;
    } else {
        const QByteArray top = TopFolder(folder, st.st_dev);
        QString error;
        trash = TopFolderTrash(top, ::getuid(), error);
        if (trash.isEmpty())
            return error;
        // Below a top folder the path is kept relative to it, so the trash still fits when the
        // file system is mounted elsewhere.
        pathKey = top == "/" ? absolute.mid(1) : absolute.mid(top.size() + 1);
    }

    const QByteArray info = TrashInfo(pathKey, std::time(nullptr));
    for (int n = 0; n <= MaxNameNumber; ++n) {
        const QByteArray candidate = CandidateName(name, n);
        const QByteArray infoName = trash + "info/" + candidate + ".trashinfo";
        // The info file is made first and exclusively: it reserves the name in the trash.
        const int fd =
            ::open(infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QStringLiteral("Cannot write the trash information %1").arg(FolderError(infoName, errno));
        }
        const bool written = WriteAll(fd, info) && ::fsync(fd) == 0;
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(infoName.constData());
            return QStringLiteral("Cannot write the trash information %1").arg(FolderError(infoName, error));
        }
        const int error = RenameNativeNoReplace(native, trash + "files/" + candidate);
        if (error == 0)
            return {};
        ::unlink(infoName.constData());
        // A file left in "files" without its info file still holds the name.
        if (error != EEXIST)
            return QStringLiteral("Cannot move the file into the trash %1").arg(FolderError(trash, error));
    }
    return QStringLiteral("No free name in the trash %1").arg(QFile::decodeName(trash));
}
