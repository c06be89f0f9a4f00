// Image record of one file taking part in a scan, and the group of images found alike.
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/gradienthash.h"
#include "core/signature.h"
#include "core/types.h"

class TByteArrayPool;
class TPyxGroup;

// Signature slots: one per variant, the auto-cropped variant in slot 6.
constexpr int SignatureSlotCount = 7;
// Gradient-hash slots, indexed by variant number; 6 and 7 name no variant and stay zero.
constexpr int GradientHashSlotCount = 9;

// Signature slot of a variant (ivAutoCrop -> 6), -1 for a number that names none.
constexpr int SignatureSlotOf(int variant)
{
    return variant >= ivNormal && variant <= ivFlipVertical ? variant : variant == ivAutoCrop ? 6 : -1;
}

// What the folder walk knows of one file; the record is made from it with no file-system
// call.
struct TImageSearchRec
{
    QString Name;
    std::int64_t Size = 0;
    TFileTime LastWriteTime = 0;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
};

// One image file. Made and owned by the list it was made for (the engine's image list or
// the command-line source list). During preprocessing only the image's own job writes its
// signatures, hashes, size and folder fields; Group and Similarity change only under the
// engine's group lock, and Group is read without it by the comparers, hence atomic.
class TPyxImage
{
public:
    // A file named in a list: a size <= 0 or a time of 0 is taken from the file when it
    // exists, else stays 0.
    TPyxImage(const QString& fullName, std::int64_t size, TFileTime time);
    // A file met by the folder walk; folder may or may not end with "/".
    TPyxImage(const QString& folder, const TImageSearchRec& rec);

    TPyxImage(const TPyxImage&) = delete;
    TPyxImage& operator=(const TPyxImage&) = delete;

    QString FullName() const { return Path + FileName; }
    // After a rename: name, folder, extension and lengths only.
    void SetFullName(const QString& fullName);

    // Hashes of content chunk k are in the chunk-hash lists (true also for an empty file);
    // false when the chunk does not exist or the file cannot be read. Scan thread only.
    bool EnsureChunkHash(TByteArrayPool& pool, std::int32_t k);
    // The two files have identical content as far as the chunk hashes tell. Scan thread only.
    bool SameContent(TPyxImage& other, TByteArrayPool& pool);

    std::int64_t FileSize = 0;
    TFileTime LastWriteTime = 0;
    TFileTime CreationTime = 0;
    TFileTime LastAccessTime = 0;
    std::int16_t NameLength = 0;
    std::int16_t PathLength = 0;
    std::uint8_t CheckState = 0;
    float Similarity = 0.0f;
    std::atomic<TPyxGroup*> Group{nullptr};
    bool IsRaw = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint32_t> MurmurHashes;
    std::vector<std::uint32_t> CrcHashes;
    std::array<std::unique_ptr<TSignature>, SignatureSlotCount> Signatures;
    std::int32_t FolderIndex = 0;
    QString FileName;
    QString Ext;
    QString Path;
    QString ExifValue;
    // Compare method 3: the image's time as a clock reading in no zone (the form of
    // TFileTimeHelper::FromClockReading); 0 for none. With ClockFromCamera it is the
    // DateTimeOriginal as written, otherwise what the local clock read at LastWriteTime.
    // LastWriteTime stays the file's own time.
    TFileTime ClockTime = 0;
    bool ClockFromCamera = false;
    bool IsSample = false;
    bool ExcludedByRules = false;
    bool InExcludedFolder = false;
    std::array<TGradientHash, GradientHashSlotCount> GradientHashes{};

private:
    void SetNameParts(const QString& fileName, const QString& path);
};

// Images found alike, in the order they joined. Refers to its images, never owns them.
class TPyxGroup
{
public:
    void Add(TPyxImage* image) { m_images.push_back(image); }
    // Removes the first occurrence; false when image is not a member.
    bool Remove(TPyxImage* image);
    std::int32_t Count() const { return static_cast<std::int32_t>(m_images.size()); }
    TPyxImage* Item(std::int32_t index) const { return m_images[static_cast<std::size_t>(index)]; }
    TPyxImage* operator[](std::int32_t index) const { return Item(index); }
    // Stable sort; less(a, b) is true when a goes before b.
    void Sort(const std::function<bool(const TPyxImage*, const TPyxImage*)>& less);
    std::vector<TPyxImage*>::const_iterator begin() const { return m_images.begin(); }
    std::vector<TPyxImage*>::const_iterator end() const { return m_images.end(); }

    std::int32_t ID = 0;

private:
    std::vector<TPyxImage*> m_images;
};

// Lower-case camera-RAW extensions with their dot, in the order of the RAW file masks.
const std::vector<QString>& RawExtensions();
// Exact, case-sensitive membership.
bool IsRawExtension(const QString& ext);
