// Loading image files at a requested size: format detection, the fast JPEG scaling, the
// camera-RAW modes, EXIF orientation and header-only size reads.
//
// Every function may be called from any thread at once; the libraries that are not
// re-entrant are serialised inside. Nothing here throws for a bad file: a file that is
// missing, truncated, damaged, of an unknown format or too large to decode safely gives a
// result with Ok false and an error text.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Decodes that would claim more pixels than this are refused as damaged or hostile files.
constexpr std::int64_t MaxImagePixels = 200'000'000;
// Files above this size are not read into memory.
constexpr std::int64_t MaxImageFileBytes = std::int64_t(1) << 30;

// What a camera-RAW load delivers. Files that are not camera RAW ignore the mode, except
// rlmIdentify, which reads only the header of any file.
enum TRawLoadMode : std::uint8_t
{
    rlmFullDecode = 0,      // demosaic the sensor data
    rlmIdentify = 1,        // sizes and whether an embedded thumbnail exists; no pixels
    rlmExifThumbnail = 2,   // the embedded thumbnail the camera stored
    rlmEmbeddedPreview = 3, // the largest embedded preview image
};

struct TImageLoadOptions
{
    // Requested size. The loaded image keeps the picture's proportions and covers this box
    // when the file is large enough (JPEG: the largest DCT reduction of 1/2, 1/4 or 1/8
    // that still does); 0 x 0 loads the full size. Never enlarged.
    int Width = 0;
    int Height = 0;
    // Load the EXIF thumbnail stored in a JPEG instead of the picture, when it has one.
    bool EmbeddedThumbnail = false;
    TRawLoadMode RawMode = rlmFullDecode;
    // Camera RAW at half the sensor size (a quicker demosaic, for previews).
    bool RawHalfSize = false;
    // Turn the image upright by the file's EXIF orientation. Off, the pixels come as stored
    // and Orientation below tells the caller how to turn them.
    bool ApplyOrientation = false;
    // A file name or an extension with its dot (".cur"). It names the format for the few
    // formats that have no reliable signature (TGA, WBMP, raw fax) and sends camera-RAW
    // extensions to the RAW decoder first; content signatures decide otherwise. LoadImage
    // takes it from the file name when empty.
    QString FormatHint;
};

struct TImageLoadResult
{
    bool Ok = false;
    QString Error;       // set when Ok is false
    QImage Image;        // QImage::Format_RGB888, alpha flattened on white; null for rlmIdentify
    QSize FullSize;      // the picture's size as the file stores it (not turned, not reduced)
    QSize LoadedSize;    // Image.size()
    int Orientation = 1; // EXIF orientation of the file, 1 to 8 (1 when it has none)
    bool OrientationApplied = false;
    bool HasExifThumbnail = false; // camera RAW: an embedded thumbnail exists
    bool IsThumbnail = false;      // Image is an embedded thumbnail or preview
    const char* Decoder = "";      // name of the decoder that answered, for logs and tests
};

// Reads the file whole and decodes it. The format is found from the content.
TImageLoadResult LoadImage(const QString& fileName, const TImageLoadOptions& options = {});
// The same from bytes in memory; options.FormatHint names the format where needed.
TImageLoadResult LoadImageFromMemory(std::span<const std::byte> data, const TImageLoadOptions& options = {});

// Pixel size from the file's header, without decoding pixels; nullopt when unreadable or
// not a known image. error (optional) receives the reason.
std::optional<QSize> ReadImageSize(const QString& fileName, QString* error = nullptr);
std::optional<QSize> ReadImageSizeFromMemory(std::span<const std::byte> data, const QString& formatHint = {},
                                             QString* error = nullptr);

// Wall-clock time one decode may take; past it the decoders that can be stopped (libvips,
// ImageMagick, LibRaw) give up and the file counts as damaged, so a file built to make a
// decoder loop cannot hold a worker for ever. 60 seconds unless set; applies to decodes
// that start after the call.
constexpr int DefaultDecodeTimeLimitMs = 60000;
void SetDecodeTimeLimit(int milliseconds);
int DecodeTimeLimit();

// Sets up the imaging libraries once per process (libvips, ImageMagick, DCMTK codecs) and
// their resource limits. Every load calls it; calling it early from main is optional.
// Other platform code that uses libvips calls it before its first libvips call.
void InitImaging();

// How much of a JPEG file an embedded-thumbnail load needs. A load from memory with
// EmbeddedThumbnail on can use the file's first Length bytes alone when State is
// thComplete: they run through the header of the first scan and hold the whole EXIF block
// whose thumbnail it decodes. thNeedMore: the headers run past the bytes given so far.
// thNone: not a JPEG, or its EXIF block (if any) holds no thumbnail, so the load would
// decode the picture and needs the whole file.
enum TThumbnailHeadState : std::uint8_t
{
    thNeedMore,
    thComplete,
    thNone
};
struct TThumbnailHead
{
    TThumbnailHeadState State = thNone;
    std::size_t Length = 0;
};
TThumbnailHead JpegThumbnailHead(std::span<const std::byte> head);

// Turns image upright by an EXIF orientation 1..8: 2 mirrored, 3 turned 180, 4 flipped, 5
// transposed, 6 turned 90 clockwise, 7 transversed, 8 turned 90 counter-clockwise. Other values
// leave the picture as it is.
QImage UprightImage(const QImage& image, int orientation);
