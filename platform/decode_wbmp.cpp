// Wireless bitmap (.wbmp), type 0: one bit a pixel, 1 white, rows padded to whole bytes, read
// row by row. Headers with extension fields go to the next decoder. WBMP has no signature: the
// suffix names it.
#include "platform/decoder.h"
#include "platform/rasterrows.h"

#include <array>
#include <cstring>

namespace {

// Decodes one-bit bitmaps into RGB rows. ReadWbmpHeader does the parsing for both entry points:
// ReadHeader takes only the size from it, while Decode also uses PixelsAt to find the first row.
// Decode checks that the whole pixel block is present before it starts the picture, then expands
// row by row and polls the deadline before each row.
constexpr std::array<const char*, 2> Suffixes = {".wbmp", ".wmbp"};

struct TWbmpHeader
{
    std::uint64_t Width = 0;
    std::uint64_t Height = 0;
    std::size_t PixelsAt = 0;
};

// A multi-byte integer: seven bits a byte, high bit set on all but the last.
bool ReadNumber(const TFileBytes& file, std::size_t* at, std::uint64_t* value)
{
    *value = 0;
    // Five bytes give at most 35 bits, so the 64-bit value cannot overflow; a fifth byte that
    // still has its high bit set is refused. For example, 0x81 0x00 reads as 1 << 7 | 0 = 128.
    for (int i = 0; i < 5; ++i) {
        if (!file.Holds(*at, 1))
            return false;
        const std::uint32_t byte = file.U8((*at)++);
        *value = *value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

THeaderRead ReadWbmpHeader(const TFileBytes& file, TWbmpHeader* header, QString* error)
{
    if (!file.Holds(0, 2) || file.U8(0) != 0) {
        *error = QStringLiteral("not a WBMP file of type 0");
        return hrDamaged;
    }
    if (file.U8(1) != 0)
        return hrHandOver;
    std::size_t at = 2;
    if (!ReadNumber(file, &at, &header->Width) || !ReadNumber(file, &at, &header->Height)) {
        *error = QStringLiteral("the WBMP size is cut short or too long");
        return hrDamaged;
    }
    // Decode and ReadHeader cast both sides to int, which relies on this limit.
    if (header->Width == 0 || header->Height == 0 || header->Width > 0x7fffffff ||
        header->Height > 0x7fffffff) {
        *error = QStringLiteral("the image declares %1 x %2 pixels").arg(header->Width).arg(header->Height);
        return hrDamaged;
    }
    header->PixelsAt = at;
    return hrOk;
}

std::optional<QSize> ReadHeader(TBytes data, const QString&, QString* error)
{
    const std::optional<TWbmpHeader> read = ReadRasterHeader(data, ReadWbmpHeader, "WBMP", error);
    if (!read)
        return std::nullopt;
    const TWbmpHeader& header = *read;
    return QSize(int(header.Width), int(header.Height));
}

TDecodeResult Decode(TBytes data, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    const TFileBytes file(data);
    TWbmpHeader header;
    QString error;
    const THeaderRead read = ReadWbmpHeader(file, &header, &error);
    if (read != hrOk)
        return HeaderReadFailure(read, error);
    const int width = int(header.Width);
    const int height = int(header.Height);
    // Widened before adding 7, as the sum could overflow an int at the largest width. A width of
    // 10 gives 17 / 8 = 2 bytes a row.
    const std::uint64_t rowBytes = (std::uint64_t(width) + 7) / 8;
    if (!file.Holds(header.PixelsAt, rowBytes * std::uint64_t(height)))
        return DecodeFailure("the WBMP holds fewer pixels than it declares");
    TPictureRows picture;
    if (!picture.Start(width, height, request, &error))
        return DecodeFailure(error);
    for (int y = 0; y < height; ++y) {
        if (deadline.Passed())
            return DecodeTimedOut();
        std::uint8_t* out = picture.Row(y);
        if (!out)
            continue;
        // In range for each y because the Holds check above covered rowBytes times height.
        const std::uint8_t* row = file.At(header.PixelsAt + std::size_t(rowBytes * std::uint64_t(y)));
        // The leftmost pixel is the highest bit: x = 10 reads row[1] shifted right by 5. Padding
        // bits past the width are never looked at.
        for (int x = 0; x < width; ++x)
            std::memset(out + std::size_t(x) * 3, (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0, 3);
        picture.Done(y);
    }
    return picture.Result();
}

} // namespace

const TDecoder WbmpDecoder = {"wbmp", Suffixes, nullptr, ReadHeader, Decode};
