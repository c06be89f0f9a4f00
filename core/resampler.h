// Preprocessing work item: decodes one image file at thumbnail size and computes the
// signatures and gradient hashes of the image and its requested variants.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

class QImage;
class TPyxImage;

// Variant bits of TResampler.Variants: 1 shl variant number.
constexpr std::uint16_t VariantBit(int variant)
{
    return static_cast<std::uint16_t>(1u << variant);
}

// Cameras letterbox their embedded thumbnails in black: crops bitmap to the rows of its
// content (columns stay whole) when the content's first row lies below row 5 and its last
// row above row height - 5. False, bitmap unchanged, otherwise.
bool CropThumbnailBands(QImage& bitmap);

// Made on the dispatching thread (which reads the file), run once on a pool worker
// (Execute), freed by its job. The job writes only its own image, the engine's failure
// lists under FailureListLock and the signature cache under CacheLock.
class TResampler
{
public:
    // Reads the whole file into memory (with QuickLoad, of a JPEG with a thumbnail only its
    // head is kept); an unreadable file is logged and listed as access denied, and Image
    // becomes null. Never throws for an unreadable file.
    TResampler(TPyxImage* image, std::int32_t sigSize, std::uint16_t variants);

    // The job body: decodes the bytes read by the constructor and fills the image; does
    // nothing when Image is null. An image that does not decode, or gets no normal
    // signature however the job ends, is listed as corrupt and undecodable, without a size
    // or any signature. Never throws. The job that runs it owns the work item
    // and frees it afterwards on every path (e.g. a pool job holding a unique_ptr).
    void Execute();

    std::int32_t SigSize = 0;
    std::uint16_t Variants = 0;
    TPyxImage* Image = nullptr;

    // Tests only: asked on the worker as a job makes the thumbnail of a variant of image
    // (ivNormal: the resample of the decoded picture; any other: the variant's signature).
    // True makes that step fail as when the imaging library refuses it; what it throws
    // stands for an error raised there.
    static inline std::function<bool(const TPyxImage& image, int variant)> FaultHook;

private:
    // The file as read by the constructor (with QuickLoad, of a JPEG with a thumbnail only
    // its head); decoded from memory so each file is read from disk once.
    QByteArray m_fileBytes;
    // How the constructor read the file: whole, its head only, or too large to keep (the
    // job then reads it again).
    std::uint8_t m_readOutcome = 0;
};
