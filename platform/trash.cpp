// Moving a file to the trash as the freedesktop trash specification lays it out.
#include "platform/trash.h"

#include "platform/posixfiles.h"
#include "platform/xdgfolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// What an info file's name adds to the name in the trash.
constexpr char InfoSuffix[] = ".trashinfo";
// The longest name a file system takes, in bytes.
constexpr qsizetype MaxNameBytes = 255;

// The first count bytes of text, one more cut back when that would split a UTF-8 character of
// a name that is valid UTF-8; other names are cut on bytes.
QByteArray CutName(const QByteArray& text, qsizetype count, bool utf8)
{
    if (count >= text.size())
        return text;
    if (utf8)
        while (count > 0 && (static_cast<unsigned char>(text.at(count)) & 0xC0) == 0x80)
            --count;
    return text.left(count);
}

// "name", then "name (2).ext", "name (3).ext" ...; a leading dot starts a hidden name, not an
// extension. Works on bytes, so a name that is not valid UTF-8 keeps its bytes. A name whose
// info file name would pass the file system's limit is cut before its number and extension;
// the info file keeps the whole original path.
QByteArray CandidateName(const QByteArray& name, int n)
{
    const qsizetype dot = name.lastIndexOf('.');
    const bool hasExt = dot > 0;
    const QByteArray base = hasExt ? name.left(dot) : name;
    QByteArray tail = hasExt ? name.mid(dot) : QByteArray();
    if (n > 0)
        tail.prepend(" (" + QByteArray::number(n + 1) + ")");
    const qsizetype room = MaxNameBytes - qsizetype(sizeof InfoSuffix - 1);
    if (base.size() + tail.size() <= room)
        return base + tail;
    const bool utf8 = name.isValidUtf8();
    // An extension too long to keep whole is no extension worth keeping.
    if (tail.size() > room / 2)
        return CutName(base + tail, room, utf8);
    return CutName(base, room - tail.size(), utf8) + tail;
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

// Undoes the octal escapes (\040 for a blank ...) of a field of /proc/self/mountinfo.
QByteArray UnescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code > 0 && code < 256) {
                out += static_cast<char>(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

// The mount point that holds the folder (a real path) on the device: the longest mount point
// of that device that contains it. A bind mount shows one device under two mount points, and
// a rename between them fails as across file systems, so the device alone cannot tell. Empty
// when the mount table cannot be read.
QByteArray MountPointOf(const QByteArray& folder, dev_t device)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    const QByteArray inside = folder.endsWith('/') ? folder : folder + '/';
    QByteArray best;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // ID, parent ID, major:minor, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || fields.at(2) != wanted)
            continue;
        const QByteArray point = UnescapeMountField(fields.at(4));
        const QByteArray prefix = point.endsWith('/') ? point : point + '/';
        if (inside.startsWith(prefix) && (best.isEmpty() || point.size() > best.size()))
            best = point;
    }
    return best;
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

// Moves the file (whose status is file) into the trash under the first free name, its info
// file (with the path key) written first. Empty on success, else the reason; renameError is the
// errno of the rename into the trash, 0 when it was not the step that failed.
QString MoveIntoTrash(const QByteArray& native, const struct stat& file, const QByteArray& name,
                      const QByteArray& trash, const QByteArray& pathKey, int& renameError)
{
    renameError = 0;
    const QByteArray info = TrashInfo(pathKey, std::time(nullptr));
    for (int n = 0; n <= MaxNameNumber; ++n) {
        const QByteArray candidate = CandidateName(name, n);
        const QByteArray infoName = trash + "info/" + candidate + InfoSuffix;
        // The info file is made first and exclusively: it reserves the name in the trash.
        const int fd =
            ::open(infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QStringLiteral("Cannot write the trash information %1").arg(FolderError(infoName, errno));
        }
        const bool written = WriteAll(fd, info) && FileSyncCall(fd) == 0;
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(infoName.constData());
            return QStringLiteral("Cannot write the trash information %1").arg(FolderError(infoName, error));
        }
        const int error = RenameNativeNoReplace(native, trash + "files/" + candidate);
        if (error == 0)
            return {};
        // The info file goes only while the file is still where it was: a file in the trash
        // without its info file is purged by the next emptying of the trash.
        if (!NameHolds(native, file))
            return QStringLiteral("Cannot move the file into the trash %1; the file is no longer at its "
                                  "place, the information for it is kept as %2")
                .arg(FolderError(trash, error), QFile::decodeName(infoName));
        ::unlink(infoName.constData());
        // A file left in "files" without its info file still holds the name.
        if (error != EEXIST) {
            renameError = error;
            return QStringLiteral("Cannot move the file into the trash %1").arg(FolderError(trash, error));
        }
    }
    return QStringLiteral("No free name in the trash %1").arg(QFile::decodeName(trash));
}

// The same into the trash at the top folder top; below it the path is kept relative to it, so
// the trash still fits when the file system is mounted elsewhere.
QString MoveIntoTopFolderTrash(const QByteArray& native, const struct stat& file, const QByteArray& name,
                               const QByteArray& absolute, const QByteArray& top, int& renameError)
{
    renameError = 0;
    QString error;
    const QByteArray trash = TopFolderTrash(top, ::getuid(), error);
    if (trash.isEmpty())
        return error;
    const QByteArray pathKey = top == "/" ? absolute.mid(1) : absolute.mid(top.size() + 1);
    return MoveIntoTrash(native, file, name, trash, pathKey, renameError);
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

    const QString dataHome = XdgFolderPath(TXdgFolder::Data);
    dev_t homeDevice = 0;
    const QByteArray homeTrash = QFile::encodeName(dataHome) + "Trash/";
    QByteArray triedTop;
    int renameError = 0;
    QString error;
    if (!dataHome.isEmpty() && DeviceOfFolderToBe(homeTrash.left(homeTrash.size() - 1), homeDevice) &&
        homeDevice == st.st_dev) {
        if (const int error = MakeFolderPath(homeTrash + "files", 0700); error != 0)
            return QStringLiteral("Cannot create the trash folder %1")
                .arg(FolderError(homeTrash + "files", error));
        if (const int error = MakeFolderPath(homeTrash + "info", 0700); error != 0)
            return QStringLiteral("Cannot create the trash folder %1")
                .arg(FolderError(homeTrash + "info", error));
        error = MoveIntoTrash(native, st, name, homeTrash, absolute, renameError);
        if (renameError != EXDEV)
            return error;
    } else {
        triedTop = TopFolder(folder, st.st_dev);
        error = MoveIntoTopFolderTrash(native, st, name, absolute, triedTop, renameError);
        if (renameError != EXDEV)
            return error;
    }

    // One device seen under another mount point (a bind mount): the trash at the top of the
    // file's own mount point is on the same mount.
    const QByteArray mountPoint = MountPointOf(folder, st.st_dev);
    if (mountPoint.isEmpty() || mountPoint == triedTop)
        return error;
    return MoveIntoTopFolderTrash(native, st, name, absolute, mountPoint, renameError);
}
