// The search engine: what a scan works on and produces, its progress fields and its locks.
#pragma once

#include "core/types.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class TPyxImage;
class TPyxGroup;
class TStorage;

// Owning lists of the engine. A group only refers to its images; the image list owns them.
using TPyxImageList = std::vector<std::unique_ptr<TPyxImage>>;
using TPyxGroupList = std::vector<std::unique_ptr<TPyxGroup>>;

// Flag bits of a scan-folder entry.
constexpr std::uint32_t FolderFlagExcludeFromAutoCheck = 1u << 0;
constexpr std::uint32_t FolderFlagDisableSelfScan = 1u << 1;

// One entry of the scan-folder list. Path always ends with "/".
struct TFolderEntry
{
    QString Path;
    std::uint32_t Flags = 0;
};

// Sort kinds of SortGroups, one per results-grid column.
enum TSortKind : std::int32_t
{
    skFileName = 1,
    skFolder = 2,
    skPixelArea = 3,
    skFileSize = 4,
    skDate = 5,
    skSimilarity = 6,
    skGroupNumber = 7,
};

// One instance, Finder. The UI thread owns it and edits the folder, sample and Lightroom lists
// while no scan runs. During a scan the scan thread (and, through AddMatch, the comparing jobs)
// changes Images and Groups; the UI thread reads only the atomic progress fields until the
// completion handler runs. Group building is guarded by GroupLock, nothing else is.
class TPyxFinder
{
public:
    TPyxFinder();
    ~TPyxFinder();
    TPyxFinder(const TPyxFinder&) = delete;
    TPyxFinder& operator=(const TPyxFinder&) = delete;

    QString SourceListFile;
    QString TargetListFile;
    QString OutputFile;
    std::mutex GroupLock;
    std::atomic<std::int32_t> Phase{spNotStarted};
    std::atomic<std::int32_t> Progress{0};
    TPyxGroupList Groups;
    TPyxImageList Images;
    std::vector<TFolderEntry> Folders;
    bool SortDescending = false;
    std::atomic<std::int32_t> ImageCount{0};
    QStringList SearchImages;
    // Sorted without regard to case, no two entries equal without regard to case; change it
    // through AddLightroomFile so that stays true.
    QStringList LightroomFiles;
    bool ImageSearchMode = false;
    bool LightroomMode = false;
    // Images of one file size, keyed by that size; owns its groups.
    std::unordered_map<std::int64_t, std::unique_ptr<TPyxGroup>> SizeIndex;
    // The command-line sources; lives until the run ends.
    TPyxImageList SourceImages;
    // A member added to a group without being bound to it (a command-line target) can stand in
    // several groups, so its own Similarity holds only its last match: the similarity of each
    // such membership is kept here. Written under GroupLock.
    std::map<std::pair<const TPyxGroup*, const TPyxImage*>, float> FreeMemberSimilarities;

    void Clear();
    // Only before comparing: the image must stand in no entry of Groups.
    void RemoveImage(TPyxImage* image);
    // Records that b resembles a; thread-safe (takes GroupLock).
    void AddMatch(float similarity, TPyxImage* a, TPyxImage* b, bool keepBFree);
    void GetStats(std::int64_t& checkedSize, std::int64_t& checkedCount, std::int64_t& totalSize,
                  std::int64_t& totalCount) const;
    bool HasUserCheckedImages() const;
    std::int32_t DuplicateFileCount() const;
    bool IsInFlaggedFolder(const QString& path, int bit) const;
    std::int32_t FolderIndex(const QString& name) const;
    void SortGroups(std::int32_t kind, bool descending);
    // Inserts name at its sorted place unless an entry equal without regard to case exists.
    void AddLightroomFile(const QString& name);

    // The similarity with which image entered group (its own Similarity unless it joined
    // without being bound). Not while comparing jobs run.
    float MemberSimilarity(const TPyxGroup& group, const TPyxImage& image) const;

    // The headless search of a run with parameters; runs on the start-up thread. Everything it
    // meets goes to the log; the findings file is written only when the run gets that far.
    void RunCommandLine(const QString& cacheFile);
    // Makes a record for every usable line of names (dropping the others from names), adds it
    // to images and gives it its signatures and hashes from SignatureCache or a preprocessing
    // job. Records whose decoding failed are gone from images when it returns.
    void PreprocessList(QStringList& names, TPyxImageList& images);
};

// The engine, created by the main window or the command-line start.
extern std::unique_ptr<TPyxFinder> Finder;
// Set only by the main window's Stop (and closing during a scan); cleared when the scan has ended.
extern std::atomic<bool> AbortScan;
// Guarded by FailureListLock.
extern QStringList CorruptFiles;
extern QStringList AccessDeniedFiles;
// Files and folders the walk passed over because their names are not valid UTF-8, as
// EscapedFileName shows them.
extern QStringList UnreadableNameFiles;
// Folders the walk could not read, with the reason, as TFindFile::UnreadableFolders gives them.
extern QStringList UnreadableFolders;
extern std::vector<TPyxImage*> UndecodableImages;
extern std::mutex FailureListLock;
// Guards every lookup, load and store in the open signature cache.
extern std::mutex CacheLock;
// The open signature cache of a scan or a command-line run; null when none is used.
extern std::unique_ptr<TStorage> SignatureCache;

// Whether the index file of the named cache (in the cache folder, at the current precision level)
// can be opened for writing or created. Shows the error box and answers false when it cannot.
// UI thread, at the start of a scan with a cache.
bool CheckCacheWritable(const QString& cacheName);
