// Truevision TGA (.tga .targa .vda .icb .vst .pix), read row by row: true colour of 15, 16,
// 24 and 32 bits, 8-bit colour-mapped and grey, each plain or run-length encoded, stored bottom
// up or top down. Other variants (right-to-left or interleaved rows, odd pixel sizes) go to the
// next decoder. TGA has no signature: the suffix names it.
#include "platform/decoder.h"
#include "platform/rasterrows.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<const char*, 6> Suffixes = {".tga", ".targa", ".vda", ".icb", ".vst", ".pix"};

// Each run-length type is its plain type plus 8. Decode relies on the plain ones all being smaller
// than ttRleColourMapped.
enum TTgaType : std::uint32_t
{
    ttColourMapped = 1,
    ttTrueColour = 2,
    ttGrey = 3,
    ttRleColourMapped = 9,
    ttRleTrueColour = 10,
    ttRleGrey = 11,
};

struct TTgaHeader
{
    std::uint32_t IdLength = 0;
    std::uint32_t MapType = 0;
    std::uint32_t Type = 0;
    std::uint32_t MapFirst = 0;
    std::uint32_t MapLength = 0;
    std::uint32_t MapEntryBits = 0;
    int Width = 0;
    int Height = 0;
    std::uint32_t Bits = 0;
    std::uint32_t Descriptor = 0;
};

// With no signature to go by, these checks are what turns away a file that is no TGA. Impossible
// values give hrDamaged and a message; valid variants not read here give hrHandOver and leave
// error alone.
THeaderRead ReadTgaHeader(const TFileBytes& file, TTgaHeader* header, QString* error)
{
    // The fixed header is 18 bytes long, which covers all the field reads below.
    if (!file.Holds(0, 18)) {
        *error = QStringLiteral("the TGA header is cut short");
        return hrDamaged;
    }
    header->IdLength = file.U8(0);
    header->MapType = file.U8(1);
    header->Type = file.U8(2);
    header->MapFirst = file.Le16(3);
    header->MapLength = file.Le16(5);
    header->MapEntryBits = file.U8(7);
    header->Width = int(file.Le16(12));
    header->Height = int(file.Le16(14));
    header->Bits = file.U8(16);
    header->Descriptor = file.U8(17);
    const std::uint32_t type = header->Type;
    const bool mapped = type == ttColourMapped || type == ttRleColourMapped;
    const bool known =
        mapped || type == ttTrueColour || type == ttGrey || type == ttRleTrueColour || type == ttRleGrey;
    const std::uint32_t bits = header->Bits;
    // A pixel size of 20 bits is refused here as unknown, while 12 bits passes and is handed over
    // further down. A colour-mapped type without a map has nothing to look its pixels up in.
    if (!known || (mapped && header->MapType == 0) || bits < 1 || (bits > 16 && bits != 24 && bits != 32)) {
        *error = QStringLiteral("not a TGA picture of a known kind (type %1, %2 bits)").arg(type).arg(bits);
        return hrDamaged;
    }
    if (header->Width == 0 || header->Height == 0) {
        *error =
            QStringLiteral("the image declares no pixels (%1 x %2)").arg(header->Width).arg(header->Height);
        return hrDamaged;
    }
    const bool trueColour = type == ttTrueColour || type == ttRleTrueColour;
    const std::uint32_t entry = header->MapEntryBits;
    const bool readable =
        (trueColour && (bits == 15 || bits == 16 || bits == 24 || bits == 32)) || (!trueColour && bits == 8);
    // This applies to true-colour files as well: a map they carry is still parsed by Decode to
    // reach the pixels, so its entry size has to be a known one.
    const bool mapReadable =
        header->MapType == 0 || (entry == 8 || entry == 15 || entry == 16 || entry == 24 || entry == 32);
    // Right to left (bit 4) and interleaved rows (bits 6 and 7).
    if (!readable || !mapReadable || (header->Descriptor & 0xD0) != 0)
        return hrHandOver;
    return hrOk;
}

std::optional<QSize> ReadHeader(TBytes data, const QString&, QString* error)
{
    const std::optional<TTgaHeader> read = ReadRasterHeader(data, ReadTgaHeader, "TGA", error);
    if (!read)
        return std::nullopt;
    const TTgaHeader& header = *read;
    return QSize(header.Width, header.Height);
}

// A colour with its alpha as 16-bit quanta, as read before flattening.
struct TQuantumPixel
{
    std::uint32_t Red = 0;
    std::uint32_t Green = 0;
    std::uint32_t Blue = 0;
    std::uint32_t Alpha = 65535;
};

std::uint32_t CharQuantum(std::uint32_t value)
{
    // Spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
    return value * 257;
}

// A five-bit sample as a quantum, rounded as ImageMagick scales it.
std::uint32_t FiveBitQuantum(std::uint32_t value)
{
    // The 0.5 turns the cut to an integer into rounding: 16 gives 33824.5 before it is added and
    // 33825 as the result, and 31 gives exactly 65535.
    return std::uint32_t(65535.0 * value / 31.0 + 0.5);
}

// The two bytes hold, from the top, one spare bit, then five each of red, green and blue. Green
// straddles them: its upper two bits are in high and its lower three in low. For low 0xE0 and high
// 0x7F, red and green are 31 and blue is 0. The spare bit is left to the caller.
TQuantumPixel FifteenBits(std::uint32_t low, std::uint32_t high)
{
    TQuantumPixel pixel;
    pixel.Red = FiveBitQuantum((high & 0x7c) >> 2);
    pixel.Green = FiveBitQuantum((high & 0x03) << 3 | (low & 0xe0) >> 5);
    pixel.Blue = FiveBitQuantum(low & 0x1f);
    return pixel;
}

// What ReadPixel and ToRgb need to know about the file, set up once by Decode before the first
// pixel. When neither Mapped nor Grey is set, the pixels are true colour and PixelBytes is 2, 3 or
// 4.
struct TTgaLayout
{
    TTgaHeader Header;
    bool Alpha = false;
    bool Mapped = false;
    bool Grey = false;
    std::uint32_t PixelBytes = 1;
    std::vector<TQuantumPixel> Map; // the colour map, entries before its first one black
};

void ToRgb(const TTgaLayout& layout, const TQuantumPixel& pixel, std::uint8_t* out)
{
    if (layout.Alpha)
        QuantaOverWhite(out, pixel.Red, pixel.Green, pixel.Blue, pixel.Alpha);
    else
        QuantaToRgb(out, pixel.Red, pixel.Green, pixel.Blue);
}

// The pixel stored at p, PixelBytes long.
TQuantumPixel ReadPixel(const TTgaLayout& layout, const std::uint8_t* p)
{
    if (layout.Mapped) {
        // An index past the end of the map falls back to entry 0; an empty map gives opaque black.
        const std::size_t index = p[0] < layout.Map.size() ? p[0] : 0;
        return layout.Map.empty() ? TQuantumPixel{} : layout.Map[index];
    }
    TQuantumPixel pixel;
    if (layout.Grey) {
        pixel.Red = pixel.Green = pixel.Blue = CharQuantum(p[0]);
        return pixel;
    }
    // Colours are stored blue first. One-byte pixels have returned above, being either mapped or
    // grey.
    switch (layout.PixelBytes) {
    case 2:
        pixel = FifteenBits(p[0], p[1]);
        // A 16-bit pixel has a single alpha bit, so it is either fully opaque or fully
        // transparent.
        if (layout.Alpha)
            pixel.Alpha = (p[1] & 0x80) ? 65535 : 0;
        return pixel;
    case 3:
        pixel.Blue = CharQuantum(p[0]);
        pixel.Green = CharQuantum(p[1]);
        pixel.Red = CharQuantum(p[2]);
        return pixel;
    default:
        pixel.Blue = CharQuantum(p[0]);
        pixel.Green = CharQuantum(p[1]);
        pixel.Red = CharQuantum(p[2]);
        pixel.Alpha = CharQuantum(p[3]);
        return pixel;
    }
}

// The TGA 2.0 footer's extension area can say that the alpha bits are not to be used.
bool ExtensionDisownsAlpha(const TFileBytes& file)
{
    const std::size_t size = file.Size();
    // Room for the 18-byte header and the 26-byte footer; a smaller file cannot hold both, and the
    // subtractions below would wrap on a very short one.
    if (size < 26 + 18)
        return false;
    static constexpr char Signature[] = "TRUEVISION-XFILE.";
    // The array's size includes its closing zero byte, which is part of the signature in the file:
    // 17 characters and the zero make 18.
    if (std::memcmp(file.At(size - 18), Signature, sizeof Signature) != 0)
        return false;
    // The footer opens with the offset of the extension area, counted from the start of the file.
    // An offset too small, an area running past the end or a wrong length field leaves the alpha
    // decision to the header.
    const std::uint32_t extension = file.Le32(size - 26);
    if (extension <= 3 || !file.Holds(extension, 495) || file.Le16(extension) != 495)
        return false;
    // The last byte of the 495 gives the kind of alpha; any value but 3 makes the caller ignore
    // it.
    return file.U8(std::size_t(extension) + 494) != 3;
}

TDecodeResult Decode(TBytes data, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    const TFileBytes file(data);
    TTgaLayout layout;
    TTgaHeader& header = layout.Header;
    QString error;
    const THeaderRead read = ReadTgaHeader(file, &header, &error);
    if (read != hrOk)
        return HeaderReadFailure(read, error);
    const std::uint32_t type = header.Type;
    layout.Mapped = type == ttColourMapped || type == ttRleColourMapped;
    layout.Grey = type == ttGrey || type == ttRleGrey;
    // Rounds up to whole bytes, so 15-bit pixels take 2 like 16-bit ones.
    layout.PixelBytes = (header.Bits + 7) / 8;
    // Grey pixels hold no alpha, so the flag stays off for them. For a format without alpha data a
    // set flag changes nothing, as ReadPixel leaves those pixels opaque.
    if (!layout.Grey)
        layout.Alpha = (header.Descriptor & 0x0F) != 0 || header.Bits == 32 || header.MapEntryBits == 32;
    if (layout.Alpha && ExtensionDisownsAlpha(file))
        layout.Alpha = false;

    // The ID field lies between the header and the colour map and is skipped.
    std::size_t at = 18 + std::size_t(header.IdLength);
    // Depends on the map being there, not on the type: the pixels start after it even when they do
    // not use it.
    if (header.MapType != 0) {
        const std::uint32_t entryBytes = (header.MapEntryBits + 7) / 8;
        if (!file.Holds(at, std::uint64_t(header.MapLength) * entryBytes))
            return DecodeFailure("the TGA colour map is cut short");
        // Pixels index the map from 0, so room is made for the entries the file leaves out. With a
        // first entry of 16 and a length of 240 the map has 256 entries, and 0 to 15 keep their
        // default black.
        layout.Map.resize(std::size_t(header.MapFirst) + header.MapLength);
        for (std::uint32_t i = 0; i < header.MapLength; ++i, at += entryBytes) {
            const std::uint8_t* p = file.At(at);
            TQuantumPixel& entry = layout.Map[header.MapFirst + i];
            if (entryBytes == 1) {
                entry.Red = entry.Green = entry.Blue = CharQuantum(p[0]);
            } else if (entryBytes == 2) {
                // The top bit of a two-byte entry is not used as alpha, so the entry stays opaque.
                entry = FifteenBits(p[0], p[1]);
            } else {
                entry.Blue = CharQuantum(p[0]);
                entry.Green = CharQuantum(p[1]);
                entry.Red = CharQuantum(p[2]);
                if (entryBytes == 4)
                    entry.Alpha = CharQuantum(p[3]);
            }
        }
    }

    // ReadTgaHeader has let through only the six listed types, so this comparison picks out
    // exactly 9, 10 and 11.
    const bool runLength = type >= ttRleColourMapped;
    const std::size_t pixelBytes = layout.PixelBytes;
    // Checked before the picture is made: the fewest bytes the pixels can take (a run-length
    // packet holds at most 128 pixels).
    const std::uint64_t pixels = std::uint64_t(header.Width) * std::uint64_t(header.Height);
    // The run-length figure supposes nothing but full repeat packets: 300 pixels of 3 bytes need 3
    // packets of 4 bytes, 12 in all. Real packets may take more, so the loop below checks every
    // read again.
    const std::uint64_t least = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (!file.Holds(at, least))
        return DecodeFailure("the TGA holds fewer pixels than it declares");
    TPictureRows picture;
    if (!picture.Start(header.Width, header.Height, request, &error))
        return DecodeFailure(error);
    // Bit 5 set means top down. When it is clear, the first stored row of a picture 100 high goes
    // to y 99.
    const bool bottomUp = (header.Descriptor & 0x20) == 0;
    // A run-length packet may run on into the next row: its state outlives the row.
    std::uint32_t left = 0;
    bool repeat = false;
    TQuantumPixel repeated;
    for (int stored = 0; stored < header.Height; ++stored) {
        if (deadline.Passed())
            return DecodeTimedOut();
        const int y = bottomUp ? header.Height - 1 - stored : stored;
        std::uint8_t* out = picture.Row(y);
        if (!runLength) {
            const std::uint64_t rowBytes = std::uint64_t(header.Width) * pixelBytes;
            if (!file.Holds(at, rowBytes))
                return DecodeFailure("the TGA holds fewer pixels than it declares");
            if (out)
                for (int x = 0; x < header.Width; ++x)
                    ToRgb(layout, ReadPixel(layout, file.At(at + std::size_t(x) * pixelBytes)),
                          out + std::size_t(x) * 3);
            at += std::size_t(rowBytes);
        } else {
            // Runs through the packets even when the row is not wanted, because the start of the
            // next row is known only by reading this one.
            for (int x = 0; x < header.Width; ++x) {
                if (left == 0) {
                    if (!file.Holds(at, 1))
                        return DecodeFailure("the TGA holds fewer pixels than it declares");
                    const std::uint32_t packet = file.U8(at++);
                    repeat = (packet & 0x80) != 0;
                    // The low seven bits store the count less one: 0xFF is a repeat of 128 pixels.
                    // In a picture 100 wide, a packet begun at the start of a row leaves 28 for
                    // the next.
                    left = (packet & 0x7F) + 1;
                    // A repeat packet has one pixel value, read here once; a literal packet has
                    // one for each pixel, read below as it is reached.
                    if (repeat) {
                        if (!file.Holds(at, pixelBytes))
                            return DecodeFailure("the TGA holds fewer pixels than it declares");
                        repeated = ReadPixel(layout, file.At(at));
                        at += pixelBytes;
                    }
                }
                --left;
                TQuantumPixel pixel = repeated;
                if (!repeat) {
                    if (!file.Holds(at, pixelBytes))
                        return DecodeFailure("the TGA holds fewer pixels than it declares");
                    pixel = ReadPixel(layout, file.At(at));
                    at += pixelBytes;
                }
                if (out)
                    ToRgb(layout, pixel, out + std::size_t(x) * 3);
            }
        }
        if (out)
            picture.Done(y);
    }
    return picture.Result();
}

} // namespace

const TDecoder TgaDecoder = {"tga", Suffixes, nullptr, ReadHeader, Decode};
