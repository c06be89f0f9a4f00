// The search engine object, its unit globals and its bookkeeping operations.
#include "core/pyxfinder.h"

#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/storage.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Holds the engine's shared globals and the operations that empty, prune, count and query its
// lists. Images owns the records, while Groups, SizeIndex and FreeMemberSimilarities refer to them
// by bare pointer, so whatever frees a record must first drop what points to it. Clear is the one
// operation here that takes a mutex, and just for the failure lists, so the rest relies on its
// callers to keep scan and comparing threads away. The folder queries share one prefix test, and
// the cache check works on Settings and the disk without touching the engine.
std::unique_ptr<TPyxFinder> Finder;
std::atomic<bool> AbortScan{false};
QStringList CorruptFiles;
QStringList AccessDeniedFiles;
QStringList UnreadableNameFiles;
QStringList UnreadableFolders;
// Bare pointers into Images: once the preprocessing jobs have ended, the scan thread swaps this
// list out and hands each entry to RemoveImage, so no entry may outlive its image.
std::vector<TPyxImage*> UndecodableImages;
std::mutex FailureListLock;
std::mutex CacheLock;
std::unique_ptr<TStorage> SignatureCache;

namespace {

// A starting reservation, not a limit: the map still grows beyond 1000 distinct sizes.
constexpr std::size_t SizeIndexCapacity = 1000;

QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Whole folder names, case-sensitive: /Photos/ never contains /Photos2/x.jpg. A folder given
// without its trailing "/" still counts as lying in itself.
bool LiesInFolder(const QString& path, const QString& folder)
{
    // WithTrailingSlash would turn an empty folder into "/", which contains every absolute path.
    if (folder.isEmpty())
        return false;
    const QString f = WithTrailingSlash(folder);
    return path.startsWith(f) || WithTrailingSlash(path) == f;
}

} // namespace

TPyxFinder::TPyxFinder()
{
    SizeIndex.reserve(SizeIndexCapacity);
}

TPyxFinder::~TPyxFinder()
{
    // Groups and the size index refer to the images; let go of them before the images go.
    FreeMemberSimilarities.clear();
    Groups.clear();
    SizeIndex.clear();
    Images.clear();
    SourceImages.clear();
}

void TPyxFinder::Clear()
{
    Folders.clear();
    // The keys are addresses, so an entry left behind could match a later group and image
    // allocated in the same places.
    FreeMemberSimilarities.clear();
    Groups.clear();
    Images.clear();
    SearchImages.clear();
    SizeIndex.clear();
    SizeIndex.reserve(SizeIndexCapacity);
    LightroomFiles.clear();
    LightroomMode = false;
    std::scoped_lock lock(FailureListLock);
    CorruptFiles.clear();
    AccessDeniedFiles.clear();
    UnreadableNameFiles.clear();
    UnreadableFolders.clear();
}

void TPyxFinder::RemoveImage(TPyxImage* image)
{
    if (image == nullptr)
        return;
    // Must come before the erase below, which frees the image. The lookup needs the FileSize under
    // which the image was indexed. The size group itself stays in the index, with whatever members
    // remain.
    if (auto it = SizeIndex.find(image->FileSize); it != SizeIndex.end() && it->second)
        it->second->Remove(image);
    auto it = std::find_if(Images.begin(), Images.end(), [image](const auto& p) { return p.get() == image; });
    if (it == Images.end())
        return;
    // Later images move down one place, so a loop by index must not advance after a removal.
    Images.erase(it);
    ImageCount.fetch_sub(1);
}

void TPyxFinder::GetStats(std::int64_t& checkedSize, std::int64_t& checkedCount, std::int64_t& totalSize,
                          std::int64_t& totalCount) const
{
    checkedSize = checkedCount = totalSize = totalCount = 0;
    for (const auto& group : Groups) {
        // Counts memberships, not files: an image standing in two groups adds its size and count
        // twice.
        for (const TPyxImage* image : *group) {
            ++totalCount;
            totalSize += image->FileSize;
            if (image->CheckState != icsUnchecked) {
                ++checkedCount;
                checkedSize += image->FileSize;
            }
        }
    }
}

bool TPyxFinder::HasUserCheckedImages() const
{
    return std::any_of(Images.begin(), Images.end(),
                       [](const auto& image) { return image->CheckState == icsUserChecked; });
}

std::int32_t TPyxFinder::DuplicateFileCount() const
{
    std::int32_t count = 0;
    // Each group's first member counts too, so groups of 2 and 3 images give 5.
    for (const auto& group : Groups)
        count += group->Count();
    return count;
}

bool TPyxFinder::IsInFlaggedFolder(const QString& path, int bit) const
{
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined. The argument is
    // a bit position, not a mask: 1 tests FolderFlagDisableSelfScan.
    if (bit < 0 || bit > 31)
        return false;
    const std::uint32_t mask = 1u << bit;
    // One flagged entry is enough, so a flag on /Photos/ also covers /Photos/a/ when that has its
    // own entry without the flag.
    return std::any_of(Folders.begin(), Folders.end(), [&](const TFolderEntry& entry) {
        return (entry.Flags & mask) != 0 && LiesInFolder(path, entry.Path);
    });
}

std::int32_t TPyxFinder::FolderIndex(const QString& name) const
{
    const QString folder = name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
    for (std::size_t i = 0; i < Folders.size(); ++i) {
        // The first match in list order wins, not the deepest: with /Photos/ listed before
        // /Photos/a/, a file in the latter gets index 0.
        if (LiesInFolder(folder, Folders[i].Path))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TPyxFinder::AddLightroomFile(const QString& name)
{
    // Sorted without regard to case, but two names that differ only in case are two files on
    // this file system, so only an exact repeat is dropped.
    auto less = [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        // The case-sensitive tie-break gives a.jpg and A.jpg distinct places, so lower_bound lands
        // exactly on a repeat if there is one.
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    };
    auto it = std::lower_bound(LightroomFiles.begin(), LightroomFiles.end(), name, less);
    if (it != LightroomFiles.end() && *it == name)
        return;
    LightroomFiles.insert(it, name);
}

float TPyxFinder::MemberSimilarity(const TPyxGroup& group, const TPyxImage& image) const
{
    // A free member matched at 0.97 in one group and then 0.95 in another carries 0.95 itself; the
    // first group's 0.97 is found here.
    const auto it = FreeMemberSimilarities.find({&group, &image});
    return it != FreeMemberSimilarities.end() ? it->second : image.Similarity;
}

bool CheckCacheWritable(const QString& cacheName)
{
    const QString folder = Settings != nullptr ? Settings->CacheFolder : QString();
    const int precision = Settings != nullptr ? int(Settings->PrecisionLevel) : int(plNormal);
    const QString path = WithTrailingSlash(folder) + cacheName + QLatin1Char('_') +
                         QString::number(precision) + QStringLiteral(".idx");

    int error = 0;
    // Without Settings the folder is empty and ends here too, before anything is created on disk.
    if (folder.isEmpty() || !IsValidCacheName(cacheName)) {
        error = EINVAL;
    } else {
        const QByteArray native = QFile::encodeName(path);
        // Without O_TRUNC an existing index keeps its contents; a missing one is created empty and
        // stays behind.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
        } else {
            // Exclusive access: a cache another process has open is refused like a file it
            // cannot write.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                error = errno;
            ::close(fd);
        }
    }
    // Closing the descriptor released the lock, so success describes that moment and reserves
    // nothing.
    if (error == 0)
        return true;

    const QString crlf = QStringLiteral("\r\n");
    // The code is shown as at least two hex digits: EACCES, 13 on Linux, reads 0x0D.
    ErrorBox(QStringLiteral("Cannot create cache: \r\n") + path + crlf +
             QStringLiteral(
                 "Please go to Options and set a valid path and make sure that the user account used to "
                 "start KELDA has sufficient privileges to write in it.") +
             crlf +
             QStringLiteral(
                 "Note that a local Administrator account may not necessarily have sufficient privileges "
                 "to access a network location or a path on external drive created on another machine "
                 "or by other user.") +
             crlf +
             QStringLiteral(
                 "This means that running KELDA as Administrator does not imply that it will have access "
                 "to all locations.") +
             crlf + crlf + QStringLiteral("Error : 0x") +
             QStringLiteral("%1").arg(error, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral(" - ") +
             QString::fromLocal8Bit(std::strerror(error)));
    return false;
}
