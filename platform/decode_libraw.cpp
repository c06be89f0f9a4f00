// Camera RAW through LibRaw: identify, the embedded thumbnail or preview, or a full
// demosaic. One LibRaw object per call, so parallel decodes share nothing.
#include "platform/decoder.h"

#include <libraw/libraw.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// Turns a camera RAW held in memory into an 8-bit RGB image, or just its size, orientation and
// thumbnail flag. Decode opens the bytes in a TRawDecoder, checks the claimed sizes, copies what
// the result must report, and only then branches on the requested mode. Thumbnails come straight
// from the file's bytes, from the JPEG decoder or from a LibRaw bitmap; a full decode must unpack,
// process and make the image in that order. The opened object keeps reading from the caller's
// buffer, so the buffer has to outlive it.
constexpr std::array<const char*, 40> Suffixes = {
    ".crw", ".cr2", ".nef", ".raw", ".pef", ".raf", ".x3f", ".bay", ".orf", ".srf",
    ".mrw", ".dcr", ".sr2", ".dng", ".erf", ".mef", ".arw", ".rw2", ".kdc", ".srw",
    ".3fr", ".k25", ".cam", ".nrw", ".mos", ".dc2", ".rw1", ".rwl", ".ari", ".iiq",
    ".cr3", ".fff", ".cap", ".eip", ".dcs", ".drf", ".ptx", ".pxn", ".mdc", ".obm"};

// LibRaw refuses allocations above this while unpacking.
constexpr unsigned RawMemoryLimitMb = 1024;

struct TImageFree
{
    // LibRaw allocates these images itself, so they must go back through its own release function,
    // not delete. unique_ptr skips this call for a null pointer.
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using TProcessedPtr = std::unique_ptr<libraw_processed_image_t, TImageFree>;

QString RawError(int code)
{
    return QString::fromUtf8(libraw_strerror(code));
}

// LibRaw's flip code as an EXIF orientation.
int OrientationOf(int flip)
{
    switch (flip) {
    case 3:
        return 3;
    // The one turn the two schemes number differently: a quarter turn counterclockwise is 5 in
    // LibRaw and 8 in EXIF. Codes not listed count as upright.
    case 5:
        return 8;
    case 6:
        return 6;
    default:
        return 1;
    }
}

// LibRaw 0.20 reads a planar thumbnail (one plane per colour) of n colours as n times its
// byte count into n planes, so every planar RGB thumbnail overruns the heap. Such a thumbnail
// is read here instead; what LibRaw knows of it after opening is all that is needed.
class TRawDecoder : public LibRaw
{
public:
    TRawDecoder() : LibRaw(LIBRAW_OPTIONS_NONE) {}

    // Valid only after a successful open, which selects the thumbnail writer compared here. From
    // 0.21 on the answer is false, so those thumbnails take the ordinary unpack_thumb path.
    bool HasPlanarThumbnail() const
    {
#if LIBRAW_VERSION < LIBRAW_MAKE_VERSION(0, 21, 0)
        return write_thumb == &TRawDecoder::layer_thumb;
#else
        return false;
#endif
    }
    int PlanarThumbnailColors() const
    {
        // Bits 5 to 7 hold the colour count and the bits from 8 up the plane order. For 0x160,
        // shifting by 5 gives 11, masked to 3 colours, and shifting by 8 gives 1, so green comes
        // first.
        return int(libraw_internal_data.unpacker_data.thumb_misc >> 5 & 7);
    }
    // Green, red, blue planes instead of red, green, blue.
    bool PlanarThumbnailIsGrb() const
    {
        return (libraw_internal_data.unpacker_data.thumb_misc >> 8) != 0;
    }
    std::int64_t ThumbnailOffset() const
    {
        return libraw_internal_data.internal_data.toffset;
    }
};

// Returns null on failure, with LibRaw's reason in code. A null request means only the header is
// wanted and leaves half_size at its default.
std::unique_ptr<TRawDecoder> Open(TBytes file, const TDecodeRequest* request, int* code)
{
    auto raw = std::make_unique<TRawDecoder>();
    libraw_output_params_t& params = raw->imgdata.params;
    params.max_raw_memory_mb = RawMemoryLimitMb;
    params.user_flip = 0; // pixels as stored; the loader turns them on request
    params.use_camera_wb = 1;
    params.output_bps = 8;
    if (request)
        params.half_size = request->RawHalfSize ? 1 : 0;
    // LibRaw only reads from the buffer.
    *code = raw->open_buffer(const_cast<std::byte*>(file.data()), file.size());
    if (*code != LIBRAW_SUCCESS)
        return nullptr;
    return raw;
}

bool HasThumbnail(const LibRaw& raw)
{
    // The thumbnail's format is known only once it is unpacked; its length is known at open.
    return raw.imgdata.thumbnail.tlength > 0;
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    int code = 0;
    // An empty file never reaches LibRaw; code then stays 0, which is why the message below tests
    // for emptiness first.
    const auto raw = file.empty() ? nullptr : Open(file, nullptr, &code);
    if (!raw) {
        if (error)
            *error = file.empty() ? QStringLiteral("the file is empty") : RawError(code);
        return std::nullopt;
    }
    return QSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
}

// Copies an 8-bit RGB or grey bitmap that LibRaw made.
QImage FromProcessed(const libraw_processed_image_t& image, QString* error)
{
    if (image.type != LIBRAW_IMAGE_BITMAP || image.bits != 8 || (image.colors != 3 && image.colors != 1)) {
        *error = QStringLiteral("unsupported bitmap layout from the RAW decoder");
        return {};
    }
    const std::size_t rowBytes = std::size_t(image.width) * image.colors;
    // LibRaw's rows are packed, so this bounds every read below: 160 x 120 in RGB has rows of 480
    // bytes and needs 57600.
    if (std::size_t(image.data_size) < rowBytes * image.height) {
        *error = QStringLiteral("the RAW decoder returned too few pixels");
        return {};
    }
    QImage out = NewRgbImage(image.width, image.height, error);
    if (out.isNull())
        return out;
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* src = image.data + rowBytes * std::size_t(y);
        // The destination is addressed row by row because QImage may pad its lines, while the
        // source does not.
        uchar* dst = out.scanLine(y);
        if (image.colors == 3) {
            std::memcpy(dst, src, rowBytes);
        } else {
            for (int x = 0; x < image.width; ++x)
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        }
    }
    return out;
}

// Call only when HasPlanarThumbnail is true. Each plane holds one byte per pixel.
QImage ReadPlanarThumbnail(TBytes file, const TRawDecoder& raw, QString* error)
{
    const int width = raw.imgdata.thumbnail.twidth;
    const int height = raw.imgdata.thumbnail.theight;
    const int colors = raw.PlanarThumbnailColors();
    if (width <= 0 || height <= 0 || (colors != 1 && colors != 3)) {
        *error = QStringLiteral("the embedded thumbnail has an unsupported layout");
        return {};
    }
    if (!CheckClaimedSize(width, height, error))
        return {};
    const std::size_t plane = std::size_t(width) * std::size_t(height);
    const std::int64_t offset = raw.ThumbnailOffset();
    // The offset is compared with the file size before the subtraction, which would otherwise wrap
    // around. With 50000 bytes and offset 20000, 30000 remain, too few for a 160 x 120 RGB
    // thumbnail of 57600.
    if (offset < 0 || std::uint64_t(offset) > file.size() ||
        file.size() - std::size_t(offset) < plane * colors) {
        *error = QStringLiteral("the embedded thumbnail lies beyond the end of the file");
        return {};
    }
    QImage out = NewRgbImage(width, height, error);
    if (out.isNull())
        return out;
    const auto* planes = reinterpret_cast<const unsigned char*>(file.data()) + offset;
    // Only the first two planes trade places in GRB order; blue is third either way. With one
    // colour all three pointers share the plane, which yields grey.
    const unsigned char* red = colors == 1 ? planes : planes + (raw.PlanarThumbnailIsGrb() ? plane : 0);
    const unsigned char* green = colors == 1 ? planes : planes + (raw.PlanarThumbnailIsGrb() ? 0 : plane);
    const unsigned char* blue = colors == 1 ? planes : planes + 2 * plane;
    for (int y = 0; y < height; ++y) {
        uchar* dst = out.scanLine(y);
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = red[row + x];
            dst[3 * x + 1] = green[row + x];
            dst[3 * x + 2] = blue[row + x];
        }
    }
    return out;
}

TDecodeResult DecodeThumbnail(TBytes file, TRawDecoder& raw, const TDecodeRequest& request)
{
    if (!HasThumbnail(raw))
        return DecodeFailure("the file holds no embedded thumbnail");
    // Must be tested before unpack_thumb, the call that overruns on such a thumbnail.
    if (raw.HasPlanarThumbnail()) {
        TDecodeResult result;
        QString error;
        result.Image = ReadPlanarThumbnail(file, raw, &error);
        if (result.Image.isNull())
            return DecodeFailure(error);
        ShrinkToCover(result.Image, request.Width, request.Height);
        result.Ok = true;
        return result;
    }
    int code = raw.unpack_thumb();
    if (code != LIBRAW_SUCCESS)
        return DecodeFailure(RawError(code));
    const TProcessedPtr thumb(raw.dcraw_make_mem_thumb(&code));
    if (!thumb)
        return DecodeFailure(RawError(code));
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        TDecodeRequest jpeg = request;
        // Asks for the embedded JPEG itself, not for a smaller thumbnail inside its own EXIF data.
        jpeg.EmbeddedThumbnail = false;
        return DecodeJpegBytes(TBytes(reinterpret_cast<const std::byte*>(thumb->data), thumb->data_size),
                               jpeg);
    }
    TDecodeResult result;
    QString error;
    result.Image = FromProcessed(*thumb, &error);
    if (result.Image.isNull())
        return DecodeFailure(error);
    ShrinkToCover(result.Image, request.Width, request.Height);
    result.Ok = true;
    return result;
}

// Called between the stages of unpacking and processing; non-zero cancels the decode.
int StopWhenLate(void* deadline, enum LibRaw_progress, int, int)
{
    return static_cast<const TDecodeDeadline*>(deadline)->Passed() ? 1 : 0;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    int code = 0;
    const auto raw = Open(file, &request, &code);
    if (!raw) {
        TDecodeResult failure = DecodeFailure(RawError(code));
        // Lets the caller tell a file LibRaw does not recognise from one it recognises but cannot
        // read.
        failure.NotThisFormat = code == LIBRAW_FILE_UNSUPPORTED;
        return failure;
    }
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    QString error;
    // The raw frame can be larger than the visible picture, so both are checked before unpacking
    // allocates anything.
    if (!CheckClaimedSize(sizes.raw_width, sizes.raw_height, &error) ||
        !CheckClaimedSize(sizes.width, sizes.height, &error))
        return DecodeFailure(error);
    // sizes refers to the decoder's live state, which processing may rewrite, so size and turn are
    // copied now. With half_size a 6000 x 4000 picture decodes to about 3000 x 2000 but still
    // reports 6000 x 4000.
    const QSize fullSize(sizes.width, sizes.height);
    const int orientation = OrientationOf(sizes.flip);
    const bool hasThumbnail = HasThumbnail(*raw);

    TDecodeResult result;
    if (request.RawMode == rlmIdentify) {
        result.Ok = true;
    } else if (request.RawMode == rlmExifThumbnail || request.RawMode == rlmEmbeddedPreview) {
        result = DecodeThumbnail(file, *raw, request);
        result.IsThumbnail = result.Ok;
        // An embedded JPEG's own EXIF orientation is not the camera's.
    } else {
        const TDecodeDeadline deadline;
        raw->set_progress_handler(StopWhenLate, const_cast<TDecodeDeadline*>(&deadline));
        code = raw->unpack();
        if (code == LIBRAW_SUCCESS && !deadline.Passed())
            code = raw->dcraw_process();
        // Tested before code, because a cancelled stage returns an error of its own that would
        // hide the timeout.
        if (deadline.Passed())
            return DecodeTimedOut();
        if (code != LIBRAW_SUCCESS)
            return DecodeFailure(RawError(code));
        const TProcessedPtr image(raw->dcraw_make_mem_image(&code));
        if (!image)
            return DecodeFailure(RawError(code));
        result.Image = FromProcessed(*image, &error);
        if (result.Image.isNull())
            return DecodeFailure(error);
        ShrinkToCover(result.Image, request.Width, request.Height);
        result.Ok = true;
    }
    // Set after the branches, so these replace whatever the JPEG decoder reported for the
    // thumbnail alone. A failed thumbnail also gets them, whereas a failed full decode has already
    // returned.
    result.FullSize = fullSize;
    result.Orientation = orientation;
    result.HasExifThumbnail = hasThumbnail;
    return result;
}

} // namespace

// The null stands where a signature test would go: this decoder offers none, and Decode reports an
// unsupported file through NotThisFormat.
const TDecoder LibRawDecoder = {"libraw", Suffixes, nullptr, ReadHeader, Decode};
