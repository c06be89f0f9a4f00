// BMP and DIB (.bmp .dib .rle), read row by row: palette pictures of 1, 4 and 8 bits (RLE4 and
// RLE8 too), 16 and 32 bits with bit fields, 24 bits. What it does not read (embedded JPEG or
// PNG, OS/2 2.x headers, 64 bits) it hands to the next decoder.
#include "platform/decoder.h"
#include "platform/rasterrows.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<const char*, 3> Suffixes = {".bmp", ".dib", ".rle"};

enum TCompression : std::uint32_t
{
    bcRgb = 0,
    bcRle8 = 1,
    bcRle4 = 2,
    bcBitFields = 3,
    bcJpeg = 4,
    bcPng = 5,
    bcAlphaBitFields = 6,
};

struct TBmpHeader
{
    std::int64_t Width = 0;
    std::int64_t Height = 0; // negative: stored top down
    std::uint32_t HeaderSize = 0;
    std::uint32_t Planes = 0;
    std::uint32_t Bits = 0;
    std::uint32_t Compression = bcRgb;
    std::uint32_t Colours = 0;
    std::uint32_t PixelOffset = 0;
    std::array<std::uint32_t, 4> Masks{}; // red, green, blue, alpha
};

bool Sniff(TBytes head)
{
    return head.size() >= 26 && head[0] == std::byte('B') && head[1] == std::byte('M');
}

THeaderRead ReadBmpHeader(const TFileBytes& file, TBmpHeader* header, QString* error)
{
    if (!file.Holds(0, 30) || file.U8(0) != 'B' || file.U8(1) != 'M') {
        *error = QStringLiteral("not a BMP file");
        return hrDamaged;
    }
    header->PixelOffset = file.Le32(10);
    header->HeaderSize = file.Le32(14);
    const std::uint32_t size = header->HeaderSize;
    if (size == 12) {
        header->Width = std::int16_t(file.Le16(18));
        header->Height = std::int16_t(file.Le16(20));
        header->Planes = file.Le16(22);
        header->Bits = file.Le16(24);
    } else if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) {
        if (!file.Holds(14, size)) {
            *error = QStringLiteral("the BMP header is cut short");
            return hrDamaged;
        }
        header->Width = std::int32_t(file.Le32(18));
        header->Height = std::int32_t(file.Le32(22));
        header->Planes = file.Le16(26);
        header->Bits = file.Le16(28);
        header->Compression = file.Le32(30);
        header->Colours = file.Le32(46);
        const bool fields = header->Compression == bcBitFields || header->Compression == bcAlphaBitFields;
        if (size > 40 || fields) {
            // A 40-byte header keeps its masks right behind it.
            if (!file.Holds(54, header->Compression == bcAlphaBitFields || size >= 56 ? 16 : 12)) {
                *error = QStringLiteral("the BMP bit fields are cut short");
                return hrDamaged;
            }
            header->Masks = {file.Le32(54), file.Le32(58), file.Le32(62), 0};
            if (header->Compression == bcAlphaBitFields || size >= 56)
                header->Masks[3] = file.Le32(66);
        }
    } else {
        // OS/2 2.x and other header forms.
        return hrHandOver;
    }
    if (header->Compression == bcJpeg || header->Compression == bcPng || header->Bits == 64)
        return hrHandOver;
    const std::int64_t height = header->Height < 0 ? -header->Height : header->Height;
    if (header->Width <= 0 || height == 0) {
        *error =
            QStringLiteral("the image declares no pixels (%1 x %2)").arg(header->Width).arg(header->Height);
        return hrDamaged;
    }
    if (header->Planes != 1) {
        *error = QStringLiteral("a BMP has one plane, this one claims %1").arg(header->Planes);
        return hrDamaged;
    }
    const std::uint32_t bits = header->Bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        *error = QStringLiteral("BMP pixels of %1 bits are not a known kind").arg(bits);
        return hrDamaged;
    }
    const std::uint32_t compression = header->Compression;
    const bool known = compression == bcRgb || (compression == bcRle8 && bits == 8) ||
                       (compression == bcRle4 && bits == 4) ||
                       ((compression == bcBitFields || compression == bcAlphaBitFields) && bits >= 16);
    if (!known) {
        *error = QStringLiteral("BMP compression %1 does not go with %2 bits").arg(compression).arg(bits);
        return hrDamaged;
    }
    if (bits < 16 && header->Colours > (1u << bits)) {
        *error =
            QStringLiteral("the BMP palette claims %1 colours for %2 bits").arg(header->Colours).arg(bits);
        return hrDamaged;
    }
    return hrOk;
}

std::optional<QSize> ReadHeader(TBytes data, const QString&, QString* error)
{
    const std::optional<TBmpHeader> read = ReadRasterHeader(data, ReadBmpHeader, "BMP", error);
    if (!read)
        return std::nullopt;
    const TBmpHeader& header = *read;
    const std::int64_t height = header.Height < 0 ? -header.Height : header.Height;
    if (header.Width > 0x7fffffff || height > 0x7fffffff) {
        if (error)
            *error = QStringLiteral("the image declares %1 x %2 pixels").arg(header.Width).arg(height);
        return std::nullopt;
    }
    return QSize(int(header.Width), int(height));
}

// One colour channel of a bit-field pixel as a 16-bit quantum: the field's bits moved to the top
// and the top bits repeated below them, as ImageMagick scales them.
struct TBitField
{
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Bits = 0;

    explicit TBitField(std::uint32_t mask) : Mask(mask)
    {
        if (mask == 0)
            return;
        Shift = std::countl_zero(mask);
        Bits = std::countl_one(mask << Shift);
    }
    std::uint32_t Quantum16(std::uint32_t pixel, bool green) const
    {
        std::uint32_t v = ((pixel & Mask) << Shift) >> 16;
        if (Bits == 5)
            v |= (v & 0xe000) >> 5;
        if (green && Bits == 6)
            v |= (v & 0xc000) >> 6;
        if (Bits <= 8)
            v |= (v & 0xff00) >> 8;
        return v;
    }
    std::uint32_t Alpha16(std::uint32_t pixel) const
    {
        std::uint32_t v = ((pixel & Mask) << Shift) >> 16;
        if (Bits <= 8)
            v |= (v & 0xff00) >> 8;
        return v;
    }
    std::uint32_t Quantum32(std::uint32_t pixel) const
    {
        std::uint32_t v = ((pixel & Mask) << Shift) >> 16;
        if (Bits == 8)
            v |= v >> 8;
        return v;
    }
};

struct TBmpLayout
{
    TBmpHeader Header;
    int Width = 0;
    int Height = 0;
    bool BottomUp = true;
    std::array<std::uint8_t, 256 * 3> Palette{}; // RGB
    std::uint32_t PaletteSize = 0;
    bool Alpha = false;
    TBitField Red{0};
    TBitField Green{0};
    TBitField Blue{0};
    TBitField AlphaField{0};
};

// Palette indexes of one row to RGB; an index past the palette takes its first colour.
void IndexesToRgb(const TBmpLayout& layout, const std::uint8_t* indexes, std::uint8_t* out)
{
    for (int x = 0; x < layout.Width; ++x) {
        const std::uint32_t index = indexes[x] < layout.PaletteSize ? indexes[x] : 0;
        std::memcpy(out + std::size_t(x) * 3, layout.Palette.data() + std::size_t(index) * 3, 3);
    }
}

// One stored row of an uncompressed picture to RGB.
void StoredRowToRgb(const TBmpLayout& layout, const std::uint8_t* row, std::uint8_t* indexes,
                    std::uint8_t* out)
{
    const int width = layout.Width;
    switch (layout.Header.Bits) {
    case 1:
        for (int x = 0; x < width; ++x)
            indexes[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        IndexesToRgb(layout, indexes, out);
        return;
    case 4:
        for (int x = 0; x < width; ++x)
            indexes[x] = (x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4;
        IndexesToRgb(layout, indexes, out);
        return;
    case 8:
        IndexesToRgb(layout, row, out);
        return;
    case 24:
        for (int x = 0; x < width; ++x, row += 3, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
        return;
    case 16:
        for (int x = 0; x < width; ++x, row += 2, out += 3) {
            const std::uint32_t pixel = row[0] | std::uint32_t(row[1]) << 8;
            const std::uint32_t r = layout.Red.Quantum16(pixel, false);
            const std::uint32_t g = layout.Green.Quantum16(pixel, true);
            const std::uint32_t b = layout.Blue.Quantum16(pixel, false);
            if (layout.Alpha)
                QuantaOverWhite(out, r, g, b, layout.AlphaField.Alpha16(pixel));
            else
                QuantaToRgb(out, r, g, b);
        }
        return;
    default: // 32
        for (int x = 0; x < width; ++x, row += 4, out += 3) {
            const std::uint32_t pixel = row[0] | std::uint32_t(row[1]) << 8 | std::uint32_t(row[2]) << 16 |
                                        std::uint32_t(row[3]) << 24;
            const std::uint32_t r = layout.Red.Quantum32(pixel);
            const std::uint32_t g = layout.Green.Quantum32(pixel);
            const std::uint32_t b = layout.Blue.Quantum32(pixel);
            if (layout.Alpha)
                QuantaOverWhite(out, r, g, b, layout.AlphaField.Quantum32(pixel));
            else
                QuantaToRgb(out, r, g, b);
        }
        return;
    }
}

int PictureRow(const TBmpLayout& layout, int stored)
{
    return layout.BottomUp ? layout.Height - 1 - stored : stored;
}

std::uint64_t StoredRowBytes(const TBmpLayout& layout)
{
    return (std::uint64_t(layout.Width) * layout.Header.Bits + 31) / 32 * 4;
}

// The rows of an uncompressed picture; the caller has checked that the file holds them all.
TDecodeResult DecodeStored(const TFileBytes& file, const TBmpLayout& layout, TPictureRows& picture,
                           const TDecodeDeadline& deadline)
{
    const std::uint64_t rowBytes = StoredRowBytes(layout);
    std::vector<std::uint8_t> indexes(layout.Header.Bits <= 8 ? std::size_t(layout.Width) : 0);
    const std::uint8_t* rows = file.At(layout.Header.PixelOffset);
    for (int stored = 0; stored < layout.Height; ++stored) {
        if (deadline.Passed())
            return DecodeTimedOut();
        const int y = PictureRow(layout, stored);
        std::uint8_t* out = picture.Row(y);
        if (!out)
            continue;
        StoredRowToRgb(layout, rows + rowBytes * std::uint64_t(stored), indexes.data(), out);
        picture.Done(y);
    }
    return {};
}

// Run-length encoded palette pixels. The position moves as ImageMagick's decoder moves it: a run
// that passes a row's end goes on in the next row, the end-of-line code goes to the start of
// the row after the one it counts as current, a delta moves right and up. Rows behind the
// position are final; the row it counts as current and the one after stay open, so a run that
// spills one row over and an end of line after it come out as there. A position further ahead
// closes the rows it passed.
class TRleRows
{
public:
    TRleRows(const TBmpLayout& layout, TPictureRows& picture)
        : m_layout(layout), m_picture(picture), m_width(std::uint64_t(layout.Width)),
          m_end(std::uint64_t(layout.Width) * std::uint64_t(layout.Height)),
          m_open(std::size_t(layout.Width) * 2, 0)
    {}

    bool AtEnd() const { return m_y >= std::uint64_t(m_layout.Height); }
    // Room left in the picture from the position.
    std::uint64_t Room() const
    {
        const std::uint64_t at = m_y * m_width + m_x;
        return at < m_end ? m_end - at : 0;
    }
    void Put(std::uint8_t index)
    {
        const std::uint64_t at = m_y * m_width + m_x;
        const std::uint64_t row = at / m_width;
        if (row > m_y + 1) {
            CloseUpTo(row - 1);
            m_y = row - 1;
            m_x = at - m_y * m_width;
        }
        m_open[(row & 1) * m_width + at % m_width] = index;
        ++m_x;
    }
    void EndOfLine()
    {
        m_x = 0;
        ++m_y;
        CloseUpTo(m_y);
    }
    // False when the move leaves the picture.
    bool Delta(std::uint32_t dx, std::uint32_t dy)
    {
        m_x += dx;
        m_y += dy;
        CloseUpTo(std::min<std::uint64_t>(m_y, std::uint64_t(m_layout.Height)));
        return m_y * m_width + m_x <= m_end;
    }
    // Gives every row not given yet (unwritten pixels are palette index 0).
    void Finish() { CloseUpTo(std::uint64_t(m_layout.Height)); }
    // False when the deadline passed while rows were given.
    bool InTime() const { return !m_late; }
    void SetDeadline(const TDecodeDeadline* deadline) { m_deadline = deadline; }

private:
    // Gives the rows before row to the picture.
    void CloseUpTo(std::uint64_t row)
    {
        row = std::min<std::uint64_t>(row, std::uint64_t(m_layout.Height));
        for (; m_closed < row; ++m_closed) {
            std::uint8_t* indexes = m_open.data() + (m_closed & 1) * m_width;
            const int y = PictureRow(m_layout, int(m_closed));
            if (std::uint8_t* out = m_picture.Row(y)) {
                IndexesToRgb(m_layout, indexes, out);
                m_picture.Done(y);
            }
            std::memset(indexes, 0, std::size_t(m_width));
            if (m_deadline && m_deadline->Passed())
                m_late = true;
        }
    }

    const TBmpLayout& m_layout;
    TPictureRows& m_picture;
    std::uint64_t m_width;
    std::uint64_t m_end;
    std::vector<std::uint8_t> m_open; // the open rows, by row number modulo 2
    std::uint64_t m_x = 0;
    std::uint64_t m_y = 0;
    std::uint64_t m_closed = 0;
    const TDecodeDeadline* m_deadline = nullptr;
    bool m_late = false;
};

TDecodeResult DecodeRunLength(const TFileBytes& file, const TBmpLayout& layout, TPictureRows& picture,
                              const TDecodeDeadline& deadline)
{
    const bool four = layout.Header.Compression == bcRle4;
    TRleRows rows(layout, picture);
    rows.SetDeadline(&deadline);
    std::size_t at = layout.Header.PixelOffset;
    const std::size_t size = file.Size();
    bool ended = false;
    for (std::uint32_t step = 0; !rows.AtEnd(); ++step) {
        // Codes that move nothing close no row: the clock is read now and then all the same.
        if (!rows.InTime() || ((step & 0xffff) == 0 && deadline.Passed()))
            return DecodeTimedOut();
        if (at + 2 > size)
            break;
        const std::uint32_t count = file.U8(at);
        const std::uint32_t value = file.U8(at + 1);
        at += 2;
        if (count > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(count, rows.Room());
            for (std::uint64_t i = 0; i < n; ++i)
                rows.Put(four ? std::uint8_t((i & 1) ? value & 0x0f : value >> 4) : std::uint8_t(value));
            continue;
        }
        if (value == 0) {
            rows.EndOfLine();
        } else if (value == 1) {
            ended = true;
            break;
        } else if (value == 2) {
            if (at + 2 > size)
                break;
            const std::uint32_t dx = file.U8(at);
            const std::uint32_t dy = file.U8(at + 1);
            at += 2;
            if (!rows.Delta(dx, dy))
                break;
        } else {
            // Absolute mode: value pixels, padded to a whole 16-bit word.
            const std::uint64_t n = std::min<std::uint64_t>(value, rows.Room());
            const std::uint64_t bytes = four ? (n + 1) / 2 : n;
            if (!file.Holds(at, bytes))
                break;
            const std::uint8_t* p = file.At(at);
            for (std::uint64_t i = 0; i < n; ++i)
                rows.Put(four ? std::uint8_t((i & 1) ? p[i / 2] & 0x0f : p[i / 2] >> 4) : p[i]);
            at += bytes;
            if (four ? (n & 3) == 1 || (n & 3) == 2 : (n & 1) != 0)
                ++at;
        }
    }
    if (!ended && !rows.AtEnd())
        return DecodeFailure("the run-length data of the BMP ends before the picture does");
    rows.Finish();
    if (!rows.InTime())
        return DecodeTimedOut();
    return {};
}

// Whether a 32-bit picture without bit fields uses its fourth byte: only a 40-byte header's, and
// only when some pixel's fourth byte is not 0.
bool UsesFourthByte(const TFileBytes& file, const TBmpLayout& layout)
{
    const std::uint64_t count = std::uint64_t(layout.Width) * std::uint64_t(layout.Height);
    if (!file.Holds(layout.Header.PixelOffset, count * 4))
        return false;
    const std::uint8_t* p = file.At(layout.Header.PixelOffset);
    for (std::uint64_t i = 0; i < count; ++i)
        if (p[i * 4 + 3] != 0)
            return true;
    return false;
}

TDecodeResult Decode(TBytes data, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    const TFileBytes file(data);
    TBmpLayout layout;
    QString error;
    const THeaderRead read = ReadBmpHeader(file, &layout.Header, &error);
    if (read != hrOk)
        return HeaderReadFailure(read, error);
    const TBmpHeader& header = layout.Header;
    const std::int64_t height = header.Height < 0 ? -header.Height : header.Height;
    if (!CheckClaimedSize(header.Width, height, &error))
        return DecodeFailure(error);
    layout.Width = int(header.Width);
    layout.Height = int(height);
    layout.BottomUp = header.Height > 0;

    if (header.Bits <= 8) {
        layout.PaletteSize = header.Colours ? header.Colours : 1u << header.Bits;
        const std::uint32_t entry = header.HeaderSize == 12 ? 3 : 4;
        const std::size_t start = 14 + std::size_t(header.HeaderSize);
        if (!file.Holds(start, std::uint64_t(layout.PaletteSize) * entry))
            return DecodeFailure("the BMP palette is cut short");
        for (std::uint32_t i = 0; i < layout.PaletteSize; ++i) {
            const std::uint8_t* p = file.At(start + std::size_t(i) * entry);
            layout.Palette[i * 3] = p[2];
            layout.Palette[i * 3 + 1] = p[1];
            layout.Palette[i * 3 + 2] = p[0];
        }
    } else if (header.Bits == 16 || header.Bits == 32) {
        std::array<std::uint32_t, 4> masks = header.Masks;
        if (header.Compression == bcRgb) {
            if (header.Bits == 16)
                masks = {0x7c00, 0x03e0, 0x001f, 0};
            else
                masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
        }
        layout.Alpha = header.Compression == bcBitFields && masks[3] != 0;
        if (header.Compression == bcRgb && header.Bits == 32 && header.HeaderSize == 40) {
            layout.Alpha = UsesFourthByte(file, layout);
            if (layout.Alpha)
                masks[3] = 0xff000000;
        }
        layout.Red = TBitField(masks[0]);
        layout.Green = TBitField(masks[1]);
        layout.Blue = TBitField(masks[2]);
        layout.AlphaField = TBitField(masks[3]);
    }

    const bool runLength = header.Compression == bcRle8 || header.Compression == bcRle4;
    // Checked before the picture is made: a short file claiming a large picture costs nothing.
    if (!runLength && !file.Holds(header.PixelOffset, StoredRowBytes(layout) * std::uint64_t(layout.Height)))
        return DecodeFailure("the BMP holds fewer pixels than it declares");
    TPictureRows picture;
    if (!picture.Start(layout.Width, layout.Height, request, &error))
        return DecodeFailure(error);
    TDecodeResult rows = runLength ? DecodeRunLength(file, layout, picture, deadline)
                                   : DecodeStored(file, layout, picture, deadline);
    if (!rows.Error.isEmpty())
        return rows;
    return picture.Result();
}

} // namespace

const TDecoder BmpDecoder = {"bmp", Suffixes, Sniff, ReadHeader, Decode};
