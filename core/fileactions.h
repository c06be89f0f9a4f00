// The file work on the checked images: to the trash, deleted, moved or copied, on a worker
// thread of its own, with progress, Stop and a reason for every failure.
#pragma once

#include "core/types.h"
#include "platform/posixfiles.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct TFileActionOptions
{
    TPerformAction Action = paDeleteToRecycleBin;
    // Move and copy: the folder the files go to; it must exist.
    QString Destination;
    // Move and copy: each file goes to Destination followed by its own folder's absolute
    // path, so files from different folders never meet and the way back is plain.
    bool KeepFolderStructure = true;
    // Trash, delete and move: folders that this run leaves empty are removed afterwards.
    bool DeleteEmptyFolders = false;
    // Trash, delete and move take along the files beside an image that have its name
    // without extension and one of these extensions (each with its leading '.').
    QStringList SidecarExts;
    // The scan folders. Removing empty folders never removes one of them and never climbs
    // above them.
    QStringList RootFolders;
    // Files of the results that stay: never taken along as a sidecar.
    QStringList KeepFiles;
};

enum TFileOutcome : std::uint8_t
{
    foPending = 0, // not reached (Stop) or given back untouched
    foDone,
    foFailed,
};

// What the scan recorded of a file: it is acted on only while it still has them.
struct TScanFacts
{
    std::int64_t Size = 0;
    TFileTime LastWriteTime = 0; // ticks since 1601, as the scan reads them
};

// A file to act on, with what the scan recorded of it.
struct TScannedFile
{
    QString FullName;
    TScanFacts Facts;
};

struct TFileActionItem
{
    QString FullName;
    TFileOutcome Outcome = foPending;
    // Move and copy: where the file is now.
    QString NewName;
    QString Error;
    // What the scan recorded; none when the file was named without a record.
    std::optional<TScanFacts> Scanned;
};

// What a move or copy has to say besides its success or failure.
struct TMoveNotes
{
    // The file was handled, but not quite as asked: what happened and where it is now. It is
    // listed with the failures.
    QString Notice;
    // The destination refused some of the file's extended attributes.
    bool AttributesLost = false;
};

// Made and read by the UI thread. Run() works on its own thread after Start(); while it runs
// the UI thread may read the progress (Position, CurrentFile, MessagesFrom) and call Stop().
// Items() and RemovedFolders() may be read once Finished() is true. The files are the only
// input: nothing the worker holds refers to the engine's records.
class TFileAction
{
public:
    TFileAction(TFileActionOptions options, const QStringList& files);
    // The same for files of the results: each is left alone, and listed, when its size or
    // last-write time differs from what the scan recorded.
    TFileAction(TFileActionOptions options, const std::vector<TScannedFile>& files);
    // Stops the run and waits for it.
    ~TFileAction();

    TFileAction(const TFileAction&) = delete;
    TFileAction& operator=(const TFileAction&) = delete;

    // Why the options cannot be carried out (no destination, or not a folder); empty when
    // they can.
    static QString CheckOptions(const TFileActionOptions& options);

    void Start();
    // Does the whole run on the calling thread; Start() calls it on the worker.
    void Run();
    // The file in hand is finished or given back untouched; no further file is started.
    void Stop() { m_stop = true; }
    bool Stopped() const { return m_stop; }
    bool Finished() const { return m_finished; }
    void Wait();

    std::int32_t Position() const { return m_position; }
    std::int32_t Total() const { return static_cast<std::int32_t>(m_items.size()); }
    QString CurrentFile() const;
    // The failure lines from index from on.
    QStringList MessagesFrom(int from) const;
    std::int32_t MessageCount() const;

    const std::vector<TFileActionItem>& Items() const { return m_items; }
    const QStringList& RemovedFolders() const { return m_removedFolders; }
    std::int32_t DoneCount() const;
    std::int32_t FailedCount() const;
    // The files whose copy lacks extended attributes the destination did not take.
    std::int32_t AttributesLostCount() const { return m_attributesLost; }

    // Called on the worker after each file with its index; for tests that act mid-run.
    std::function<void(int)> AfterEachFile;

private:
    void HandleItem(TFileActionItem& item);
    bool HandleFile(const QString& source, const QString& targetFolder, const QString& targetName,
                    const std::optional<TScanFacts>& scanned, const std::atomic<bool>* stop, QString& newName,
                    QString& error, TMoveNotes& notes);
    void HandleSidecars(const TFileActionItem& item);
    void RemoveEmptyFolders();
    QString TargetFolder(const QString& source) const;
    int MakeTargetFolder(const QString& source, const QString& targetFolder) const;
    void AddMessage(const QString& text);
    void SetCurrent(const QString& text);

    TFileActionOptions m_options;
    std::vector<TFileActionItem> m_items;
    QStringList m_removedFolders;
    // Folders a file left in this run: the only candidates for removal.
    QStringList m_leftFolders;
    // The listed files and the kept ones: never taken along as a sidecar. Made at first use.
    QSet<QString> m_protectedFiles;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<std::int32_t> m_position{0};
    std::atomic<std::int32_t> m_attributesLost{0};
    mutable std::mutex m_lock; // guards m_current and m_messages
    QString m_current;
    QStringList m_messages;
    std::thread m_thread;
};

// The lower-level steps, for the action and the rename. Each returns an empty text on
// success, else the reason.

// Moves source into folder under name, or under the first free name "name (n).ext" when one
// is taken; never replaces a file. Across file systems the file is copied under a hidden
// temporary name ending in ".orvalis-part", flushed and checked (size and content), then given
// its name, and only then the source removed: only while its name still holds the file that
// was copied, unchanged (device, inode, size, modification and change time), and by way of a
// hidden name of ours (RemoveNameIfStill), so that a version saved over it meanwhile stays.
// Otherwise both stay and the move fails. The copy is removed again only while the original is
// still in its place; when the original is gone the copy stays and the move counts as done,
// with a notice. newName gets the name used.
QString MoveFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop = nullptr, TMoveNotes* notes = nullptr);
// Copies source into folder like MoveFileNoReplace, leaving the source; the copy keeps the
// file's times, permission bits, owner and group (where the process may give them; else
// without set-user-ID and set-group-ID) and extended attributes, and is checked against the
// source.
QString CopyFileNoReplace(const QString& source, const QString& folder, const QString& name, QString& newName,
                          const std::atomic<bool>* stop = nullptr, TMoveNotes* notes = nullptr);
// Called on the copying thread after each chunk of a copy with the temporary file's name and
// the bytes written so far; for tests that cut a copy off midway. Unset in the program.
extern std::function<void(const QString& partial, std::int64_t written)> CopyProgressHook;
// Called likewise after each chunk of the read-back that checks the copy, with the bytes read.
extern std::function<void(const QString& partial, std::int64_t checked)> CheckProgressHook;
// Called with the destination folder's descriptor to make a new name in it lasting, returning
// -1 with errno set on failure like fsync. Tests put a stand-in here to play a disk that fails
// it; the program leaves it as it is.
extern int (*FolderSyncCall)(int fd);
// Moves the file to the freedesktop trash of its own volume, never deleting it otherwise.
QString MoveFileToTrash(const QString& fileName);
// The n-th candidate of a free name: n 0 is the name itself, then "base (n).ext", the base cut
// so that the whole stays within a file name's 255 bytes.
QString NumberedName(const QString& name, int n);
// One file system: an atomic rename that refuses to replace an existing name (a hard link
// and unlink where the file system has no such rename). 0 on success, else errno; EEXIST
// when the name is taken.
int RenameNoReplace(const QString& from, const QString& to);
