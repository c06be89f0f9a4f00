// The file work on the checked images: to the trash, deleted, moved or copied.
#include "core/fileactions.h"

#include "core/contenthash.h"
#include "core/filetimehelper.h"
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
// The longest name a file system takes, in bytes.
constexpr qsizetype MaxNameBytes = 255;

// HandleItem and HandleSidecars compare an error with this text to tell a stop from a failure, so
// a copy that is stopped must return it unchanged, with nothing added.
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
    // Takes over fd and closes it later; -1, like every negative number, means that nothing is
    // held.
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two objects holding one descriptor would close it twice, and the second close could hit a
    // file opened in between under the same number.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Get() const { return m_fd; }
    // Gives the descriptor up without closing it. The caller must close it and can then see the
    // result of close, which the destructor drops.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// write may take fewer bytes than asked, so the loop goes on behind the part taken: of 1000 bytes
// with 600 written, data moves on by 600 and 400 remain. A signal before the first byte (EINTR)
// only repeats the call. On false, errno still holds the reason and part of the data may be in the
// file.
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
    // Only an interrupted call is repeated. A short count is handed on as it is, and 0 means the
    // end of the file, so callers must loop until they see 0.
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
                                        bool& stopped, bool reportProgress = true)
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
        if (reportProgress && CheckProgressHook)
            CheckProgressHook(name, size);
    }
}

// Nanoseconds count too, so a second write within the same second is still noticed where the file
// system records times that finely.
bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file, and nothing written to it: an in-place edit that puts the modification time
// back still sets the change time, which no program can set back.
bool Unchanged(const struct stat& now, const struct stat& before)
{
    return SameFile(now, before) && now.st_size == before.st_size && SameTime(now.st_mtim, before.st_mtim) &&
           SameTime(now.st_ctim, before.st_ctim);
}

bool StillHolds(const QString& name, const struct stat& file)
{
    return NameHolds(Native(name), file);
}

bool SameAsScanned(const TFileTimes& now, const TScanFacts& facts)
{
    return now.Size == facts.Size && now.LastWrite == facts.LastWriteTime;
}

// The file (a link followed, as the scan follows it) still has the size and last-write time the
// scan recorded.
bool MatchesScan(const QString& name, const TScanFacts& facts)
{
    const std::optional<TFileTimes> now = ReadFileTimes(name);
    return now && SameAsScanned(*now, facts);
}

QString ChangedSinceScanText(TPerformAction action)
{
    const char* verb = action == paMove ? "moving" : action == paCopy ? "copying" : "deleting";
    return QStringLiteral("The file changed since the scan; scan again before %1 it.")
        .arg(QLatin1String(verb));
}

int SystemFolderSync(int fd)
{
    return ::fsync(fd);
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
                    const std::atomic<bool>* stop, struct stat& copied, TMoveNotes* notes)
{
    // Not blocking: a name that is now a FIFO or a device must not hold the run in open().
    TFd in(::open(Native(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.Get() < 0)
        return errno == ELOOP ? QStringLiteral("A symbolic link is not copied.") : SystemErrorText(errno);
    struct stat& st = copied;
    if (::fstat(in.Get(), &st) != 0)
        return SystemErrorText(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Not a regular file.");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (const int flags = ::fcntl(in.Get(), F_GETFL);
        flags < 0 || ::fcntl(in.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return SystemErrorText(errno);

    // Made before the temporary file, so that running out of memory here leaves nothing behind.
    std::vector<char> buffer(CopyChunk);
    const QString base = IncludeTrailingPathDelimiter(folder);
    // The temporary file is removed through the folder it was made in, even when the folder's
    // name has been given to something else meanwhile.
    const TFd folderFd(::open(Native(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0)
        return DestinationError(base, errno);
    TFd out;
    QString partialName;
    for (int n = 1; n <= MaxNameNumber && out.Get() < 0; ++n) {
        partialName = PartialName(name, n);
        out.Reset(::openat(folderFd.Get(), Native(partialName).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.Get() < 0 && errno != EEXIST)
            return DestinationError(base, errno);
    }
    if (out.Get() < 0)
        return QStringLiteral("No free file name in the destination folder %1.").arg(base);
    const QString partial = base + partialName;

    auto fail = [&](const QString& reason) {
        if (out.Get() >= 0)
            ::close(out.Release());
        ::unlinkat(folderFd.Get(), Native(partialName).constData(), 0);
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
    const QString changed = QStringLiteral("The file changed while it was copied.");
    if (written != st.st_size || !SameFile(after, st) || after.st_size != st.st_size ||
        !SameTime(after.st_mtim, st.st_mtim))
        return fail(changed);
    if (!SameTime(after.st_ctim, st.st_ctim)) {
        // Written to with its modification time put back, or only renamed, linked or given
        // other rights: the file as it is now must still be what was copied, and it is from now
        // on the file the copy stands for.
        std::int64_t size = 0;
        bool stopped = false;
        const auto crc = HashOfFile(in.Get(), source, size, buffer, stop, stopped, false);
        if (stopped)
            return fail(StoppedText());
        struct stat again
        {};
        if (!crc || *crc != sourceCrc || size != written || ::fstat(in.Get(), &again) != 0 ||
            !Unchanged(again, after))
            return fail(changed);
        st = after;
    }

    bool attributesLost = false;
    if (const int error = CopyFileRights(in.Get(), out.Get(), st, &attributesLost); error != 0)
        return fail(DestinationError(base, error));
    if (FileSyncCall(out.Get()) != 0)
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
    struct stat made
    {};
    if (::fstat(out.Get(), &made) != 0)
        return fail(DestinationError(base, errno));
    if (::close(out.Release()) != 0)
        return fail(DestinationError(base, errno));

    for (int n = 0; n <= MaxNameNumber; ++n) {
        const QString target = base + NumberedName(name, n);
        const int error = RenameNoReplace(partial, target);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return fail(DestinationError(base, error));
        // The new name must be lasting before the original may go; a folder that cannot be
        // written out keeps the move from happening.
        if (FolderSyncCall(folderFd.Get()) != 0) {
            const int syncError = errno;
            if (!StillHolds(source, st))
                return DestinationError(base, syncError) +
                       QStringLiteral(" The original is no longer in its place; the copy is kept as %1.")
                           .arg(target);
            if (StillHolds(target, made))
                ::unlink(Native(target).constData());
            return DestinationError(base, syncError);
        }
        if (notes != nullptr)
            notes->AttributesLost = attributesLost;
        newName = target;
        return {};
    }
    return fail(QStringLiteral("No free file name in the destination folder %1.").arg(base));
}

// True when folder is root itself or lies below it. The first comparison puts both through
// IncludeTrailingPathDelimiter so that a closing slash makes no difference.
bool IsInOrIs(const QString& folder, const QString& root)
{
    return IncludeTrailingPathDelimiter(folder) == IncludeTrailingPathDelimiter(root) ||
           IsInFolder(folder, root);
}

} // namespace

std::function<void(const QString&, std::int64_t)> CopyProgressHook;
std::function<void(const QString&, std::int64_t)> CheckProgressHook;
int (*FolderSyncCall)(int fd) = SystemFolderSync;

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
    QString base = hasExt ? name.left(dot) : name;
    QString ext = hasExt ? name.mid(dot) : QString();
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (Native(base + number + ext).size() <= MaxNameBytes)
        return base + number + ext;
    // An extension too long to keep whole is no extension worth keeping.
    if (Native(ext).size() > MaxNameBytes / 2) {
        base = name;
        ext.clear();
    }
    while (!base.isEmpty() && Native(base + number + ext).size() > MaxNameBytes)
        base.chop(base.size() > 1 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    return base + number + ext;
}

QString MoveFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop, TMoveNotes* notes)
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
    const QString error = CopyChecked(source, base, name, copy, stop, copied, notes);
    if (!error.isEmpty())
        return error;
    auto notice = [&](const QString& text) {
        if (notes != nullptr)
            notes->Notice = text;
        newName = copy;
        return QString();
    };
    const QString goneText = QStringLiteral(
        "The file was deleted or renamed by another program while it was moved. Its copy is %1.");
    // The last check: the copy is whole and checked, but of the file as it was. If the name now
    // holds another file, or the file was written to, that is newer work of the user's, and both
    // stay.
    struct stat now
    {};
    if (::lstat(Native(source).constData(), &now) != 0) {
        if (errno == ENOENT)
            return notice(goneText.arg(copy));
        return QStringLiteral("The original could not be looked at after copying: %1. It was left in place, "
                              "and its copy is %2.")
            .arg(SystemErrorText(errno), copy);
    }
    const QString changedText = QStringLiteral("The file changed while it was moved. It was left in place as "
                                               "%1, and the copy of it as it was before the change is %2.");
    if (!Unchanged(now, copied))
        return changedText.arg(source, copy);
    // Taken aside first, so that a version saved over the name from now on is never the one
    // removed. The change time is not compared there: the rename sets it.
    const TNameRemoval removal = RemoveNameIfStill(Native(source), [&](const QByteArray&,
                                                                       const struct stat& st) {
        return SameFile(st, copied) && st.st_size == copied.st_size && SameTime(st.st_mtim, copied.st_mtim);
    });
    const QString keptAs = QFile::decodeName(removal.KeptAs);
    switch (removal.Outcome) {
    case TNameRemoval::nrRemoved:
        if (removal.Error != 0)
            return notice(QStringLiteral("Removing the original answered %1, but it is gone. Its copy is %2.")
                              .arg(SystemErrorText(removal.Error), copy));
        newName = copy;
        return {};
    case TNameRemoval::nrGone:
        return notice(goneText.arg(copy));
    case TNameRemoval::nrKept:
        break;
    }
    if (removal.OtherFile) {
        if (keptAs == source)
            return changedText.arg(source, copy);
        return QStringLiteral(
                   "The file changed while it was moved. The changed file is kept as %1, since its "
                   "name %2 was taken again meanwhile, and the copy of it as it was before the "
                   "change is %3.")
            .arg(keptAs, source, copy);
    }
    // The original stays. Our copy goes again, but only while the original is still in its
    // place: else the copy may be the only one left.
    if (keptAs == source && StillHolds(source, copied)) {
        ::unlink(Native(copy).constData());
        return QStringLiteral("The original could not be removed after copying: ") +
               SystemErrorText(removal.Error);
    }
    // Another program deleted the original, or saved another file over its name, while the
    // removal failed: the copy is what is left of it.
    if (keptAs == source) {
        struct stat st
        {};
        if (::lstat(Native(source).constData(), &st) != 0) {
            if (errno == ENOENT)
                return notice(goneText.arg(copy));
        } else if (!SameFile(st, copied)) {
            return changedText.arg(source, copy);
        }
    }
    return QStringLiteral("The original could not be removed after copying: %1. It is kept as %2, and its "
                          "copy is %3.")
        .arg(SystemErrorText(removal.Error), keptAs, copy);
}

QString CopyFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop, TMoveNotes* notes)
{
    struct stat dst
    {};
    if (::stat(Native(IncludeTrailingPathDelimiter(folder)).constData(), &dst) != 0)
        return FolderError(IncludeTrailingPathDelimiter(folder), errno);
    if (!S_ISDIR(dst.st_mode))
        return QStringLiteral("The destination %1 is not a folder.").arg(folder);
    struct stat copied
    {};
    return CopyChecked(source, folder, name, newName, stop, copied, notes);
}

QString MoveFileToTrash(const QString& fileName)
{
    struct stat before
    {};
    const bool known = ::lstat(Native(fileName).constData(), &before) == 0;
    const QString reason = MoveToTrash(fileName);
    if (reason.isEmpty())
        return {};
    // Said only when it is true: another program may have taken the file away meanwhile.
    if (!known)
        return QStringLiteral("Cannot move the file to the trash: %1.").arg(reason);
    if (!StillHolds(fileName, before))
        return QStringLiteral("Cannot move the file to the trash: %1. The file is no longer in its place.")
            .arg(reason);
    return QStringLiteral("Cannot move the file to the trash: %1. The file was left in place.").arg(reason);
}

TFileAction::TFileAction(TFileActionOptions options, const QStringList& files) : m_options(std::move(options))
{
    m_items.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files)
        m_items.push_back(TFileActionItem{file, foPending, {}, {}, std::nullopt});
}

TFileAction::TFileAction(TFileActionOptions options, const std::vector<TScannedFile>& files)
    : m_options(std::move(options))
{
    m_items.reserve(files.size());
    for (const TScannedFile& file : files)
        m_items.push_back(TFileActionItem{file.FullName, foPending, {}, {}, file.Facts});
}

// The order matters: without Stop first, Wait would last until the whole list was done. Joining is
// required, as destroying a joinable std::thread ends the program and the worker uses this
// object's members.
TFileAction::~TFileAction()
{
    Stop();
    Wait();
}

// Trash and delete need no destination and pass at once. Blanks alone count as no destination,
// while the folder test uses the text untrimmed.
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

// Call it once per object: assigning to m_thread while it is still joinable ends the program.
void TFileAction::Start()
{
    m_thread = std::thread([this] {
        // Nothing may leave a thread function; what is left undone stays pending.
        try {
            Run();
        } catch (const std::exception& e) {
            AddMessage(QStringLiteral("The action ended early: %1").arg(QString::fromUtf8(e.what())));
            // Set here too, since Run did not reach its own last line; a caller polling Finished()
            // would otherwise wait forever.
            m_finished = true;
        }
    });
}

void TFileAction::Wait()
{
    // False before Start and after an earlier join, so Wait may be called without a start and
    // repeatedly, from one thread at a time.
    if (m_thread.joinable())
        m_thread.join();
}

QString TFileAction::CurrentFile() const
{
    std::scoped_lock lock(m_lock);
    return m_current;
}

// Lets a reader fetch only what is new: with 5 messages, from 3 returns those at index 3 and 4,
// and from 5 returns an empty list.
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

// Walks the items without a lock while the worker writes their outcomes, so like Items() it is for
// use after Finished(). The same holds for FailedCount.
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
    // Checked once for the whole run. A bad destination does not end the loop: each item reached
    // is marked failed with this text, so none is left without a reason.
    const QString optionError = CheckOptions(m_options);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // Stop is seen between files here and between chunks inside a copy. Items not reached keep
        // foPending.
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
        // Counts items passed, not successes: after index 2 it is 3, also when that item failed or
        // was given back by a stop.
        m_position = static_cast<std::int32_t>(i + 1);
        if (AfterEachFile)
            AfterEachFile(static_cast<int>(i));
    }
    // Also runs after a stop, for the folders of the files handled until then. A copy empties no
    // folder.
    if (m_options.DeleteEmptyFolders && m_options.Action != paCopy) {
        SetCurrent(QStringLiteral("Removing empty folders..."));
        RemoveEmptyFolders();
    }
    SetCurrent({});
    // Must stay the last write: once it is true the UI thread reads the items and removed folders
    // without a lock.
    m_finished = true;
}

QString TFileAction::TargetFolder(const QString& source) const
{
    QString folder = IncludeTrailingPathDelimiter(m_options.Destination);
    if (m_options.KeepFolderStructure) {
        QString path = QFileInfo(source).absolutePath();
        // The leading slash goes so that the path can be appended: destination "/out" and source
        // "/home/a/x.jpg" give "/out/home/a/". A file directly in "/" leaves an empty path and
        // goes to the destination itself.
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        if (!path.isEmpty())
            folder += IncludeTrailingPathDelimiter(path);
    }
    return folder;
}

// Each folder the structure needs below the destination is made with the mode of the folder of
// the source's path it stands for (as "cp -a" does), so that the copy is no easier to reach
// than the original; the owner keeps the right to fill it. A folder without such a twin is 0700.
int TFileAction::MakeTargetFolder(const QString& source, const QString& targetFolder) const
{
    const QByteArray target = Native(targetFolder);
    const QByteArray destination = Native(IncludeTrailingPathDelimiter(m_options.Destination));
    if (!m_options.KeepFolderStructure || !target.startsWith(destination))
        return MakeFolderPath(target, 0700);
    const QByteArray mirrored = Native(QFileInfo(source).absolutePath());
    return MakeFolderPath(target, 0700, [&](const QByteArray& made) {
        // The destination itself and the folders above it have no twin.
        if (made.size() < destination.size())
            return;
        // The source folder this one mirrors: the same path below "/".
        const QByteArray twin = '/' + made.mid(destination.size());
        struct stat st
        {};
        if (twin.size() <= mirrored.size() + 1 && (mirrored + '/').startsWith(twin + '/') &&
            ::stat(twin.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(made.constData(), (st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID)) | S_IRWXU);
    });
}

bool TFileAction::HandleFile(const QString& source, const QString& targetFolder, const QString& targetName,
                             const std::optional<TScanFacts>& scanned, const std::atomic<bool>* stop,
                             QString& newName, QString& error, TMoveNotes& notes)
{
    switch (m_options.Action) {
    case paDeleteToRecycleBin:
        error = MoveFileToTrash(source);
        break;
    case paDelete:
        if (!scanned) {
            error = ::unlink(Native(source).constData()) == 0 ? QString() : SystemErrorText(errno);
            break;
        }
        {
            // Taken aside and tested there, so that a version saved over the name after the
            // last look is never the one deleted.
            const QByteArray native = Native(source);
            const TNameRemoval removal =
                RemoveNameIfStill(native, [&](const QByteArray& aside, const struct stat&) {
                    return MatchesScan(QFile::decodeName(aside), *scanned);
                });
            if (removal.Outcome == TNameRemoval::nrRemoved)
                break;
            if (removal.Outcome == TNameRemoval::nrGone) {
                error = SystemErrorText(ENOENT);
                break;
            }
            error = removal.OtherFile ? ChangedSinceScanText(paDelete) : SystemErrorText(removal.Error);
            if (removal.KeptAs != native)
                error += QStringLiteral(" It is kept as %1, since its name was taken again meanwhile.")
                             .arg(QFile::decodeName(removal.KeptAs));
        }
        break;
    case paMove:
        error = MoveFileNoReplace(source, targetFolder, targetName, newName, stop, &notes);
        break;
    case paCopy:
        error = CopyFileNoReplace(source, targetFolder, targetName, newName, stop, &notes);
        break;
    }
    if (error.isEmpty() && notes.AttributesLost)
        ++m_attributesLost;
    return error.isEmpty();
}

void TFileAction::HandleItem(TFileActionItem& item)
{
    const QFileInfo info(item.FullName);
    // The grid shows the file as it was scanned: what the user decided on.
    if (item.Scanned) {
        if (const std::optional<TFileTimes> now = ReadFileTimes(item.FullName);
            now && !SameAsScanned(*now, *item.Scanned)) {
            item.Outcome = foFailed;
            item.Error = ChangedSinceScanText(m_options.Action);
            return;
        }
    }
    const QString targetFolder = TargetFolder(item.FullName);
    if (m_options.Action == paMove || m_options.Action == paCopy) {
        if (const int made = MakeTargetFolder(item.FullName, targetFolder); made != 0) {
            item.Outcome = foFailed;
            item.Error = QStringLiteral("Cannot create the destination folder %1: %2")
                             .arg(targetFolder, SystemErrorText(made));
            return;
        }
    }
    QString error;
    TMoveNotes notes;
    if (!HandleFile(item.FullName, targetFolder, info.fileName(), item.Scanned, &m_stop, item.NewName, error,
                    notes)) {
        if (error == StoppedText()) {
            item.Outcome = foPending;
            return;
        }
        item.Outcome = foFailed;
        item.Error = error;
        return;
    }
    item.Outcome = foDone;
    if (!notes.Notice.isEmpty())
        AddMessage(QStringLiteral("%1: %2").arg(item.FullName, notes.Notice));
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
            TMoveNotes notes;
            const QString targetName = newBase.isEmpty() ? base + spelling : newBase + spelling;
            // The image is handled: its sidecars follow it even after Stop, so that none is
            // left behind without a word.
            if (HandleFile(sidecar, QFileInfo(item.NewName).absolutePath(), targetName, std::nullopt, nullptr,
                           newName, error, notes)) {
                if (!notes.Notice.isEmpty())
                    AddMessage(QStringLiteral("%1: %2").arg(sidecar, notes.Notice));
                continue;
            }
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
        // Length stands in for depth: a folder's path is longer than its parent's, so children
        // come first. Comparing the text as well keeps different folders of equal length from
        // being merged by the set.
        return x.size() != y.size() ? x.size() > y.size() : x < y;
    };
    std::set<QString, decltype(deeperFirst)> pending(deeperFirst);
    // cleanPath brings different spellings of one folder to a single form, so the set holds it
    // once.
    for (const QString& folder : m_leftFolders)
        pending.insert(QDir::cleanPath(folder));
    while (!pending.empty()) {
        const QString folder = *pending.begin();
        pending.erase(pending.begin());
        if (folder == QLatin1String("/") || isRoot(folder))
            continue;
        // The destination and the folders above it stay, even when empty.
        if (!m_options.Destination.isEmpty() && IsInOrIs(m_options.Destination, folder))
            continue;
        if (::rmdir(Native(folder).constData()) != 0)
            continue;
        m_removedFolders.append(IncludeTrailingPathDelimiter(folder));
        const QString parent = QFileInfo(folder).absolutePath();
        // Climbs one level per removal: with root "/pics", removing "/pics/a/b" queues "/pics/a",
        // and removing that queues nothing, since its parent is the root. The parent's path is
        // shorter, so it sorts behind its remaining children.
        if (insideRoot(parent) && !isRoot(parent))
            pending.insert(parent);
    }
}
