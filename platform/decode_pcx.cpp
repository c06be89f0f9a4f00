// ZSoft PCX, read row by row: one plane of 1, 2, 4 or 8 bits with its palette, two to four
// one-bit planes (up to 16 colours), and 24-bit colour in three planes (with alpha in a
// fourth), run-length encoded or plain. Other plane layouts go to the next decoder.
#include "platform/decoder.h"
#include "platform/rasterrows.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr std::array<const char*, 1> Suffixes = {".pcx"};

constexpr std::size_t HeaderBytes = 128;

struct TPcxHeader
{
    std::uint32_t Version = 0;
    std::uint32_t Encoding = 0;
    std::uint32_t Bits = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::uint32_t Planes = 0;
    std::uint32_t RowBytes = 0; // per plane
};

// Manufacturer 10, a known version, a sane bit depth: the same test ImageMagick's reader takes
// the content for PCX by.
bool Sniff(TBytes head)
{
    return head.size() >= HeaderBytes && head[0] == std::byte(10) && head[1] <= std::byte(5) &&
           head[2] == std::byte(1) &&
           (head[3] == std::byte(1) || head[3] == std::byte(2) || head[3] == std::byte(4) ||
            head[3] == std::byte(8));
}

THeaderRead ReadPcxHeader(const TFileBytes& file, TPcxHeader* header, QString* error)
{
    if (!file.Holds(0, HeaderBytes) || file.U8(0) != 10) {
        *error = QStringLiteral("not a PCX file");
        return hrDamaged;
    }
    header->Version = file.U8(1);
    header->Encoding = file.U8(2);
    header->Bits = file.U8(3);
    const std::int64_t left = file.Le16(4);
    const std::int64_t top = file.Le16(6);
    const std::int64_t right = file.Le16(8);
    const std::int64_t bottom = file.Le16(10);
    header->Width = (right >= left ? right - left : left - right) + 1;
    header->Height = (bottom >= top ? bottom - top : top - bottom) + 1;
    header->Planes = file.U8(65);
    header->RowBytes = file.Le16(66);
    const std::uint32_t bits = header->Bits;
    const std::uint32_t planes = header->Planes;
    if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || planes == 0 || planes > 6) {
        *error =
            QStringLiteral("PCX pixels of %1 bits in %2 planes are not a known kind").arg(bits).arg(planes);
        return hrDamaged;
    }
    if (std::uint64_t(header->RowBytes) * 8 < std::uint64_t(header->Width) * bits) {
        *error = QStringLiteral("the PCX rows are shorter than the picture is wide");
        return hrDamaged;
    }
    const bool readable =
        planes == 1 || (bits == 1 && planes <= 4) || (bits == 8 && (planes == 3 || planes == 4));
    if (!readable)
        return hrHandOver;
    return hrOk;
}

std::optional<QSize> ReadHeader(TBytes data, const QString&, QString* error)
{
    const std::optional<TPcxHeader> read = ReadRasterHeader(data, ReadPcxHeader, "PCX", error);
    if (!read)
        return std::nullopt;
    const TPcxHeader& header = *read;
    return QSize(int(header.Width), int(header.Height));
}

// The encoded bytes of the picture, unpacked one row (all planes) at a time; a run may go on
// into the next row.
class TPcxUnpacker
{
public:
    TPcxUnpacker(const TFileBytes& file, bool encoded) : m_file(file), m_encoded(encoded) {}
    // Fills count bytes; false when the data ends first.
    bool Fill(std::uint8_t* out, std::size_t count)
    {
        if (!m_encoded) {
            if (!m_file.Holds(m_at, count))
                return false;
            std::memcpy(out, m_file.At(m_at), count);
            m_at += count;
            return true;
        }
        std::size_t done = 0;
        while (done < count) {
            if (m_left == 0) {
                if (!m_file.Holds(m_at, 1))
                    return false;
                const std::uint32_t packet = m_file.U8(m_at++);
                if ((packet & 0xC0) != 0xC0) {
                    out[done++] = std::uint8_t(packet);
                    continue;
                }
                if (!m_file.Holds(m_at, 1))
                    return false;
                m_left = packet & 0x3F;
                m_value = std::uint8_t(m_file.U8(m_at++));
                continue;
            }
            const std::size_t n = std::min<std::size_t>(m_left, count - done);
            std::memset(out + done, m_value, n);
            done += n;
            m_left -= std::uint32_t(n);
        }
        return true;
    }
    // Where the bytes after the last one filled lie (a run's rest is dropped with the data).
    std::size_t End() const { return m_at; }

private:
    const TFileBytes& m_file;
    bool m_encoded;
    std::size_t m_at = HeaderBytes;
    std::uint32_t m_left = 0;
    std::uint8_t m_value = 0;
};

TDecodeResult Decode(TBytes data, const TDecodeRequest& request)
{
    const TDecodeDeadline deadline;
    const TFileBytes file(data);
    TPcxHeader header;
    QString error;
    const THeaderRead read = ReadPcxHeader(file, &header, &error);
    if (read != hrOk)
        return HeaderReadFailure(read, error);
    if (!CheckClaimedSize(header.Width, header.Height, &error))
        return DecodeFailure(error);
    const int width = int(header.Width);
    const int height = int(header.Height);
    const std::uint32_t planes = header.Planes;
    const std::uint32_t depth = header.Bits * planes;
    const bool direct = header.Bits == 8 && planes > 1;
    const bool encoded = header.Encoding != 0;
    const std::size_t rowBytes = std::size_t(header.RowBytes) * planes;
    // Checked before anything is made: the fewest bytes the rows can take (a run packet of two
    // bytes holds at most 63).
    const std::uint64_t total = std::uint64_t(rowBytes) * std::uint64_t(height);
    if (!file.Holds(HeaderBytes, encoded ? total / 63 * 2 : total))
        return DecodeFailure("the PCX holds fewer pixels than it declares");

    // The palette: the header's 16 colours, then zeros; for one bit white and black (0 is white,
    // as ImageMagick has it); for 256 colours of a version-5 file the table that follows the
    // picture data.
    std::array<std::uint8_t, 256 * 3> palette{};
    std::memcpy(palette.data(), file.At(16), 48);
    std::uint32_t colours = 16;
    if ((header.Bits != 8 || planes == 1) && (header.Version == 3 || header.Version == 5 || depth == 1))
        colours = std::min<std::uint32_t>(1u << std::min<std::uint32_t>(depth, 8), 256);
    if (!direct && (header.Version == 5 || depth == 1)) {
        if (depth == 1) {
            palette.fill(0);
            std::memset(palette.data(), 255, 3);
        } else if (colours > 16) {
            // The table starts one byte (its marker) after the picture data.
            TPcxUnpacker skip(file, encoded);
            std::vector<std::uint8_t> row(rowBytes);
            for (int y = 0; y < height; ++y) {
                if (deadline.Passed())
                    return DecodeTimedOut();
                if (!skip.Fill(row.data(), row.size()))
                    return DecodeFailure("the PCX holds fewer pixels than it declares");
            }
            const std::size_t start = skip.End() + 1;
            if (start < file.Size())
                std::memcpy(palette.data(), file.At(start), std::min<std::size_t>(768, file.Size() - start));
        }
    }

    TPictureRows picture;
    if (!picture.Start(width, height, request, &error))
        return DecodeFailure(error);
    TPcxUnpacker unpacker(file, encoded);
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < height; ++y) {
        if (deadline.Passed())
            return DecodeTimedOut();
        if (!unpacker.Fill(row.data(), row.size()))
            return DecodeFailure("the PCX holds fewer pixels than it declares");
        std::uint8_t* out = picture.Row(y);
        if (!out)
            continue;
        const std::uint8_t* p = row.data();
        const std::size_t plane = header.RowBytes;
        if (direct) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t r = p[x];
                const std::uint32_t g = p[plane + std::size_t(x)];
                const std::uint32_t b = p[2 * plane + std::size_t(x)];
                std::uint8_t* o = out + std::size_t(x) * 3;
                if (planes == 4) {
                    const std::uint32_t a = p[3 * plane + std::size_t(x)] * 257;
                    QuantaOverWhite(o, r * 257, g * 257, b * 257, a);
                } else {
                    o[0] = std::uint8_t(r);
                    o[1] = std::uint8_t(g);
                    o[2] = std::uint8_t(b);
                }
            }
        } else {
            for (int x = 0; x < width; ++x) {
                std::uint32_t index = 0;
                if (planes > 1) {
                    for (std::uint32_t i = 0; i < planes; ++i)
                        index |= ((p[i * plane + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1u) << i;
                } else if (header.Bits == 8) {
                    index = p[x];
                } else {
                    const std::uint32_t bits = header.Bits;
                    const std::uint32_t perByte = 8 / bits;
                    const std::uint32_t shift = 8 - bits * (1 + std::uint32_t(x) % perByte);
                    index = (p[std::size_t(x) / perByte] >> shift) & ((1u << bits) - 1);
                }
                if (index >= colours)
                    index = 0;
                std::memcpy(out + std::size_t(x) * 3, palette.data() + std::size_t(index) * 3, 3);
            }
        }
        picture.Done(y);
    }
    return picture.Result();
}

} // namespace

const TDecoder PcxDecoder = {"pcx", Suffixes, Sniff, ReadHeader, Decode};
