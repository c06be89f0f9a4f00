// ICO, CUR, raw fax and WMF through ImageMagick, and the variants of TGA, PCX, BMP/DIB/RLE,
// WBMP and PSD that the row-by-row readers of those formats leave to it, with the format named
// from the content's signature or else from the suffix (its own guess takes CUR for ICO and
// misses WBMP). Its pixel cache is capped by the system's policy, which suits these variants:
// they are small in practice.
#include "platform/decoder.h"

#include <Magick++.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

constexpr std::array<const char*, 19> Suffixes = {".tga", ".targa", ".vda", ".icb", ".vst", ".pix",  ".pcx",
                                                  ".bmp", ".dib",   ".rle", ".ico", ".cur", ".wbmp", ".wmbp",
                                                  ".psd", ".fax",   ".g3n", ".g3f", ".wmf"};

struct TSuffixFormat
{
    const char* Suffix;
    const char* Format;
};
constexpr TSuffixFormat SuffixFormats[] = {
    {".tga", "TGA"}, {".targa", "TGA"}, {".vda", "TGA"},   {".icb", "TGA"},   {".vst", "TGA"},
    {".pix", "TGA"}, {".pcx", "PCX"},   {".bmp", "BMP"},   {".dib", "BMP"},   {".rle", "BMP"},
    {".ico", "ICO"}, {".cur", "CUR"},   {".wbmp", "WBMP"}, {".wmbp", "WBMP"}, {".psd", "PSD"},
    {".fax", "FAX"}, {".g3n", "FAX"},   {".g3f", "FAX"},   {".wmf", "WMF"}};

// One file at a time through ImageMagick: every pixel cache is charged against one
// process-wide memory limit (Debian's policy caps it at 256 MiB), so parallel decodes
// would fail each other's allocations at random and good files would be reported as
// damaged; and the WMF coder renders through libwmf, whose set-up is process-wide.
std::mutex MagickLock;

bool Match(TBytes head, std::size_t at, std::string_view text)
{
    return head.size() >= at + text.size() && std::memcmp(head.data() + at, text.data(), text.size()) == 0;
}

std::uint32_t Le32(TBytes data, std::size_t at)
{
    return std::to_integer<std::uint32_t>(data[at]) | std::to_integer<std::uint32_t>(data[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(data[at + 2]) << 16 |
           std::to_integer<std::uint32_t>(data[at + 3]) << 24;
}

// ICO and CUR share a directory: reserved 0, type 1 or 2, at least one entry whose image
// lies behind the directory. A TGA header may start with the same four bytes, but its
// next two (the colour map start) are 0.
bool IsIconDirectory(TBytes head)
{
    using namespace std::string_view_literals;
    if (!(Match(head, 0, "\0\0\1\0"sv) || Match(head, 0, "\0\0\2\0"sv)) || head.size() < 22)
        return false;
    const std::uint32_t count =
        std::to_integer<std::uint32_t>(head[4]) | std::to_integer<std::uint32_t>(head[5]) << 8;
    return count >= 1 && head[9] == std::byte(0) && Le32(head, 18) >= 6 + 16 * count;
}

// The format a signature names, or nullptr.
const char* FormatFromContent(TBytes head)
{
    using namespace std::string_view_literals;
    if (Match(head, 0, "BM"sv) && head.size() >= 26)
        return "BMP";
    if (Match(head, 0, "8BPS"sv))
        return "PSD";
    if (IsIconDirectory(head))
        return head[2] == std::byte(1) ? "ICO" : "CUR";
    if (Match(head, 0, "\xd7\xcd\xc6\x9a"sv) || Match(head, 0, "\1\0\x09\0\0\3"sv) ||
        Match(head, 0, "\2\0\x09\0\0\3"sv))
        return "WMF";
    // PCX: manufacturer 10, a known version, run-length encoding 1, a sane bit depth.
    if (head.size() >= 128 && head[0] == std::byte(10) && head[1] <= std::byte(5) &&
        head[2] == std::byte(1) &&
        (head[3] == std::byte(1) || head[3] == std::byte(2) || head[3] == std::byte(4) ||
         head[3] == std::byte(8)))
        return "PCX";
    return nullptr;
}

const char* FormatFromSuffix(const QString& suffix)
{
    for (const TSuffixFormat& item : SuffixFormats)
        if (suffix == QLatin1String(item.Suffix))
            return item.Format;
    return nullptr;
}

bool Sniff(TBytes head)
{
    return FormatFromContent(head) != nullptr;
}

const char* FormatOf(TBytes file, const QString& suffix)
{
    const char* format = FormatFromContent(file);
    return format ? format : FormatFromSuffix(suffix);
}

// Reads only the first frame (the first icon of an ICO, the composite of a PSD).
void PrepareFirstFrame(Magick::Image& image, const char* format)
{
    image.quiet(true);
    image.magick(format);
    image.subImage(0);
    image.subRange(1);
}

std::optional<QSize> ReadHeader(TBytes file, const QString& suffix, QString* error)
{
    const char* format = FormatOf(file, suffix);
    if (!format || file.empty()) {
        if (error)
            *error = QStringLiteral("unknown image format");
        return std::nullopt;
    }
    try {
        const std::scoped_lock lock(MagickLock);
        const Magick::Blob blob(file.data(), file.size());
        Magick::Image image;
        PrepareFirstFrame(image, format);
        // Raw fax has no header: the page height is known only once the rows are decoded.
        if (std::strcmp(format, "FAX") == 0)
            image.read(blob);
        else
            image.ping(blob);
        return QSize(int(image.columns()), int(image.rows()));
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

// Called by the coders as rows come in; false makes them stop reading.
MagickCore::MagickBooleanType GoOnUntilDeadline(const char*, const MagickCore::MagickOffsetType,
                                                const MagickCore::MagickSizeType, void* deadline)
{
    return static_cast<const TDecodeDeadline*>(deadline)->Passed() ? MagickCore::MagickFalse
                                                                   : MagickCore::MagickTrue;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    const char* format = FormatOf(file, request.Suffix);
    if (!format)
        return DecodeFailure("unknown image format");
    TDecodeResult result;
    QString error;
    std::optional<TDecodeDeadline> deadline;
    try {
        const std::scoped_lock lock(MagickLock);
        const Magick::Blob blob(file.data(), file.size());
        Magick::Image image;
        PrepareFirstFrame(image, format);
        image.ping(blob);
        // Some coders (TGA) leave the size at 0 when pinged; the resource limits then
        // guard the read itself.
        if ((image.columns() != 0 || image.rows() != 0) &&
            !CheckClaimedSize(std::int64_t(image.columns()), std::int64_t(image.rows()), &error))
            return DecodeFailure(error);
        Magick::Image pixels;
        PrepareFirstFrame(pixels, format);
        // The budget starts once the lock is held: time spent waiting is not the file's.
        deadline.emplace();
        MagickCore::SetImageInfoProgressMonitor(pixels.imageInfo(), GoOnUntilDeadline,
                                                const_cast<TDecodeDeadline*>(&*deadline));
        pixels.read(blob);
        // A stopped coder may hand back the rows it had, without an exception.
        if (deadline->Passed())
            return DecodeTimedOut();
        const int width = int(pixels.columns());
        const int height = int(pixels.rows());
        if (!CheckClaimedSize(width, height, &error))
            return DecodeFailure(error);
        if (pixels.matte()) {
            pixels.backgroundColor(Magick::Color("white"));
            pixels.alphaChannel(MagickCore::RemoveAlphaChannel);
        }
        result.Image = NewRgbImage(width, height, &error);
        if (result.Image.isNull())
            return DecodeFailure(error);
        for (int y = 0; y < height; ++y)
            pixels.write(0, y, std::size_t(width), 1, "RGB", Magick::CharPixel, result.Image.scanLine(y));
        result.FullSize = QSize(width, height);
    } catch (const std::exception& e) {
        // A coder stopped by the monitor often reports some other failure on its way out.
        if (deadline && deadline->Passed())
            return DecodeTimedOut();
        return DecodeFailure(QString::fromUtf8(e.what()));
    }
    ShrinkToCover(result.Image, request.Width, request.Height);
    result.Ok = true;
    return result;
}

} // namespace

void InitMagickLibrary()
{
    Magick::InitializeMagick(nullptr);
    // A pixel cache beyond these is refused rather than swapped to disk; widths and heights
    // are checked before any pixel is read.
    Magick::ResourceLimits::width(1u << 20);
    Magick::ResourceLimits::height(1u << 20);
    Magick::ResourceLimits::area(MagickCore::MagickSizeType(MaxImagePixels) * 8);
    Magick::ResourceLimits::memory(MagickCore::MagickSizeType(2) << 30);
    Magick::ResourceLimits::map(MagickCore::MagickSizeType(2) << 30);
    Magick::ResourceLimits::disk(0);
    Magick::ResourceLimits::listLength(64);
    // Decodes already run on the worker pool; OpenMP teams inside each would oversubscribe.
    Magick::ResourceLimits::thread(1);
}

const TDecoder MagickDecoder = {"magick", Suffixes, Sniff, ReadHeader, Decode};
