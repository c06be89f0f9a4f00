// The file enumerator: breadth-first walk, extension masks, scan filter, one report per file.
#include "core/findfile.h"

#include "core/filter.h"

#include <QDir>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <set>
#include <utility>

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

// The names of a folder's entries but "." and "..", in name order so a walk is repeatable.
// A name whose bytes do not come back from its decoded text (not valid UTF-8) would lead
// every later use to another file or to none: it goes to unreadable, as its raw bytes.
QStringList ReadNames(const QString& folder, QList<QByteArray>* unreadable = nullptr)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QByteArray raw(n);
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            if (unreadable)
                unreadable->append(raw);
            continue;
        }
        names.append(std::move(name));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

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
    struct statx sx;
    const QByteArray native = QFile::encodeName(WithSlash(folder) + name);
    if (::statx(AT_FDCWD, native.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    if (!S_ISREG(sx.stx_mode))
        return false;
    rec.Name = name;
    rec.Attr = faArchive;
    if (name.startsWith(QLatin1Char('.')))
        rec.Attr |= faHidden;
    if (::access(native.constData(), W_OK) != 0)
        rec.Attr |= faReadOnly;
    struct stat lst;
    if (::lstat(native.constData(), &lst) == 0 && S_ISLNK(lst.st_mode))
        rec.Attr |= faSymLink;
    rec.Size = std::int64_t(sx.stx_size);
    rec.LastWriteTime = ToFileTime(sx.stx_mtime);
    rec.LastAccessTime = ToFileTime(sx.stx_atime);
    rec.CreationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime) : 0;
    return true;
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
        if (Recurse)
            WalkRoot(run, root);
        else
            ListFolder(run, root);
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
        QueueSubFolders(run, folder, queue);
        ListFolder(run, folder);
        queue.removeFirst();
        if (Abort)
            break;
    }
}

void TFindFile::QueueSubFolders(TRun& run, const QString& folder, QStringList& queue)
{
    const QString finalFolder = FinalFolder(folder);
    QList<QByteArray> unreadable;
    const QStringList names = ReadNames(folder, &unreadable);
    for (const QByteArray& raw : unreadable) {
        struct stat st;
        if (::stat((QFile::encodeName(folder) + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            AddSortedUnique(SkippedFiles, folder + QFile::decodeName(raw) + QLatin1Char('/'));
    }
    for (const QString& name : names) {
        const QString own = folder + name;
        const QByteArray native = QFile::encodeName(own);
        struct stat lst;
        if (::lstat(native.constData(), &lst) != 0)
            continue;
        const bool isLink = S_ISLNK(lst.st_mode);
        struct stat st;
        if (isLink ? ::stat(native.constData(), &st) != 0 : false)
            continue; // a dangling link leads nowhere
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

void TFindFile::ListFolder(TRun& run, const QString& folder)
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
    QList<QByteArray> unreadable;
    const QStringList names = ReadNames(folder, &unreadable);
    for (const QByteArray& raw : unreadable) {
        const QString shown = QFile::decodeName(raw);
        if (!run.takeHidden && raw.startsWith('.'))
            continue;
        if (!run.takeAll &&
            !std::binary_search(run.masks.begin(), run.masks.end(), QLatin1Char('*') + LowerExt(shown)))
            continue;
        struct stat st;
        if (::stat((QFile::encodeName(folder) + raw).constData(), &st) == 0 && S_ISREG(st.st_mode))
            AddSortedUnique(SkippedFiles, folder + shown);
    }
    for (const QString& name : names) {
        if (!run.takeHidden && name.startsWith(QLatin1Char('.')))
            continue;
        if (!run.takeAll &&
            !std::binary_search(run.masks.begin(), run.masks.end(), QLatin1Char('*') + LowerExt(name)))
            continue;
        const QByteArray native = QFile::encodeName(folder + name);
        struct stat st;
        // Only regular files: a FIFO, socket or device is never opened, so a scan cannot block.
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (SkipEmptyFiles && st.st_size == 0)
            continue;
        if (onDesktop && name.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0)
            continue;
        const TFileId id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
        if (run.reportedFiles.count(id))
            continue; // one file is one record, however many names lead to it
        TSearchRec rec;
        if (!ReadSearchRec(folder, name, rec))
            continue;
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
