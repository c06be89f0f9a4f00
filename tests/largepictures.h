// Large pictures written row by row, without ImageMagick (whose convert refuses a side past
// the policy's 16,384 pixels): BMP, PSD, TGA, PCX and TIFF files of one picture, for the tests
// and the benchmarks of large decodes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace largepictures {

// Fills the RGB888 pixels of row y (0 at the top).
using TRows = std::function<void(int y, std::uint8_t* rgb)>;

// A picture of 8 x 6 cells, each one flat colour drawn from seed, so that pictures of other
// seeds look nothing alike and run-length encodings pack it tightly. With grain, every pixel
// varies a little around its cell's colour, as a photograph does, and packs poorly.
inline std::uint32_t CellColour(int seed, int column, int row)
{
    // Column times 8 plus row gives each of the 48 cells its own number, as rows stay below 8.
    // Unsigned arithmetic wraps, so a seed gives the same colours on every run, and a test can
    // call this again for the colour it expects.
    std::uint32_t h = std::uint32_t(seed) * 2654435761u ^ std::uint32_t(column * 8 + row) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & 0xFFFFFF;
}

// The returned function copies its parameters and depends on nothing but y, so a writer may ask
// for rows in any order and more than once.
inline TRows Cells(int width, int height, int seed, bool grain = false)
{
    return [=](int y, std::uint8_t* rgb) {
        // Widened before multiplying so a large y cannot overflow. With height 6000, y 999 falls
        // in row 0 and y 1000 in row 1.
        const int row = int(std::int64_t(y) * 6 / height);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = CellColour(seed, int(std::int64_t(x) * 8 / width), row);
            int noise = 0;
            // The top four bits give 0 to 15, so the noise runs from -8 to 7. All three channels
            // of a pixel shift alike.
            if (grain)
                noise = int((std::uint32_t(x) * 2246822519u ^ std::uint32_t(y) * 3266489917u) >> 28) - 8;
            for (int c = 0; c < 3; ++c) {
                const int value = int(colour >> (16 - 8 * c) & 0xFF) + noise;
                // Clamped because a bare cast would wrap: 250 + 7 is 257, which would become 1.
                rgb[std::size_t(x) * 3 + std::size_t(c)] = std::uint8_t(value < 0     ? 0
                                                                        : value > 255 ? 255
                                                                                      : value);
            }
        }
    };
}

// Writes a file in sequence and remembers the first failure: once m_ok is false, later writes and
// seeks do nothing. Callers can therefore emit a whole file unchecked and look at what Close
// returns.
class TWriter
{
public:
    explicit TWriter(const QString& name) : m_file(name) { m_ok = m_file.open(QIODevice::WriteOnly); }
    bool Ok() const { return m_ok; }
    void Bytes(const void* data, std::size_t size)
    {
        m_ok = m_ok && m_file.write(static_cast<const char*>(data), qint64(size)) == qint64(size);
    }
    // Writes the low size bytes, least significant first: Le(0x1234, 2) gives 34 12. Higher bytes
    // are dropped, and size must not exceed 4, the width of value.
    void Le(std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            Byte(std::uint8_t(value >> (8 * i)));
    }
    // Most significant byte first. The value is 64 bits wide so that fields of up to 8 bytes can
    // be written.
    void Be(std::uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            Byte(std::uint8_t(value >> (8 * i)));
    }
    void Byte(std::uint8_t value) { Bytes(&value, 1); }
    qint64 Position() const { return m_file.pos(); }
    void Seek(qint64 at) { m_ok = m_ok && m_file.seek(at); }
    bool Close()
    {
        m_file.close();
        // Checked after closing, since closing flushes buffered data and that last write can fail
        // too.
        return m_ok && m_file.error() == QFileDevice::NoError;
    }

private:
    QFile m_file;
    bool m_ok = false;
};

// PackBits, as PSD and TIFF pack a row: runs of 2 to 128 equal bytes and literals of up to 128.
inline void PackBits(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        // A run stops at 128, the longest its header byte can express.
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 2) {
            // A run of 2 is written as 255 and one of 128 as 129, each followed by the byte to
            // repeat.
            out.push_back(std::uint8_t(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        std::size_t literal = 1;
        // A literal ends just before two equal bytes, leaving them to the next run: 5 6 7 7 7
        // becomes 1 5 6, then 254 7. The first test keeps the look-ahead inside the row.
        while (i + literal < size && literal < 128 &&
               !(i + literal + 1 < size && data[i + literal] == data[i + literal + 1]))
            ++literal;
        out.push_back(std::uint8_t(literal - 1));
        out.insert(out.end(), data + i, data + i + literal);
        i += literal;
    }
}

// A 24-bit BMP with a 40-byte header, stored bottom up.
inline bool WriteBmp(const QString& name, int width, int height, const TRows& rows)
{
    TWriter out(name);
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
    const std::uint32_t rowBytes = (std::uint32_t(width) * 3 + 3) & ~3u;
    const std::uint64_t size = 54 + std::uint64_t(rowBytes) * std::uint64_t(height);
    out.Bytes("BM", 2);
    out.Le(std::uint32_t(size), 4);
    out.Le(0, 4);
    out.Le(54, 4);
    out.Le(40, 4);
    out.Le(std::uint32_t(width), 4);
    out.Le(std::uint32_t(height), 4);
    out.Le(1, 2);
    out.Le(24, 2);
    out.Le(0, 4);
    out.Le(std::uint32_t(rowBytes) * std::uint32_t(height), 4);
    out.Le(2835, 4);
    out.Le(2835, 4);
    out.Le(0, 4);
    out.Le(0, 4);
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
    // The padding bytes stay zero, because the loop below touches only the first width * 3.
    std::vector<std::uint8_t> row(rowBytes, 0);
    // The height in the header is positive, which means the bottom row comes first.
    for (int y = height - 1; y >= 0; --y) {
        rows(y, rgb.data());
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the outer channels swap.
            row[std::size_t(x) * 3] = rgb[std::size_t(x) * 3 + 2];
            row[std::size_t(x) * 3 + 1] = rgb[std::size_t(x) * 3 + 1];
            row[std::size_t(x) * 3 + 2] = rgb[std::size_t(x) * 3];
        }
        out.Bytes(row.data(), row.size());
    }
    return out.Close();
}

// An 8-bit RGB PSD (a PSB when a side passes 30,000) of the composite alone, its planes
// PackBits-encoded row by row as Photoshop saves them.
inline bool WritePsd(const QString& name, int width, int height, const TRows& rows)
{
    // Decides the version number and the width of two kinds of field below, which must all agree.
    const bool large = width > 30000 || height > 30000;
    TWriter out(name);
    out.Bytes("8BPS", 4);
    out.Be(large ? 2 : 1, 2);
    out.Be(0, 6);
    out.Be(3, 2);
    out.Be(std::uint64_t(height), 4);
    out.Be(std::uint64_t(width), 4);
    out.Be(8, 2);
    out.Be(3, 2);
    out.Be(0, 4);             // colour mode data
    out.Be(0, 4);             // image resources
    out.Be(0, large ? 8 : 4); // layers and masks
    out.Be(1, 2);             // PackBits
    const int lengthBytes = large ? 4 : 2;
    // Packed lengths are known only after packing, yet their table precedes the pixels. Zeros hold
    // its place until the lengths are filled in: 18,000 entries of 2 bytes for a height of 6000.
    const qint64 table = out.Position();
    std::vector<std::uint32_t> lengths(std::size_t(height) * 3);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        out.Be(0, lengthBytes);
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
    std::vector<std::uint8_t> plane(std::size_t(width), 0);
    std::vector<std::uint8_t> packed;
    // Whole planes follow one another, red, green, then blue, so each row is requested three times
    // and must come out the same each time.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y) {
            rows(y, rgb.data());
            for (int x = 0; x < width; ++x)
                plane[std::size_t(x)] = rgb[std::size_t(x) * 3 + std::size_t(c)];
            PackBits(plane.data(), plane.size(), packed);
            lengths[std::size_t(c) * std::size_t(height) + std::size_t(y)] = std::uint32_t(packed.size());
            out.Bytes(packed.data(), packed.size());
        }
    // The second pass writes as many entries of the same size as were reserved, so it ends exactly
    // where the pixel data begins.
    out.Seek(table);
    for (const std::uint32_t length : lengths)
        out.Be(length, lengthBytes);
    return out.Close();
}

// A 24-bit true-colour TGA, run-length encoded within each row, stored bottom up (origin at
// the lower left, as the format has it by default).
inline bool WriteTga(const QString& name, int width, int height, const TRows& rows)
{
    TWriter out(name);
    out.Byte(0);
    out.Byte(0);
    out.Byte(10);
    out.Le(0, 2);
    out.Le(0, 2);
    out.Byte(0);
    out.Le(0, 2);
    out.Le(0, 2);
    out.Le(std::uint32_t(width), 2);
    out.Le(std::uint32_t(height), 2);
    out.Byte(24);
    out.Byte(0);
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
    std::vector<std::uint8_t> packed;
    for (int y = height - 1; y >= 0; --y) {
        rows(y, rgb.data());
        packed.clear();
        for (int x = 0; x < width;) {
            const auto same = [&](int a, int b) {
                return std::equal(rgb.begin() + a * 3, rgb.begin() + a * 3 + 3, rgb.begin() + b * 3);
            };
            int run = 1;
            // Runs never cross into the next row and stop at 128, since the packet header has
            // seven bits for the length less one.
            while (x + run < width && run < 128 && same(x, x + run))
                ++run;
            const std::uint8_t* p = rgb.data() + std::size_t(x) * 3;
            const std::uint8_t bgr[3] = {p[2], p[1], p[0]};
            if (run >= 2) {
                // The top bit marks a run: three equal pixels give 0x82 and one colour.
                packed.push_back(std::uint8_t(0x80 | (run - 1)));
                packed.insert(packed.end(), bgr, bgr + 3);
            } else {
                // A lone pixel becomes a literal packet of one, four bytes in all, so a picture
                // without runs grows by a third.
                packed.push_back(0);
                packed.insert(packed.end(), bgr, bgr + 3);
            }
            x += run;
        }
        out.Bytes(packed.data(), packed.size());
    }
    return out.Close();
}

// A 24-bit PCX (three 8-bit planes), version 5, run-length encoded row by row.
inline bool WritePcx(const QString& name, int width, int height, const TRows& rows)
{
    TWriter out(name);
    // Rounded up to an even count: a width of 7 takes 8 bytes per plane row.
    const int rowBytes = (width + 1) / 2 * 2;
    std::uint8_t header[128] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The header holds the last column and row, not the size: a width of 7400 is stored as 7399,
    // bytes E7 1C. The first column and row stay zero.
    header[8] = std::uint8_t((width - 1) & 0xFF);
    header[9] = std::uint8_t((width - 1) >> 8);
    header[10] = std::uint8_t((height - 1) & 0xFF);
    header[11] = std::uint8_t((height - 1) >> 8);
    header[65] = 3;
    header[66] = std::uint8_t(rowBytes & 0xFF);
    header[67] = std::uint8_t(rowBytes >> 8);
    header[68] = 1;
    out.Bytes(header, sizeof header);
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
    std::vector<std::uint8_t> plane(std::size_t(rowBytes), 0);
    std::vector<std::uint8_t> packed;
    for (int y = 0; y < height; ++y) {
        rows(y, rgb.data());
        packed.clear();
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x < width; ++x)
                plane[std::size_t(x)] = rgb[std::size_t(x) * 3 + std::size_t(c)];
            // Covers the padding byte as well, and starts afresh for each plane, so no run spans
            // two planes.
            for (int x = 0; x < rowBytes;) {
                int run = 1;
                while (x + run < rowBytes && run < 63 && plane[std::size_t(x + run)] == plane[std::size_t(x)])
                    ++run;
                const std::uint8_t value = plane[std::size_t(x)];
                // A byte with both top bits set reads as a run count, so even a single such value
                // needs a count before it: 0xC8 alone is written C1 C8, while 0x64 stands by
                // itself. The remaining six bits limit a run to 63.
                if (run > 1 || (value & 0xC0) == 0xC0)
                    packed.push_back(std::uint8_t(0xC0 | run));
                packed.push_back(value);
                x += run;
            }
        }
        out.Bytes(packed.data(), packed.size());
    }
    return out.Close();
}

// An uncompressed 8-bit RGB baseline TIFF, 64 rows a strip.
inline bool WriteTiff(const QString& name, int width, int height, const TRows& rows)
{
    TWriter out(name);
    constexpr int StripRows = 64;
    // Rounded up so that a short last strip counts: 5000 rows make 79 strips.
    const int strips = (height + StripRows - 1) / StripRows;
    const std::uint32_t rowBytes = std::uint32_t(width) * 3;
    constexpr int Entries = 10;
    const std::uint32_t ifd = 8;
    // All offsets are computed before anything is written, so the order and sizes of the writes
    // below must match this layout. The directory takes 2 + 120 + 4 bytes from offset 8, which
    // puts the extra data at 134.
    const std::uint32_t extra = ifd + 2 + Entries * 12 + 4;
    const std::uint32_t bitsAt = extra;
    const std::uint32_t offsetsAt = bitsAt + 6;
    const std::uint32_t countsAt = offsetsAt + 4 * std::uint32_t(strips);
    const std::uint32_t pixelsAt = countsAt + 4 * std::uint32_t(strips);
    out.Bytes("II", 2);
    out.Le(42, 2);
    out.Le(ifd, 4);
    out.Le(Entries, 2);
    const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        out.Le(tag, 2);
        out.Le(type, 2);
        out.Le(count, 4);
        out.Le(value, 4);
    };
    // Entries must be in ascending tag order, and their number must equal Entries.
    entry(256, 4, 1, std::uint32_t(width));
    entry(257, 4, 1, std::uint32_t(height));
    // Three 16-bit depths do not fit in the entry's four value bytes, so it holds their offset
    // instead.
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    // One strip keeps its offset and length in the entries themselves.
    entry(273, 4, std::uint32_t(strips), strips == 1 ? pixelsAt : offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, StripRows);
    entry(279, 4, std::uint32_t(strips), strips == 1 ? rowBytes * std::uint32_t(height) : countsAt);
    entry(284, 3, 1, 1);
    out.Le(0, 4);
    out.Le(8, 2);
    out.Le(8, 2);
    out.Le(8, 2);
    // Both tables are written even for a single strip, whose entries do not point to them, because
    // pixelsAt counts their space.
    for (int s = 0; s < strips; ++s)
        out.Le(pixelsAt + std::uint32_t(s) * StripRows * rowBytes, 4);
    // The last strip holds just the rows left over: a height of 100 gives strips of 64 and 36
    // rows.
    for (int s = 0; s < strips; ++s)
        out.Le(std::uint32_t(std::min(StripRows, height - s * StripRows)) * rowBytes, 4);
    std::vector<std::uint8_t> rgb(rowBytes);
    // Strips lie back to back without padding, so writing the rows top down fills them in order.
    for (int y = 0; y < height; ++y) {
        rows(y, rgb.data());
        out.Bytes(rgb.data(), rgb.size());
    }
    return out.Close();
}

} // namespace largepictures
