// PNG, GIF, TIFF (fax compressions too), JPEG 2000, WebP, HEIC, AVIF and PNM through
// libvips.
// glib names a struct member "signals", which Qt defines as a keyword: libvips goes first.
#include <vips/vips.h>

#include "platform/decoder.h"
#include "platform/threadcheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Raw fax (.fax, .g3n, .g3f without a TIFF header) is ImageMagick's; a TIFF of any suffix
// is found here by its signature.
constexpr std::array<const char*, 19> Suffixes = {".png", ".gif", ".tif",  ".tiff", ".xif",  ".jp2", ".j2k",
                                                  ".jpc", ".j2c", ".webp", ".heic", ".heif", ".hif", ".avif",
                                                  ".pxm", ".ppm", ".pgm",  ".pbm",  ".pnm"};

struct TUnref
{
    void operator()(void* object) const { g_object_unref(object); }
};
using TImagePtr = std::unique_ptr<VipsImage, TUnref>;
using TSourcePtr = std::unique_ptr<VipsSource, TUnref>;

// libvips keeps one error text for the process; in parallel decodes it may also hold other
// threads' failures, so it is only read for the message, never for the outcome.
QString TakeVipsError()
{
    char* text = vips_error_buffer_copy();
    QString message = QString::fromUtf8(text).trimmed();
    g_free(text);
    return message.isEmpty() ? QStringLiteral("libvips cannot decode the image") : message;
}

bool Match(TBytes head, std::size_t at, std::string_view text)
{
    if (head.size() < at + text.size())
        return false;
    return std::memcmp(head.data() + at, text.data(), text.size()) == 0;
}

bool IsHeifBrand(TBytes head)
{
    if (!Match(head, 4, "ftyp"))
        return false;
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"})
        if (Match(head, 8, brand))
            return true;
    return false;
}

bool Sniff(TBytes head)
{
    using namespace std::string_view_literals;
    if (Match(head, 0, "\x89PNG\r\n\x1a\n"sv) || Match(head, 0, "GIF87a"sv) || Match(head, 0, "GIF89a"sv) ||
        Match(head, 0, "II*\0"sv) || Match(head, 0, "MM\0*"sv) || Match(head, 0, "\xff\x4f\xff\x51"sv) ||
        Match(head, 4, "jP  "sv) || (Match(head, 0, "RIFF"sv) && Match(head, 8, "WEBP"sv)) ||
        IsHeifBrand(head))
        return true;
    if (head.size() >= 3 && head[0] == std::byte('P') && head[1] >= std::byte('1') &&
        head[1] <= std::byte('6')) {
        const auto next = std::to_integer<char>(head[2]);
        return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '#';
    }
    return false;
}

TSourcePtr NewSource(TBytes file)
{
    return TSourcePtr(vips_source_new_from_memory(file.data(), file.size()));
}

// Opens the header: no pixels are decoded until the image is written.
TImagePtr OpenHeader(VipsSource* source)
{
    return TImagePtr(vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                VIPS_FAIL_ON_TRUNCATED, nullptr));
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    if (file.empty()) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    const TSourcePtr source = NewSource(file);
    const TImagePtr image = source ? OpenHeader(source.get()) : nullptr;
    if (!image) {
        const QString message = TakeVipsError();
        if (error)
            *error = message;
        return std::nullopt;
    }
    return QSize(vips_image_get_width(image.get()), vips_image_get_height(image.get()));
}

// Any band layout, depth and colour space to 8-bit sRGB without alpha (flattened on white).
TImagePtr ToRgb8(TImagePtr in)
{
    VipsImage* out = nullptr;
    const VipsInterpretation space = vips_image_guess_interpretation(in.get());
    if (space != VIPS_INTERPRETATION_sRGB || vips_image_get_format(in.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_colourspace(in.get(), &out, VIPS_INTERPRETATION_sRGB, "source_space", space, nullptr) != 0)
            return nullptr;
        in.reset(out);
    }
    if (vips_image_hasalpha(in.get())) {
        VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
        const int failed = vips_flatten(in.get(), &out, "background", white, nullptr);
        vips_area_unref(VIPS_AREA(white));
        if (failed != 0)
            return nullptr;
        in.reset(out);
    }
    if (vips_image_get_format(in.get()) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(in.get(), &out, nullptr) != 0)
            return nullptr;
        in.reset(out);
    }
    const int bands = vips_image_get_bands(in.get());
    if (bands > 3) {
        if (vips_extract_band(in.get(), &out, 0, "n", 3, nullptr) != 0)
            return nullptr;
        in.reset(out);
    } else if (bands == 1 || bands == 2) {
        VipsImage* grey = nullptr;
        if (vips_extract_band(in.get(), &grey, 0, nullptr) != 0)
            return nullptr;
        const TImagePtr greyOwner(grey);
        VipsImage* parts[3] = {grey, grey, grey};
        if (vips_bandjoin(parts, &out, 3, nullptr) != 0)
            return nullptr;
        in.reset(out);
    }
    return in;
}

// Raised by libvips as the pixels stream through, on its own worker threads; a decode past
// its deadline is killed, which ends the write with an error. glib's hand-over of the work to
// those threads (and back) is what orders the deadline's making, these reads and the decoding
// thread's later reuse of its stack; the checker is told, as it cannot see glib's locks.
void StopWhenLate(VipsImage* image, VipsProgress*, void* deadline)
{
    ThreadCheckAcquire(deadline);
    const bool late = static_cast<const TDecodeDeadline*>(deadline)->Passed();
    ThreadCheckRelease(deadline);
    if (late)
        vips_image_set_kill(image, TRUE);
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    if (file.empty())
        return DecodeFailure("the file is empty");
    TDecodeResult result;
    const TSourcePtr headerSource = NewSource(file);
    const TImagePtr header = headerSource ? OpenHeader(headerSource.get()) : nullptr;
    if (!header)
        return DecodeFailure(TakeVipsError());
    const int fullWidth = vips_image_get_width(header.get());
    const int fullHeight = vips_image_get_height(header.get());
    QString error;
    if (!CheckClaimedSize(fullWidth, fullHeight, &error))
        return DecodeFailure(error);
    result.FullSize = QSize(fullWidth, fullHeight);
    int orientation = 1;
    if (vips_image_get_typeof(header.get(), VIPS_META_ORIENTATION) &&
        vips_image_get_int(header.get(), VIPS_META_ORIENTATION, &orientation) == 0 && orientation >= 1 &&
        orientation <= 8)
        result.Orientation = orientation;

    // Decoded as a stream and box-averaged on the way, so a large picture never sits in
    // memory whole.
    TImagePtr image(header.get());
    g_object_ref(header.get());
    const int factor = CoverShrinkFactor(fullWidth, fullHeight, request.Width, request.Height);
    if (factor >= 2) {
        VipsImage* shrunk = nullptr;
        if (vips_shrink(image.get(), &shrunk, double(factor), double(factor), nullptr) != 0)
            return DecodeFailure(TakeVipsError());
        image.reset(shrunk);
    }
    image = ToRgb8(std::move(image));
    if (!image)
        return DecodeFailure(TakeVipsError());
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    result.Image = NewRgbImage(width, height, &error);
    if (result.Image.isNull())
        return DecodeFailure(error);
    vips_image_set_progress(image.get(), TRUE);
    g_signal_connect(image.get(), "eval", G_CALLBACK(StopWhenLate), const_cast<TDecodeDeadline*>(&deadline));
    std::size_t size = 0;
    ThreadCheckRelease(&deadline);
    void* pixels = vips_image_write_to_memory(image.get(), &size);
    ThreadCheckAcquire(&deadline);
    if (!pixels || deadline.Passed()) {
        g_free(pixels);
        if (deadline.Passed())
            return DecodeTimedOut();
        return DecodeFailure(TakeVipsError());
    }
    const std::size_t rowBytes = std::size_t(width) * 3;
    if (size < rowBytes * std::size_t(height)) {
        g_free(pixels);
        return DecodeFailure("libvips returned fewer pixels than the image holds");
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(result.Image.scanLine(y), static_cast<const uchar*>(pixels) + rowBytes * std::size_t(y),
                    rowBytes);
    g_free(pixels);
    result.Ok = true;
    return result;
}

} // namespace

void InitVipsLibrary()
{
    if (VIPS_INIT("nimbrel") != 0)
        return;
    // The operation cache keys on buffer addresses: a later file decoded from a reused
    // buffer could be answered with the earlier file's pixels.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    // Per-file decodes already run on many workers; one thread per pipeline keeps the
    // thread count at the pool's size.
    vips_concurrency_set(1);
}

TDecodeResult DecodeWithVips(TBytes file, const TDecodeRequest& request)
{
    return Decode(file, request);
}

const TDecoder VipsDecoder = {"vips", Suffixes, Sniff, ReadHeader, Decode};
