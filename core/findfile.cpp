// The file enumerator: breadth-first walk, extension masks, scan filter, one report per file.
#include "core/findfile.h"

#include "core/filehandle.h"
#include "core/filter.h"

#include <QDir>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <utility>
#include <vector>

TFindFile* FileFinder = nullptr;

namespace {

constexpr std::int64_t FileTimeUnixEpoch = 116444736000000000LL; // 1970-01-01 in FILETIME ticks

TFileTime ToFileTime(const struct statx_timestamp& t)
{
    return FileTimeUnixEpoch + std::int64_t(t.tv_sec) * 10000000 + std::int64_t(t.tv_nsec / 100);
}

using TFileId = std::pair<std::uint64_t, std::uint64_t>; // device, inode

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Folder tests compare case-sensitively on whole folder names: /Photos never holds /Photos2.
bool LiesIn(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return WithSlash(path).startsWith(WithSlash(folder));
}

// The canonical folder with a trailing "/", empty when it cannot be resolved.
QString FinalFolder(const QString& path)
{
    char buffer[PATH_MAX];
    const QByteArray native = QFile::encodeName(path);
    if (!::realpath(native.constData(), buffer))
        return {};
    return WithSlash(QFile::decodeName(buffer));
}

bool FolderId(const QString& folder, TFileId& id)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    return true;
}

} // namespace

// A folder's entries but "." and "..", in name order so a walk is repeatable, with the
// entry type the folder reports (DT_UNKNOWN where the file system gives none). A name
// whose bytes do not come back from its decoded text (not valid UTF-8) would lead every
// later use to another file or to none: it goes to Unreadable, as its raw bytes.
struct TFindFile::TListing
{
    struct TEntry
    {
        QString Name;
        unsigned char Type;
    };
    std::vector<TEntry> Entries;
    QList<QByteArray> Unreadable;
    int Error = 0; // the errno of a folder that could not be read, else 0
};

namespace {

// A folder opened for looking up its entries by name, so that each look-up does not walk
// the whole path again. O_PATH needs only the right to pass through the folder, as a look-up
// by full name does.
int OpenFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The search record of a regular file from its statx (links followed); the link bit from
// lstat only where the entry type does not already tell.
void FillSearchRec(int folderFd, const QString& name, const QByteArray& native, const struct statx& sx,
                   unsigned char entryType, TSearchRec& rec)
{
    rec.Name = name;
    rec.Attr = faArchive;
    if (name.startsWith(QLatin1Char('.')))
        rec.Attr |= faHidden;
    if (::faccessat(folderFd, native.constData(), W_OK, 0) != 0)
        rec.Attr |= faReadOnly;
    bool isLink = entryType == DT_LNK;
    if (entryType == DT_UNKNOWN) {
        struct stat lst;
        isLink =
            ::fstatat(folderFd, native.constData(), &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
    }
    if (isLink)
        rec.Attr |= faSymLink;
    rec.Size = std::int64_t(sx.stx_size);
    rec.LastWriteTime = ToFileTime(sx.stx_mtime);
    rec.LastAccessTime = ToFileTime(sx.stx_atime);
    rec.CreationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime) : 0;
}

constexpr unsigned StatxWanted = STATX_BASIC_STATS | STATX_BTIME;

QString LowerExt(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

void AddSortedUnique(QStringList& list, const QString& item)
{
    const auto at = std::lower_bound(list.begin(), list.end(), item);
    if (at == list.end() || *at != item)
        list.insert(at, item);
}

} // namespace

bool ReadSearchRec(const QString& folder, const QString& name, TSearchRec& rec)
{
    const TFileHandle handle(OpenFolder(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QByteArray native = QFile::encodeName(name);
    struct statx sx;
    if (handle.Fd() < 0 || ::statx(handle.Fd(), native.constData(), 0, StatxWanted, &sx) != 0)
        return false;
    if (!S_ISREG(sx.stx_mode))
        return false;
    FillSearchRec(handle.Fd(), name, native, sx, DT_UNKNOWN, rec);
    return true;
}

namespace {

// The length of the valid UTF-8 sequence at data[0], or 0: no overlong forms, no surrogates,
// nothing above U+10FFFF.
int Utf8SequenceLength(const unsigned char* data, qsizetype left)
{
    const unsigned char lead = data[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (left < length || data[1] < low || data[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (data[i] < 0x80 || data[i] > 0xBF)
            return 0;
    return length;
}

} // namespace

QString EscapedFileName(const QByteArray& raw)
{
    QString shown;
    const auto* data = reinterpret_cast<const unsigned char*>(raw.constData());
    for (qsizetype i = 0; i < raw.size();) {
        const int length = Utf8SequenceLength(data + i, raw.size() - i);
        if (length == 0) {
            shown += QLatin1String("\\x") +
                     QString::number(data[i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
            continue;
        }
        if (data[i] == '\\')
            shown += QLatin1String("\\\\");
        else
            shown += QString::fromUtf8(raw.constData() + i, length);
        i += length;
    }
    return shown;
}

TFindFile::TListing TFindFile::ReadListing(const QString& folder)
{
    TListing listing;
    if (ListingFaultHook) {
        listing.Error = ListingFaultHook(folder);
        if (listing.Error != 0)
            return listing;
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        listing.Error = errno;
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            // The end of the folder, or a read that failed part-way (a mount gone bad).
            listing.Error = errno;
            break;
        }
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QByteArray raw(n);
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            listing.Unreadable.append(raw);
            continue;
        }
        listing.Entries.push_back({std::move(name), entry->d_type});
    }
    ::closedir(dir);
    std::sort(listing.Entries.begin(), listing.Entries.end(),
              [](const TListing::TEntry& a, const TListing::TEntry& b) { return a.Name < b.Name; });
    return listing;
}

// State of one Execute: what has been walked and reported, so nothing comes twice.
struct TFindFile::TRun
{
    bool takeHidden = true;
    bool takeAll = false;
    QStringList masks; // lower case, sorted
    QStringList roots;
    QStringList finalRoots;
    std::set<TFileId> walkedFolders;
    std::set<TFileId> reportedFiles;
};

TFindFile::TFindFile(QObject* owner) : QObject(owner)
{
    // Linux counterparts of the folders a walk may be told to pass over as system folders.
    const QString home = WithSlash(QDir::homePath());
    m_profileFolder = home;
    QDir profiles(home);
    m_profilesFolder = profiles.cdUp() ? WithSlash(profiles.absolutePath()) : QString();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir appData(data);
    m_appDataFolder = !data.isEmpty() && appData.cdUp() ? WithSlash(appData.absolutePath()) : QString();
    m_windowsFolder = QStringLiteral("/usr/");
    m_programFilesFolder = QStringLiteral("/opt/");
    m_commonAppDataFolder = QStringLiteral("/var/lib/");
    m_desktopFolder = WithSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

TFindFile::~TFindFile() = default;

void TFindFile::NoteUnreadable(const QString& folder, int error)
{
    if (error != 0)
        AddSortedUnique(UnreadableFolders, folder + QStringLiteral(" (") +
                                               QString::fromLocal8Bit(std::strerror(error)) +
                                               QLatin1Char(')'));
}

bool TFindFile::IsSystemFolder(const QString& folder) const
{
    return (LiesIn(folder, m_profilesFolder) && !LiesIn(folder, m_profileFolder)) ||
           LiesIn(folder, m_appDataFolder) || LiesIn(folder, m_windowsFolder) ||
           LiesIn(folder, m_programFilesFolder) || LiesIn(folder, m_commonAppDataFolder);
}

void TFindFile::Execute()
{
    SkippedFolders.clear();
    ExcludedFolders.clear();
    SkippedFiles.clear();
    UnreadableFolders.clear();
    Files.clear();

    TRun run;
    run.takeHidden = (Attributes & AttrBit(ffHidden)) != 0;
    for (const QString& mask : Filters) {
        const QString m = mask.toLower();
        if (m == QLatin1String("*.*"))
            run.takeAll = true;
        AddSortedUnique(run.masks, m);
    }
    if (!Folders.isEmpty()) {
        for (const QString& f : Folders)
            run.roots.append(WithSlash(f));
    } else if (!Directory.isEmpty()) {
        run.roots.append(WithSlash(Directory));
    }
    for (const QString& root : run.roots)
        run.finalRoots.append(FinalFolder(root));

    for (const QString& root : run.roots) {
        TFileId id;
        if (FolderId(root, id) && !run.walkedFolders.insert(id).second)
            continue; // the same folder as an earlier root: walked once
        if (Recurse) {
            WalkRoot(run, root);
        } else {
            const TListing listing = ReadListing(root);
            NoteUnreadable(root, listing.Error);
            ListFolder(run, root, listing);
        }
    }
}

void TFindFile::WalkRoot(TRun& run, const QString& root)
{
    if (SkipSystemFolders && IsSystemFolder(root)) {
        AddSortedUnique(SkippedFolders, root);
        return;
    }
    QStringList queue{root};
    while (!queue.isEmpty()) {
        const QString folder = queue.first();
        const TListing listing = ReadListing(folder);
        NoteUnreadable(folder, listing.Error);
        QueueSubFolders(run, folder, listing, queue);
        ListFolder(run, folder, listing);
        queue.removeFirst();
        if (Abort)
            break;
    }
}

void TFindFile::QueueSubFolders(TRun& run, const QString& folder, const TListing& listing, QStringList& queue)
{
    const QString finalFolder = FinalFolder(folder);
    for (const QByteArray& raw : listing.Unreadable) {
        struct stat st;
        if (::stat((QFile::encodeName(folder) + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            AddSortedUnique(SkippedFiles, folder + EscapedFileName(raw) + QLatin1Char('/'));
    }
    const TFileHandle handle(OpenFolder(folder));
    for (const TListing::TEntry& entry : listing.Entries) {
        // Entries the folder reports as files, devices, FIFOs or sockets are no folders.
        if (entry.Type != DT_DIR && entry.Type != DT_LNK && entry.Type != DT_UNKNOWN)
            continue;
        const QString own = folder + entry.Name;
        const QByteArray native = QFile::encodeName(entry.Name);
        struct stat lst;
        if (handle.Fd() < 0 || ::fstatat(handle.Fd(), native.constData(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that vanished since the listing is no loss; one that cannot be looked
            // at is: this folder when it may be listed but not passed through, else the
            // entry itself (a mount gone bad).
            const int error = handle.Fd() < 0 ? 0 : errno;
            if (entry.Type == DT_DIR && error != 0 && error != ENOENT)
                NoteUnreadable(error == EACCES ? folder : own + QLatin1Char('/'), error);
            continue;
        }
        const bool isLink = S_ISLNK(lst.st_mode);
        struct stat st;
        if (isLink && ::fstatat(handle.Fd(), native.constData(), &st, 0) != 0) {
            // A dangling link or a loop of links leads nowhere; a link into a folder that
            // cannot be looked at leads to files the scan misses.
            if (errno == EACCES || errno == EIO || errno == ENOTCONN || errno == ESTALE)
                NoteUnreadable(own + QLatin1Char('/'), errno);
            continue;
        }
        if (!isLink)
            st = lst;
        if (!S_ISDIR(st.st_mode))
            continue;
        if (isLink) {
            // A link is followed only to a folder outside the walk's own territory; a loop or a
            // second way into a walked tree would report the same files twice.
            const QString target = FinalFolder(own);
            if (!target.isEmpty()) {
                if (LiesIn(own, target) || LiesIn(target, folder) || LiesIn(target, finalFolder))
                    continue;
                bool insideRoot = false;
                for (qsizetype i = 0; i < run.roots.size() && !insideRoot; ++i)
                    insideRoot = LiesIn(target, run.roots[i]) || LiesIn(target, run.finalRoots[i]);
                if (insideRoot)
                    continue;
            }
        }
        if (!run.walkedFolders.insert({std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}).second)
            continue; // reached before, through a link or a bind mount
        queue.append(own + QLatin1Char('/'));
    }
}

void TFindFile::ListFolder(TRun& run, const QString& folder, const TListing& listing)
{
    if (SkipSystemFolders && IsSystemFolder(folder)) {
        AddSortedUnique(SkippedFolders, folder);
        return;
    }
    if (OnNewPath)
        OnNewPath(this, folder, std::int32_t(Files.size()), Abort);
    if (Abort || run.masks.isEmpty())
        return;
    const bool onDesktop = run.takeAll && LiesIn(folder, m_desktopFolder);
    for (const QByteArray& raw : listing.Unreadable) {
        const QString shown = QFile::decodeName(raw);
        if (!run.takeHidden && raw.startsWith('.'))
            continue;
        if (!run.takeAll &&
            !std::binary_search(run.masks.begin(), run.masks.end(), QLatin1Char('*') + LowerExt(shown)))
            continue;
        struct stat st;
        if (::stat((QFile::encodeName(folder) + raw).constData(), &st) == 0 && S_ISREG(st.st_mode))
            AddSortedUnique(SkippedFiles, folder + EscapedFileName(raw));
    }
    const TFileHandle handle(OpenFolder(folder));
    if (handle.Fd() < 0)
        return;
    for (const TListing::TEntry& entry : listing.Entries) {
        const QString& name = entry.Name;
        if (entry.Type == DT_DIR)
            continue;
        if (!run.takeHidden && name.startsWith(QLatin1Char('.')))
            continue;
        if (!run.takeAll &&
            !std::binary_search(run.masks.begin(), run.masks.end(), QLatin1Char('*') + LowerExt(name)))
            continue;
        const QByteArray native = QFile::encodeName(name);
        struct statx sx;
        if (::statx(handle.Fd(), native.constData(), 0, StatxWanted, &sx) != 0) {
            // A folder that can be listed but not passed through hides every file in it.
            if (entry.Type != DT_LNK &&
                (errno == EACCES || errno == EIO || errno == ENOTCONN || errno == ESTALE))
                NoteUnreadable(folder, errno);
            continue;
        }
        // Only regular files: a FIFO, socket or device is never opened, so a scan cannot block.
        if (!S_ISREG(sx.stx_mode))
            continue;
        if (SkipEmptyFiles && sx.stx_size == 0)
            continue;
        if (onDesktop && name.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0)
            continue;
        const TFileId id{std::uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                         std::uint64_t(sx.stx_ino)};
        if (run.reportedFiles.count(id))
            continue; // one file is one record, however many names lead to it
        TSearchRec rec;
        FillSearchRec(handle.Fd(), name, native, sx, entry.Type, rec);
        if (Filter && Filter->Enabled) {
            bool matches = false;
            try {
                matches = Filter->Matches(folder, rec);
            } catch (const std::exception&) {
                // A bad word in the filter must not end the walk; the file is taken as unmatched.
            }
            const bool accepted =
                (Filter->FilterMode == 0 && !matches) || (Filter->FilterMode == 1 && matches);
            if (matches)
                for (const QString& f : Filter->Folders)
                    if (LiesIn(folder, f))
                        AddSortedUnique(ExcludedFolders, folder);
            if (!accepted)
                continue;
        }
        run.reportedFiles.insert(id);
        if (OnNewFileEvent)
            OnNewFileEvent(folder, rec);
        else
            Files.append(folder + name);
    }
}
