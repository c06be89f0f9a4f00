// EMF: libemf2svg turns the records into SVG, which libvips renders through librsvg.
//
// libemf2svg is opened at run time with its own symbol scope: its libuemf exports wmf_free,
// the same name as a function of libwmflite (ImageMagick's WMF coder), and linked into one
// scope the WMF coder would call libuemf's and crash.
#include "platform/decoder.h"

#include <dlfcn.h>
#include <emf2svg.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::array<const char*, 1> Suffixes = {".emf"};

constexpr std::uint32_t EmrHeader = 1;
constexpr std::uint32_t EmrEof = 14;
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
// The header record up to its device size in millimetres; then come the pixel-format fields.
constexpr std::uint32_t HeaderSize = 88;
constexpr std::size_t DescriptionLengthAt = 60; // UTF-16 characters
constexpr std::size_t DescriptionOffsetAt = 64;
constexpr std::size_t PixelFormatSizeAt = 88;
constexpr std::size_t PixelFormatOffsetAt = 92;

// libemf2svg keeps its converter state in globals of the library; one EMF at a time.
// The lock also guards opening the library.
std::mutex EmfLock;
// The sanitizers cannot run a library opened with RTLD_DEEPBIND; their builds make do with a
// local scope.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DeepBind = 0;
#else
constexpr int DeepBind = RTLD_DEEPBIND;
#endif
using TEmf2Svg = int (*)(char*, std::size_t, char**, std::size_t*, generatorOptions*);
TEmf2Svg Emf2Svg = nullptr;
bool Emf2SvgTried = false;

TEmf2Svg OpenEmf2Svg()
{
    if (!Emf2SvgTried) {
        Emf2SvgTried = true;
        if (void* library = dlopen("libemf2svg.so.1", RTLD_NOW | RTLD_LOCAL | DeepBind))
            Emf2Svg = reinterpret_cast<TEmf2Svg>(dlsym(library, "emf2svg"));
    }
    return Emf2Svg;
}

std::uint32_t Le32(TBytes data, std::size_t at)
{
    return std::to_integer<std::uint32_t>(data[at]) | std::to_integer<std::uint32_t>(data[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(data[at + 2]) << 16 |
           std::to_integer<std::uint32_t>(data[at + 3]) << 24;
}

void SetLe32(std::vector<char>& data, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = char(value >> (8 * i) & 0xff);
}

// libemf2svg reads the header's description wherever its offset points, up to a NUL when its
// length is 0, and the pixel format likewise. Neither is needed to draw: when one does not lie
// inside the header record, the copy handed over goes without it.
void DropStrayHeaderParts(TBytes file, std::vector<char>& copy)
{
    const std::uint64_t headerSize = Le32(file, 4);
    const auto inHeader = [&](std::uint64_t offset, std::uint64_t length) {
        return length > 0 && offset >= HeaderSize && offset + length <= headerSize;
    };
    if (!inHeader(Le32(file, DescriptionOffsetAt), 2 * std::uint64_t(Le32(file, DescriptionLengthAt)))) {
        SetLe32(copy, DescriptionLengthAt, 0);
        SetLe32(copy, DescriptionOffsetAt, 0);
    }
    if (headerSize >= PixelFormatOffsetAt + 4 &&
        !inHeader(Le32(file, PixelFormatOffsetAt), Le32(file, PixelFormatSizeAt))) {
        SetLe32(copy, PixelFormatSizeAt, 0);
        SetLe32(copy, PixelFormatOffsetAt, 0);
    }
}

bool Sniff(TBytes head)
{
    return head.size() >= 88 && Le32(head, 0) == EmrHeader && Le32(head, 40) == EmfSignature;
}

// The bounds of the header, after checking that every record lies inside the file and
// the last one ends it: libemf2svg trusts record sizes.
std::optional<QSize> CheckedBounds(TBytes file, QString* error)
{
    if (!Sniff(file)) {
        *error = QStringLiteral("not an EMF file");
        return std::nullopt;
    }
    if (Le32(file, 4) < HeaderSize) {
        *error = QStringLiteral("damaged EMF header");
        return std::nullopt;
    }
    std::size_t at = 0;
    bool sawEof = false;
    while (at + 8 <= file.size() && !sawEof) {
        const std::uint32_t size = Le32(file, at + 4);
        if (size < 8 || size % 4 != 0 || size > file.size() - at) {
            *error = QStringLiteral("damaged EMF record at offset %1").arg(at);
            return std::nullopt;
        }
        sawEof = Le32(file, at) == EmrEof;
        at += size;
    }
    if (!sawEof) {
        *error = QStringLiteral("the EMF file ends before its last record");
        return std::nullopt;
    }
    const auto left = std::int32_t(Le32(file, 8));
    const auto top = std::int32_t(Le32(file, 12));
    const auto right = std::int32_t(Le32(file, 16));
    const auto bottom = std::int32_t(Le32(file, 20));
    const std::int64_t width = std::int64_t(right) - left + 1;
    const std::int64_t height = std::int64_t(bottom) - top + 1;
    if (!CheckClaimedSize(width, height, error))
        return std::nullopt;
    return QSize(int(width), int(height));
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    QString message;
    const auto size = CheckedBounds(file, &message);
    if (!size && error)
        *error = message;
    return size;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    QString error;
    const auto bounds = CheckedBounds(file, &error);
    if (!bounds)
        return DecodeFailure(error);
    std::vector<char> contents(reinterpret_cast<const char*>(file.data()),
                               reinterpret_cast<const char*>(file.data()) + file.size());
    DropStrayHeaderParts(file, contents);
    generatorOptions options{};
    // No element prefix: the converter copies a prefix into a buffer of its own that it never
    // frees, a leak on every file. Without one the SVG has the plain default namespace.
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.imgWidth = bounds->width();
    options.imgHeight = bounds->height();
    char* svg = nullptr;
    std::size_t svgLength = 0;
    int status = 0;
    {
        const std::scoped_lock lock(EmfLock);
        const TEmf2Svg convert = OpenEmf2Svg();
        if (!convert)
            return DecodeFailure("libemf2svg is not installed");
        status = convert(contents.data(), contents.size(), &svg, &svgLength, &options);
    }
    const std::unique_ptr<char, decltype(&std::free)> svgOwner(svg, &std::free);
    if (status == 0 || !svg || svgLength == 0)
        return DecodeFailure("libemf2svg cannot convert the EMF file");
    TDecodeResult result =
        DecodeWithVips(TBytes(reinterpret_cast<const std::byte*>(svg), svgLength), request);
    if (result.Ok)
        result.FullSize = *bounds;
    return result;
}

} // namespace

const TDecoder EmfDecoder = {"emf2svg", Suffixes, Sniff, ReadHeader, Decode};
