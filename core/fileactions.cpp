// The file work on the checked images: to the trash, deleted, moved or copied.
#include "core/fileactions.h"

#include "core/contenthash.h"
#include "core/fileutils.h"
#include "platform/filerights.h"
#include "platform/posixfiles.h"
#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

namespace {

// A free name is looked for this far; a folder holding that many copies of one name is
// more likely a fault of ours than a real need.
constexpr int MaxNameNumber = 9999;
constexpr std::size_t CopyChunk = 1 << 20;

const QString& StoppedText()
{
    static const QString text = QStringLiteral("Stopped before the file was handled.");
    return text;
}

QByteArray Native(const QString& name)
{
    return QFile::encodeName(name);
}

// Closes on every path; a failing close of a written file is reported by the caller itself.
class TFd
{
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to length bytes; -1 on error.
ssize_t ReadSome(int fd, char* data, std::size_t length)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, length);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The CRC of what the file holds, read from its start; nullopt with errno on a read error,
// or with stopped set when Stop came during the read.
std::optional<std::uint32_t> HashOfFile(int fd, const QString& name, std::int64_t& size,
                                        std::vector<char>& buffer, const std::atomic<bool>* stop,
                                        bool& stopped)
{
    stopped = false;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    std::uint32_t crc = 0;
    size = 0;
    for (;;) {
        if (stop != nullptr && *stop) {
            stopped = true;
            return std::nullopt;
        }
        const ssize_t n = ReadSome(fd, buffer.data(), buffer.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return crc;
        crc = CRC32C(crc, buffer.data(), static_cast<std::size_t>(n));
        size += n;
        if (CheckProgressHook)
            CheckProgressHook(name, size);
    }
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The name a copy is written under until it is whole: hidden, in the destination folder, and
// plainly unfinished ("name.1.orvalis-part") to anyone who finds it after a crash. A long name
// is cut so that the whole stays within a file name's 255 bytes.
QString PartialName(const QString& name, int n)
{
    const QString suffix = QStringLiteral(".%1.orvalis-part").arg(n);
    QString kept = name;
    while (!kept.isEmpty() && Native(QLatin1Char('.') + kept + suffix).size() > 255)
        kept.chop(kept.size() > 1 && kept.at(kept.size() - 1).isLowSurrogate() ? 2 : 1);
    return QLatin1Char('.') + kept + suffix;
}

// Makes the rename of a new name lasting: the folder's entry is written too.
void SyncFolder(const QString& folder)
{
    const TFd fd(::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

QString FolderError(const QString& folder, int error)
{
    return QStringLiteral("Cannot open the destination folder %1: %2").arg(folder, SystemErrorText(error));
}

QString DestinationError(const QString& folder, int error)
{
    return QStringLiteral("Cannot write to the destination folder %1: %2")
        .arg(folder, SystemErrorText(error));
}

// Copies into a file made anew under a temporary name (O_EXCL: nothing that existed is ever
// opened for writing), flushes it, checks it as it lies on disk, and only then gives it the
// first free real name, by a rename that never replaces a file. A run cut off at any point
// leaves at most the temporary file, never a part of the file under a real name. The copy is
// removed again on every failure; it was ours alone. copied gets the status of the file that
// was copied, as it was opened.
QString CopyChecked(const QString& source, const QString& folder, const QString& name, QString& newName,
                    const std::atomic<bool>* stop, struct stat& copied)
{
    TFd in(::open(Native(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.Get() < 0)
        return errno == ELOOP ? QStringLiteral("A symbolic link is not copied.") : SystemErrorText(errno);
    struct stat& st = copied;
    if (::fstat(in.Get(), &st) != 0)
        return SystemErrorText(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Not a regular file.");

    // Made before the temporary file, so that running out of memory here leaves nothing behind.
    std::vector<char> buffer(CopyChunk);
    const QString base = IncludeTrailingPathDelimiter(folder);
    TFd out;
    QString partial;
    for (int n = 1; n <= MaxNameNumber && out.Get() < 0; ++n) {
        partial = base + PartialName(name, n);
        out.Reset(::open(Native(partial).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.Get() < 0 && errno != EEXIST)
            return DestinationError(base, errno);
    }
    if (out.Get() < 0)
        return QStringLiteral("No free file name in the destination folder %1.").arg(base);

    auto fail = [&](const QString& reason) {
        if (out.Get() >= 0)
            ::close(out.Release());
        ::unlink(Native(partial).constData());
        return reason;
    };

    std::uint32_t sourceCrc = 0;
    std::int64_t written = 0;
    for (;;) {
        if (stop != nullptr && *stop)
            return fail(StoppedText());
        const ssize_t n = ReadSome(in.Get(), buffer.data(), buffer.size());
        if (n < 0)
            return fail(SystemErrorText(errno));
        if (n == 0)
            break;
        if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n)))
            return fail(DestinationError(base, errno));
        sourceCrc = CRC32C(sourceCrc, buffer.data(), static_cast<std::size_t>(n));
        written += n;
        if (CopyProgressHook)
            CopyProgressHook(partial, written);
    }

    struct stat after
    {};
    if (::fstat(in.Get(), &after) != 0)
        return fail(SystemErrorText(errno));
    if (after.st_size != st.st_size || written != st.st_size || !SameTime(after.st_mtim, st.st_mtim))
        return fail(QStringLiteral("The file changed while it was copied."));

    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int error = CopyFileRights(in.Get(), out.Get(), st); error != 0)
        return fail(DestinationError(base, error));
    if (::fsync(out.Get()) != 0)
        return fail(DestinationError(base, errno));
    // Read back what the disk holds, not what the page cache still remembers of the write.
    ::posix_fadvise(out.Get(), 0, 0, POSIX_FADV_DONTNEED);
    TFd check(::open(Native(partial).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (check.Get() < 0)
        return fail(DestinationError(base, errno));
    std::int64_t checkedSize = 0;
    bool stopped = false;
    const auto targetCrc = HashOfFile(check.Get(), partial, checkedSize, buffer, stop, stopped);
    if (stopped)
        return fail(StoppedText());
    if (!targetCrc)
        return fail(DestinationError(base, errno));
    if (checkedSize != written || *targetCrc != sourceCrc)
        return fail(QStringLiteral("The copy differs from the original."));
    // Last, so that nothing written afterwards changes the times again; a rename keeps them.
    if (::futimens(out.Get(), times) != 0)
        return fail(DestinationError(base, errno));
    if (::close(out.Release()) != 0)
        return fail(DestinationError(base, errno));

    for (int n = 0; n <= MaxNameNumber; ++n) {
        const QString target = base + NumberedName(name, n);
        const int error = RenameNoReplace(partial, target);
        if (error == 0) {
            SyncFolder(base);
            newName = target;
            return {};
        }
        if (error != EEXIST)
            return fail(DestinationError(base, error));
    }
    return fail(QStringLiteral("No free file name in the destination folder %1.").arg(base));
}

// The name still holds the file that was copied, unchanged: a program that saved a new
// version under the name (written apart, then renamed over it) has given it another file.
bool StillTheCopiedFile(const QString& source, const struct stat& copied)
{
    struct stat now
    {};
    return ::lstat(Native(source).constData(), &now) == 0 && now.st_dev == copied.st_dev &&
           now.st_ino == copied.st_ino && now.st_size == copied.st_size &&
           SameTime(now.st_mtim, copied.st_mtim);
}

bool IsInOrIs(const QString& folder, const QString& root)
{
    return IncludeTrailingPathDelimiter(folder) == IncludeTrailingPathDelimiter(root) ||
           IsInFolder(folder, root);
}

} // namespace

std::function<void(const QString&, std::int64_t)> CopyProgressHook;
std::function<void(const QString&, std::int64_t)> CheckProgressHook;

int RenameNoReplace(const QString& from, const QString& to)
{
    return RenameNativeNoReplace(Native(from), Native(to));
}

QString NumberedName(const QString& name, int n)
{
    if (n == 0)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension.
    const bool hasExt = dot > 0;
    const QString base = hasExt ? name.left(dot) : name;
    const QString ext = hasExt ? name.mid(dot) : QString();
    return QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
}

QString MoveFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop)
{
    struct stat src
    {};
    if (::lstat(Native(source).constData(), &src) != 0)
        return SystemErrorText(errno);
    if (!S_ISREG(src.st_mode) && !S_ISLNK(src.st_mode))
        return QStringLiteral("Not a regular file.");
    const QString base = IncludeTrailingPathDelimiter(folder);
    struct stat dst
    {};
    if (::stat(Native(base).constData(), &dst) != 0)
        return FolderError(base, errno);
    if (!S_ISDIR(dst.st_mode))
        return QStringLiteral("The destination %1 is not a folder.").arg(folder);
    struct stat parent
    {};
    if (::stat(Native(QFileInfo(source).absolutePath()).constData(), &parent) != 0)
        return SystemErrorText(errno);
    if (parent.st_dev == dst.st_dev && parent.st_ino == dst.st_ino && QFileInfo(source).fileName() == name)
        return QStringLiteral("The file is already in the destination folder.");

    bool acrossFileSystems = src.st_dev != dst.st_dev;
    if (!acrossFileSystems) {
        for (int n = 0; n <= MaxNameNumber; ++n) {
            const QString target = base + NumberedName(name, n);
            const int error = RenameNoReplace(source, target);
            if (error == 0) {
                newName = target;
                return {};
            }
            // One device seen through two mounts (a bind mount): copied like across file systems.
            if (error == EXDEV) {
                acrossFileSystems = true;
                break;
            }
            if (error != EEXIST)
                return QStringLiteral("Cannot move the file into the destination folder %1: %2")
                    .arg(base, SystemErrorText(error));
        }
        if (!acrossFileSystems)
            return QStringLiteral("No free file name in the destination folder %1.").arg(base);
    }

    QString copy;
    struct stat copied
    {};
    const QString error = CopyChecked(source, base, name, copy, stop, copied);
    if (!error.isEmpty())
        return error;
    // The copy is whole and checked, but of the file as it was: if the name now holds another
    // file, that one is newer work of the user's, and both stay.
    if (!StillTheCopiedFile(source, copied))
        return QStringLiteral("The file changed while it was moved. It was left in place as %1, and the "
                              "copy of it as it was before the change is %2.")
            .arg(source, copy);
    if (::unlink(Native(source).constData()) != 0) {
        // Both stay as they were before the move: the verified copy goes, the original stays.
        const int unlinkError = errno;
        ::unlink(Native(copy).constData());
        return QStringLiteral("The original could not be removed after copying: ") +
               SystemErrorText(unlinkError);
    }
    newName = copy;
    return {};
}

QString CopyFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop)
{
    struct stat dst
    {};
    if (::stat(Native(IncludeTrailingPathDelimiter(folder)).constData(), &dst) != 0)
        return FolderError(IncludeTrailingPathDelimiter(folder), errno);
    if (!S_ISDIR(dst.st_mode))
        return QStringLiteral("The destination %1 is not a folder.").arg(folder);
    struct stat copied
    {};
    return CopyChecked(source, folder, name, newName, stop, copied);
}

QString MoveFileToTrash(const QString& fileName)
{
    const QString reason = MoveToTrash(fileName);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("Cannot move the file to the trash: %1. The file was left in place.").arg(reason);
}

TFileAction::TFileAction(TFileActionOptions options, const QStringList& files) : m_options(std::move(options))
{
    m_items.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files)
        m_items.push_back(TFileActionItem{file, foPending, {}, {}});
}

TFileAction::~TFileAction()
{
    Stop();
    Wait();
}

QString TFileAction::CheckOptions(const TFileActionOptions& options)
{
    if (options.Action != paMove && options.Action != paCopy)
        return {};
    if (options.Destination.trimmed().isEmpty())
        return QStringLiteral("Please choose the destination folder to move or copy the checked files to.");
    const QFileInfo info(options.Destination);
    if (!info.isDir())
        return QStringLiteral("The destination folder does not exist: %1").arg(options.Destination);
    return {};
}

void TFileAction::Start()
{
    m_thread = std::thread([this] {
        // Nothing may leave a thread function; what is left undone stays pending.
        try {
            Run();
        } catch (const std::exception& e) {
            AddMessage(QStringLiteral("The action ended early: %1").arg(QString::fromUtf8(e.what())));
            m_finished = true;
        }
    });
}

void TFileAction::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString TFileAction::CurrentFile() const
{
    std::scoped_lock lock(m_lock);
    return m_current;
}

QStringList TFileAction::MessagesFrom(int from) const
{
    std::scoped_lock lock(m_lock);
    return m_messages.mid(from);
}

std::int32_t TFileAction::MessageCount() const
{
    std::scoped_lock lock(m_lock);
    return static_cast<std::int32_t>(m_messages.size());
}

std::int32_t TFileAction::DoneCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(m_items.begin(), m_items.end(), [](const auto& i) { return i.Outcome == foDone; }));
}

std::int32_t TFileAction::FailedCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(m_items.begin(), m_items.end(), [](const auto& i) { return i.Outcome == foFailed; }));
}

void TFileAction::AddMessage(const QString& text)
{
    std::scoped_lock lock(m_lock);
    m_messages.append(text);
}

void TFileAction::SetCurrent(const QString& text)
{
    std::scoped_lock lock(m_lock);
    m_current = text;
}

void TFileAction::Run()
{
    const QString optionError = CheckOptions(m_options);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_stop)
            break;
        TFileActionItem& item = m_items[i];
        SetCurrent(item.FullName);
        if (!optionError.isEmpty()) {
            item.Outcome = foFailed;
            item.Error = optionError;
        } else {
            HandleItem(item);
        }
        if (item.Outcome == foFailed)
            AddMessage(QStringLiteral("%1: %2").arg(item.FullName, item.Error));
        m_position = static_cast<std::int32_t>(i + 1);
        if (AfterEachFile)
            AfterEachFile(static_cast<int>(i));
    }
    if (m_options.DeleteEmptyFolders && m_options.Action != paCopy) {
        SetCurrent(QStringLiteral("Removing empty folders..."));
        RemoveEmptyFolders();
    }
    SetCurrent({});
    m_finished = true;
}

QString TFileAction::TargetFolder(const QString& source) const
{
    QString folder = IncludeTrailingPathDelimiter(m_options.Destination);
    if (m_options.KeepFolderStructure) {
        QString path = QFileInfo(source).absolutePath();
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        if (!path.isEmpty())
            folder += IncludeTrailingPathDelimiter(path);
    }
    return folder;
}

bool TFileAction::HandleFile(const QString& source, const QString& targetFolder, const QString& targetName,
                             QString& newName, QString& error)
{
    switch (m_options.Action) {
    case paDeleteToRecycleBin:
        error = MoveFileToTrash(source);
        break;
    case paDelete:
        error = ::unlink(Native(source).constData()) == 0 ? QString() : SystemErrorText(errno);
        break;
    case paMove:
    case paCopy:
        if (const int made = MakeFolderPath(targetFolder, 0777); made != 0) {
            error = QStringLiteral("Cannot create the destination folder %1: %2")
                        .arg(targetFolder, SystemErrorText(made));
            break;
        }
        error = m_options.Action == paMove
                    ? MoveFileNoReplace(source, targetFolder, targetName, newName, &m_stop)
                    : CopyFileNoReplace(source, targetFolder, targetName, newName, &m_stop);
        break;
    }
    return error.isEmpty();
}

void TFileAction::HandleItem(TFileActionItem& item)
{
    const QFileInfo info(item.FullName);
    QString error;
    if (!HandleFile(item.FullName, TargetFolder(item.FullName), info.fileName(), item.NewName, error)) {
        if (error == StoppedText()) {
            item.Outcome = foPending;
            return;
        }
        item.Outcome = foFailed;
        item.Error = error;
        return;
    }
    item.Outcome = foDone;
    if (m_options.Action != paCopy)
        m_leftFolders.append(info.absolutePath());
    if (m_options.Action != paCopy && !m_options.SidecarExts.isEmpty())
        HandleSidecars(item);
}

void TFileAction::HandleSidecars(const TFileActionItem& item)
{
    const QFileInfo info(item.FullName);
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const int dot = info.fileName().lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? info.fileName().left(dot) : info.fileName();
    QString newBase;
    if (!item.NewName.isEmpty()) {
        const QString newFile = QFileInfo(item.NewName).fileName();
        const int newDot = newFile.lastIndexOf(QLatin1Char('.'));
        newBase = newDot > 0 ? newFile.left(newDot) : newFile;
    }
    if (m_protectedFiles.isEmpty()) {
        m_protectedFiles = QSet<QString>(m_options.KeepFiles.begin(), m_options.KeepFiles.end());
        for (const auto& other : m_items)
            m_protectedFiles.insert(other.FullName);
    }
    QSet<QString> seen;
    for (const QString& ext : m_options.SidecarExts) {
        // Extensions match without regard to case; the usual spellings are tried.
        for (const QString& spelling : {ext, ext.toLower(), ext.toUpper()}) {
            const QString sidecar = folder + base + spelling;
            if (seen.contains(sidecar) || m_protectedFiles.contains(sidecar))
                continue;
            seen.insert(sidecar);
            struct stat st
            {};
            if (::lstat(Native(sidecar).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            QString newName;
            QString error;
            const QString targetName = newBase.isEmpty() ? base + spelling : newBase + spelling;
            if (HandleFile(sidecar, QFileInfo(item.NewName).absolutePath(), targetName, newName, error))
                continue;
            if (error != StoppedText())
                AddMessage(QStringLiteral("%1: %2").arg(sidecar, error));
        }
    }
}

// Deepest first, so that a parent emptied by removing its last child folder follows. rmdir
// removes nothing but an empty folder, so a folder that still holds anything stays.
void TFileAction::RemoveEmptyFolders()
{
    auto insideRoot = [this](const QString& folder) {
        return std::any_of(m_options.RootFolders.begin(), m_options.RootFolders.end(),
                           [&](const QString& root) { return IsInFolder(folder, root); });
    };
    auto isRoot = [this](const QString& folder) {
        return std::any_of(
            m_options.RootFolders.begin(), m_options.RootFolders.end(), [&](const QString& root) {
                return IncludeTrailingPathDelimiter(folder) == IncludeTrailingPathDelimiter(root);
            });
    };
    // Deepest first; equal depths in name order, so each folder is tried once.
    auto deeperFirst = [](const QString& x, const QString& y) {
        return x.size() != y.size() ? x.size() > y.size() : x < y;
    };
    std::set<QString, decltype(deeperFirst)> pending(deeperFirst);
    for (const QString& folder : m_leftFolders)
        pending.insert(QDir::cleanPath(folder));
    while (!pending.empty()) {
        const QString folder = *pending.begin();
        pending.erase(pending.begin());
        if (folder == QLatin1String("/") || isRoot(folder))
            continue;
        if (!m_options.Destination.isEmpty() && IsInOrIs(m_options.Destination, folder))
            continue;
        if (::rmdir(Native(folder).constData()) != 0)
            continue;
        m_removedFolders.append(IncludeTrailingPathDelimiter(folder));
        const QString parent = QFileInfo(folder).absolutePath();
        if (insideRoot(parent) && !isRoot(parent))
            pending.insert(parent);
    }
}
