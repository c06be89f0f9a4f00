// The file enumerator: lists the image files of the scan folders, flat or breadth-first.
#pragma once

#include "core/pyximage.h"
#include "core/types.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TFilter;

// Attribute bits of a directory entry, with the values of the search mask.
constexpr std::uint32_t faReadOnly = 0x01; // the user cannot write the file
constexpr std::uint32_t faHidden = 0x02;   // the name begins with "."
constexpr std::uint32_t faSysFile = 0x04;  // never set on Linux
constexpr std::uint32_t faDirectory = 0x10;
constexpr std::uint32_t faArchive = 0x20;  // every regular file carries it
constexpr std::uint32_t faSymLink = 0x400; // the entry itself is a symbolic link

// One directory entry as the walk reports it; the image record is made from it. Size and
// times are those of the file the entry leads to (links followed); the times are FILETIMEs
// (0 where the file system keeps none).
struct TSearchRec : TImageSearchRec
{
    std::uint32_t Attr = 0;
};

// Fills rec for the entry name of folder (with its trailing "/"), following links. False when
// the entry cannot be looked at or is not a regular file. No file is opened.
bool ReadSearchRec(const QString& folder, const QString& name, TSearchRec& rec);

// A file name's bytes for showing: valid UTF-8 as its text, every other byte as "\xHH" and a
// backslash as "\\", so that the text names exactly one byte string.
QString EscapedFileName(const QByteArray& raw);

enum TAttrOption : std::uint8_t
{
    ffReadOnly = 0,
    ffHidden,
    ffSystem,
    ffVolumeID,
    ffDirectory,
    ffArchive,
};
// A set of TAttrOption: bit (1 << option).
using TAttrOptions = std::uint8_t;
constexpr TAttrOptions AttrBit(TAttrOption option)
{
    return TAttrOptions(1u << option);
}
constexpr TAttrOptions DefaultAttributes =
    AttrBit(ffReadOnly) | AttrBit(ffHidden) | AttrBit(ffSystem) | AttrBit(ffArchive);

class TFindFile;
using TNewPathEvent =
    std::function<void(TFindFile* sender, const QString& newPath, std::int32_t filesCount, bool& abort)>;
using TNewFileEvent = std::function<void(const QString& path, const TSearchRec& searchRec)>;
using TNotifyEvent = std::function<void(TFindFile* sender)>;

// Runs synchronously on the calling thread and raises its events there; it has no lock, so
// one run at a time, and nobody touches its lists or handlers while a run is under way.
//
// On Linux a file reached twice in one run (a link, a hard link, a bind mount) is reported
// once, a folder reached twice is walked once (no loop through a link back to an ancestor),
// and only regular files are reported: FIFOs, sockets and devices are never opened.
class TFindFile : public QObject
{
public:
    explicit TFindFile(QObject* owner = nullptr);
    ~TFindFile() override;

    void Execute();

    bool Abort = false; // set through OnNewPath's abort parameter; Execute never resets it
    TAttrOptions Attributes = DefaultAttributes;
    QString Directory; // the root walked when Folders is empty
    bool Recurse = false;
    QStringList Filters; // "*.ext" masks, compared ignoring case; "*.*" takes every file
    QStringList Files;   // accepted full names when no OnNewFileEvent handler is set
    TNotifyEvent BeforeExecute;
    TNotifyEvent AfterExecute;
    TNewPathEvent OnNewPath;
    QStringList Folders; // the roots, each with a trailing "/"
    TNewFileEvent OnNewFileEvent;

    QStringList SkippedFolders;  // sorted, no duplicates
    QStringList ExcludedFolders; // sorted, no duplicates
    // Entries the walk would take but cannot name (bytes that are not UTF-8): each is shown
    // as EscapedFileName gives it, so two names that differ only in their bad bytes stay two;
    // sub-folders with a trailing "/"; sorted, no duplicates.
    QStringList SkippedFiles;
    // Folders the walk could not read, each with a trailing "/" and the reason in brackets,
    // as "/media/disk/ (Input/output error)"; sorted, no duplicates. What lies below them is
    // missing from the run.
    QStringList UnreadableFolders;
    bool SkipSystemFolders = false;
    TFilter* Filter = nullptr; // not owned
    bool SkipEmptyFiles = false;

    bool IsSystemFolder(const QString& folder) const;

    // Tests only: called before a folder is opened for listing; an errno other than 0 makes
    // the opening fail with it, as a folder the user may not read does even for root.
    static inline std::function<int(const QString& folder)> ListingFaultHook;

private:
    void NoteUnreadable(const QString& folder, int error);
    struct TRun;
    struct TListing;
    static TListing ReadListing(const QString& folder);
    void WalkRoot(TRun& run, const QString& root);
    // Both take the folder's entries as read once for the two of them.
    void ListFolder(TRun& run, const QString& folder, const TListing& listing);
    void QueueSubFolders(TRun& run, const QString& folder, const TListing& listing, QStringList& queue);

    QString m_profileFolder;
    QString m_profilesFolder;
    QString m_appDataFolder;
    QString m_windowsFolder;
    QString m_programFilesFolder;
    QString m_commonAppDataFolder;
    QString m_desktopFolder;
};

// The enumerator of the main window (owned there); the scan thread runs it during a scan.
extern TFindFile* FileFinder;
