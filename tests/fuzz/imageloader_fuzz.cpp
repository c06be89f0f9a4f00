// The image loader's dispatcher from memory. The first byte picks the format hint (formats
// without a signature are only reached through it) and the load options; the rest is the
// file. Both the header-only size read and the decode run on it.
#include "fuzzsupport.h"
#include "platform/imageloader.h"

#include <array>
#include <cstdlib>

namespace {

const std::array<const char*, 16> Hints = {"",     ".jpg", ".png", ".tga", ".wbmp", ".fax", ".cur", ".ico",
                                           ".dng", ".cr2", ".jxr", ".dcm", ".emf",  ".wmf", ".pcx", ".heic"};
constexpr std::array<TRawLoadMode, 4> RawModes = {rlmFullDecode, rlmIdentify, rlmExifThumbnail,
                                                  rlmEmbeddedPreview};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    fuzz::PlainCrashesInChildren();
    InitImaging();
    // Well inside the fuzzer's limit for one input: a decoder that ignores its time limit
    // shows up as a hang, one that keeps it as a damaged file.
    SetDecodeTimeLimit(10000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t choice = data[0];
    const auto file = fuzz::Span(data + 1, size - 1);
    TImageLoadOptions options;
    options.FormatHint = QString::fromLatin1(Hints[choice & 15]);
    options.Width = (choice & 16) ? 32 : 0;
    options.Height = options.Width;
    options.EmbeddedThumbnail = (choice & 32) != 0;
    options.RawMode = RawModes[(choice >> 6) & 3];
    options.RawHalfSize = options.Width != 0;
    options.ApplyOrientation = (choice & 1) != 0;

    ReadImageSizeFromMemory(file, options.FormatHint);
    const TImageLoadResult result = LoadImageFromMemory(file, options);
    if (result.Ok && options.RawMode != rlmIdentify) {
        if (result.Image.isNull() || result.Image.format() != QImage::Format_RGB888 ||
            result.Image.size() != result.LoadedSize)
            std::abort();
    }
    return 0;
}
