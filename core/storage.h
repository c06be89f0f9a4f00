// The signature cache: per image file and variant, the file's size and last-write time, the
// image's pixel size, the gradient hash and the visual signature, in an index file ".idx"
// and a data file ".dat" per cache name and precision level.
#pragma once

#include "core/gradienthash.h"
#include "core/types.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>

class TPyxImage;

// The cache files cannot be opened or created; the message is ready for an error box.
class TStorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One cache entry. A new entry is all zero; an entry whose data record could not be read
// keeps zero FileSize, FileTime and Hash, which counts as no valid entry.
class THashImage
{
public:
    std::int64_t DataOffset = 0;
    std::int64_t SignatureOffset = 0;
    std::int64_t FileSize = 0;
    TFileTime FileTime = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TGradientHash Hash;
};

// A cache name is a plain file name: not empty after trimming, no "/", no "..", no NUL.
bool IsValidCacheName(const QString& name);

// No lock of its own: every Find, Store and LoadSignature runs under the engine's CacheLock
// (scan thread or pool workers); construction, Flush and destruction run on the scan thread
// (or the command-line thread) while no job runs. Both files are held with an exclusive
// advisory lock for the object's whole life, so a second process cannot open them.
class TStorage
{
public:
    // Window mode (CommandLineMode false): name is a cache name, the files lie in
    // Settings.CacheFolder. Command-line mode: name is a file name F; the files lie in F's
    // folder (created when missing; a bare name lies in the current folder) and are named
    // after F without its extension. Files missing (either one) are both created anew.
    // Throws TStorageError when a file cannot be opened, created or locked, or the cache
    // name is not a plain file name (command line: F or its base name is empty or blank).
    explicit TStorage(const QString& name);
    // Closes both files; writes nothing.
    ~TStorage();

    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    // The entry of that key, or nullptr. Whether it is still valid for the file is the
    // caller's decision.
    THashImage* Find(const QString& fullName, std::int32_t thumbSize, int variant);
    // Writes the image's size, last-write time, pixel size, the variant's gradient hash and
    // signature: over the entry's old record when the key is known and its offset passed the
    // checks at open, else as a new record appended behind the last whole one. False when
    // nothing or only part was written (the image keeps its values in memory).
    bool Store(const TPyxImage& image, std::int32_t thumbSize, int variant);
    // Fills the image's signature of the variant from the cache. False, and the signature
    // left untouched or partly filled, for an unknown key, a missing signature object, a
    // signature of another size or a read failure.
    bool LoadSignature(TPyxImage& image, std::int32_t thumbSize, int variant);
    // Writes both headers, the entry count being the number of index records in the file.
    // A failure shows the error box "Error while saving cache file in folder: " + folder and
    // returns false.
    bool Flush();

    // Full file name + "_" + thumbnail size + the variant's suffix ("_90", "_180", "_270",
    // "_FH", "_FV", "_AC"; none for the normal variant or an unknown number).
    static QString EntryKey(const QString& fullName, std::int32_t thumbSize, int variant);
    // Both files of the named cache exist (at the current precision level). Throws
    // TStorageError like the constructor for a name that is not valid.
    static bool FilesExist(const QString& name);

    // After a file was renamed on disk: its entries (every thumbnail size and variant) are
    // found under the new full name from now on, also after the next open. The old keys are
    // written as missing, so no record is ever named by two keys. False when the index
    // could not be written.
    bool RenameKeys(const QString& oldFullName, const QString& newFullName);

    // Tests only: called before each write of a record to the data file, with the record's
    // offset, under the lock the store runs under; a kill test holds the process there.
    static inline std::function<void(std::int64_t offset)> RecordWriteHook;

    std::int32_t DataVersion = 4;
    std::int32_t IndexVersion = 4;
    QString IndexFileName;
    QString DataFileName;
    // Key to entry; where the index held a key twice, the record read last.
    std::unordered_map<QString, std::unique_ptr<THashImage>> Entries;

private:
    // The files' common start: folder, name and precision-level suffix.
    static QString BaseFileName(const QString& name);
    bool AppendIndexRecord(const QString& key, std::int64_t offset);
    void OpenExisting();
    void CreateNew();
    void Load();
    bool IsRecordOffset(std::int64_t offset) const;

    QFile m_dataStream;
    QFile m_indexStream;
    // Bytes of one data record: head and signature stream.
    std::int32_t m_recordSize = 0;
    // Where the next index record and the next data record go: behind the last intact one.
    std::int64_t m_indexEnd = 8;
    std::int64_t m_dataEnd = 4;
    // Index records in the file up to m_indexEnd, read or appended.
    std::int32_t m_indexRecordCount = 0;
};
