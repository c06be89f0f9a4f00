// The readers of BMP, TGA, PCX, PSD and WBMP: every variant they read gives the very pixels
// ImageMagick gives for the same file, at full size and reduced; the variants they leave to
// ImageMagick still decode; damaged files are refused with a reason.
#include "platform/decoder.h"
#include "platform/imageloader.h"
#include "testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

std::span<const std::byte> BytesOf(const QByteArray& bytes)
{
    return std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
}

// A file written by ImageMagick's convert from its built-in rose (70 x 46) and the arguments;
// empty when convert fails.
QByteArray Convert(const QStringList& arguments, const QString& output)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("picture"));
    QProcess convert;
    convert.start(QStringLiteral("convert"), QStringList{QStringLiteral("rose:")} + arguments +
                                                 QStringList{output + QLatin1Char(':') + name});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) {
        ADD_FAILURE() << convert.readAllStandardError().toStdString();
        return {};
    }
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PutLe(QByteArray& bytes, qsizetype at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A test pattern: every pixel of a 37 x 23 picture a different mix, so a swapped channel, a
// turned row order or a shifted column shows.
std::uint32_t PatternPixel(int x, int y)
{
    return std::uint32_t((x * 7 + y * 3) & 0xFF) << 16 | std::uint32_t((x * 2 + y * 11) & 0xFF) << 8 |
           std::uint32_t((255 - x * 5 - y) & 0xFF);
}
constexpr int PatternWidth = 37;
constexpr int PatternHeight = 23;

// A BMP with a 40-byte header, stored bottom up or top down, with bits per pixel 16, 24 or 32
// and the given bit fields (none: plain RGB); alpha, when set, is the fourth byte's value.
QByteArray HandBmp(int bits, bool topDown, std::uint32_t compression, std::array<std::uint32_t, 4> masks,
                   int alpha = -1)
{
    const int width = PatternWidth;
    const int height = PatternHeight;
    const int rowBytes = (width * bits + 31) / 32 * 4;
    const int fields = compression == 3 ? 12 : compression == 6 ? 16 : 0;
    const int offset = 54 + fields;
    QByteArray bytes(offset + rowBytes * height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLe(bytes, 2, std::uint32_t(bytes.size()), 4);
    PutLe(bytes, 10, std::uint32_t(offset), 4);
    PutLe(bytes, 14, 40, 4);
    PutLe(bytes, 18, std::uint32_t(width), 4);
    PutLe(bytes, 22, std::uint32_t(topDown ? -height : height), 4);
    PutLe(bytes, 26, 1, 2);
    PutLe(bytes, 28, std::uint32_t(bits), 2);
    PutLe(bytes, 30, compression, 4);
    for (int i = 0; i < fields / 4; ++i)
        PutLe(bytes, 54 + 4 * i, masks[std::size_t(i)], 4);
    for (int y = 0; y < height; ++y) {
        const int stored = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = PatternPixel(x, y);
            const qsizetype at = offset + qsizetype(stored) * rowBytes + qsizetype(x) * (bits / 8);
            if (bits == 24) {
                PutLe(bytes, at, rgb, 3);
            } else if (bits == 32) {
                const std::uint32_t a = alpha >= 0 ? std::uint32_t((alpha + x * 9) & 0xFF) : 0u;
                PutLe(bytes, at, (rgb & 0xFFFFFF) | a << 24, 4);
            } else {
                // 16 bits: the pattern's own bits under the masks.
                PutLe(bytes, at, (rgb ^ rgb >> 16) & 0xFFFF, 2);
            }
        }
    }
    return bytes;
}

// A palette BMP compressed by hand as RLE8 or RLE4, with every kind of code: runs, absolute
// runs of odd lengths (padded), deltas that skip pixels (left at index 0), and end of bitmap.
// acrossRows: no end-of-line codes; runs flow from one row into the next, and the bitmap ends
// early, so the last rows stay index 0.
QByteArray HandRleBmp(bool four, bool acrossRows)
{
    const int width = PatternWidth;
    const int height = PatternHeight;
    const int colours = four ? 16 : 256;
    const int offset = 54 + 4 * colours;
    QByteArray bytes(offset, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLe(bytes, 10, std::uint32_t(offset), 4);
    PutLe(bytes, 14, 40, 4);
    PutLe(bytes, 18, std::uint32_t(width), 4);
    PutLe(bytes, 22, std::uint32_t(height), 4);
    PutLe(bytes, 26, 1, 2);
    PutLe(bytes, 28, four ? 4 : 8, 2);
    PutLe(bytes, 30, four ? 2 : 1, 4);
    PutLe(bytes, 46, std::uint32_t(colours), 4);
    for (int i = 0; i < colours; ++i)
        PutLe(bytes, 54 + 4 * i, PatternPixel(i % PatternWidth, i / PatternWidth), 4);
    const auto index = [&](int x, int stored) { return (x / 3 + stored * 5) % colours; };
    const auto put = [&](int value) { bytes.append(char(value)); };
    if (acrossRows) {
        // Runs of 11 pixels whatever the rows, for two thirds of the picture.
        for (int at = 0; at < width * height * 2 / 3; at += 11) {
            put(11);
            put(four ? (at % 16) << 4 | ((at + 1) % 16) : at % 256);
        }
        put(0);
        put(1);
        // ImageMagick reads past an end of bitmap that ends the file, and refuses it.
        put(0);
        put(0);
    } else {
        for (int stored = 0; stored < height; ++stored) {
            int x = 0;
            // An encoded run of 5.
            put(5);
            put(four ? index(0, stored) << 4 | index(1, stored) : index(0, stored));
            x += 5;
            if (stored % 7 == 3) {
                // A delta 3 right and none up, then one of 0 right and 1 up on the last row
                // but one, which leaves the rest of that row and the start of the next at 0.
                put(0);
                put(2);
                put(3);
                put(0);
                x += 3;
            }
            // An absolute run of 13 or 14 (odd counts need padding), then the rest as runs.
            const int absolute = 13 + stored % 2;
            put(0);
            put(absolute);
            QByteArray run;
            for (int i = 0; i < absolute; i += four ? 2 : 1)
                run.append(
                    char(four ? index(x + i, stored) << 4 | index(x + i + 1, stored) : index(x + i, stored)));
            bytes.append(run);
            if (run.size() % 2)
                put(0);
            x += absolute;
            while (x < width) {
                const int n = std::min(4, width - x);
                put(n);
                put(four ? index(x, stored) << 4 | index(x + 1, stored) : index(x, stored));
                x += n;
            }
            if (stored == height - 2) {
                put(0);
                put(2);
                put(0);
                put(1);
            } else {
                put(0);
                put(0);
            }
        }
        put(0);
        put(1);
    }
    PutLe(bytes, 2, std::uint32_t(bytes.size()), 4);
    return bytes;
}

// A PCX of the pattern with bits per pixel and planes as given, its rows run-length encoded
// (each row on its own, or the whole picture as one stream whose runs cross rows) or stored.
QByteArray HandPcx(int bits, int planes, int version, int encoding, bool acrossRows = false)
{
    const int width = PatternWidth;
    const int height = PatternHeight;
    const int rowBytes = ((width * bits + 7) / 8 + 1) / 2 * 2;
    QByteArray bytes(128, '\0');
    bytes[0] = 10;
    bytes[1] = char(version);
    bytes[2] = char(encoding);
    bytes[3] = char(bits);
    PutLe(bytes, 4, 3, 2); // left 3, top 5: the size is the span
    PutLe(bytes, 6, 5, 2);
    PutLe(bytes, 8, std::uint32_t(3 + width - 1), 2);
    PutLe(bytes, 10, std::uint32_t(5 + height - 1), 2);
    for (int i = 0; i < 16; ++i)
        PutLe(bytes, 16 + 3 * i, PatternPixel(i * 2, i), 3);
    bytes[65] = char(planes);
    PutLe(bytes, 66, std::uint32_t(rowBytes), 2);
    const int depth = bits * planes;
    QByteArray raw;
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < planes; ++plane) {
            QByteArray row(rowBytes, '\0');
            for (int x = 0; x < width; ++x) {
                const std::uint32_t rgb = PatternPixel(x, y);
                // Runs of equal values, so the encoding has something to do.
                const int value = bits == 8 && planes > 1 ? int(rgb >> (16 - 8 * plane)) & 0xF0
                                                          : ((x / 4 + y) % (1 << depth)) >> (bits * plane);
                if (bits == 8)
                    row[x] = char(value);
                else
                    row[x * bits / 8] =
                        char(row[x * bits / 8] | (value & ((1 << bits) - 1)) << (8 - bits - x * bits % 8));
            }
            raw.append(row);
        }
    const auto encode = [&](const QByteArray& data) {
        for (qsizetype i = 0; i < data.size();) {
            qsizetype n = 1;
            while (i + n < data.size() && n < 63 && data[i + n] == data[i])
                ++n;
            const auto value = std::uint8_t(data[i]);
            if (n > 1 || (value & 0xC0) == 0xC0)
                bytes.append(char(0xC0 | n));
            bytes.append(char(value));
            i += n;
        }
    };
    if (encoding == 0)
        bytes.append(raw);
    else if (acrossRows)
        encode(raw);
    else
        for (int row = 0; row < height * planes; ++row)
            encode(raw.mid(qsizetype(row) * rowBytes, rowBytes));
    if (bits == 8 && planes == 1) {
        bytes.append(char(12));
        for (int i = 0; i < 256; ++i)
            bytes.append(
                QByteArray::number(int(PatternPixel(i % 37, i / 37)), 16).rightJustified(6, '0').left(3));
    }
    return bytes;
}

// A PSD whose version resource says it was saved without a real composite (Photoshop's
// "maximize compatibility" off): the picture is its layers.
QByteArray WithoutComposite(QByteArray psd)
{
    const qsizetype resourcesAt = 30 + qFromBigEndian<quint32>(psd.constData() + 26);
    // "8BIM", id 0x0421, an empty name, 5 bytes: version 1, "has real merged data" 0; padded.
    const QByteArray block = QByteArray("8BIM\x04\x21\0\0\0\0\0\x05\0\0\0\x01\0\0", 18);
    const quint32 length = qFromBigEndian<quint32>(psd.constData() + resourcesAt);
    psd.insert(resourcesAt + 4 + length, block);
    qToBigEndian<quint32>(length + quint32(block.size()), psd.data() + resourcesAt);
    return psd;
}

struct TVariantCase
{
    const char* Name;
    const char* Suffix;
    const char* Decoder; // the decoder that reads it
    std::function<QByteArray()> Make;
    // The file whose ImageMagick reading ours must equal, where not the same one (see the case).
    std::function<QByteArray()> Reference = nullptr;
    // ImageMagick takes the rows as stored where the file says its first row is the bottom one
    // (a TGA's origin bit): ours are those rows turned over.
    bool StoredBottomUp = false;
};

QStringList Words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::function<QByteArray()> ByConvert(const char* arguments, const char* format)
{
    return [=] { return Convert(Words(arguments), QString::fromLatin1(format)); };
}

// clang-format off
const TVariantCase VariantCases[] = {
    {"bmp_24", ".bmp", "bmp", ByConvert("", "bmp3")},
    {"bmp_8_palette", ".bmp", "bmp", ByConvert("-type palette -compress none", "bmp3")},
    {"bmp_4_palette", ".bmp", "bmp", ByConvert("-colors 16 -type palette -define bmp:depth=4", "bmp3")},
    {"bmp_1_bilevel", ".bmp", "bmp", ByConvert("-monochrome", "bmp3")},
    {"bmp_rle8", ".bmp", "bmp", ByConvert("-type palette -compress rle", "bmp3")},
    {"bmp_rle8_every_code", ".bmp", "bmp", [] { return HandRleBmp(false, false); }},
    {"bmp_rle4_every_code", ".bmp", "bmp", [] { return HandRleBmp(true, false); }},
    {"bmp_rle8_runs_across_rows", ".bmp", "bmp", [] { return HandRleBmp(false, true); }},
    {"bmp_rle4_runs_across_rows", ".bmp", "bmp", [] { return HandRleBmp(true, true); }},
    {"bmp_os2_header", ".bmp", "bmp", ByConvert("-type palette", "bmp2")},
    {"bmp_v4_alpha_bitfields", ".bmp", "bmp", ByConvert("-alpha set -channel A -fx 0.6+0.4*u.r +channel", "bmp")},
    {"bmp_v5_24", ".bmp", "bmp", ByConvert("-define bmp:format=bmp4", "bmp")},
    {"bmp_top_down_24", ".bmp", "bmp", [] { return HandBmp(24, true, 0, {}); }},
    {"bmp_32_rgb", ".bmp", "bmp", [] { return HandBmp(32, false, 0, {}); }},
    {"bmp_32_rgb_fourth_byte_used", ".bmp", "bmp", [] { return HandBmp(32, false, 0, {}, 100); }},
    {"bmp_32_bitfields", ".bmp", "bmp", [] { return HandBmp(32, false, 3, {0xFF0000, 0xFF00, 0xFF, 0}); }},
    {"bmp_32_bitfields_10_bits", ".bmp", "bmp", [] { return HandBmp(32, false, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}); }},
    {"bmp_16_rgb555", ".bmp", "bmp", [] { return HandBmp(16, false, 0, {}); }},
    {"bmp_16_rgb565", ".bmp", "bmp", [] { return HandBmp(16, false, 3, {0xF800, 0x07E0, 0x001F, 0}); }},
    {"bmp_16_rgb444", ".bmp", "bmp", [] { return HandBmp(16, true, 3, {0x0F00, 0x00F0, 0x000F, 0}); }},
    {"tga_24", ".tga", "tga", ByConvert("", "tga"), nullptr, true},
    {"tga_24_rle", ".tga", "tga", ByConvert("-compress rle", "tga"), nullptr, true},
    {"tga_24_top_down", ".tga", "tga", ByConvert("-orient TopLeft", "tga")},
    {"tga_32_alpha", ".tga", "tga", ByConvert("-alpha set -channel A -fx 0.6+0.4*u.r +channel", "tga"), nullptr, true},
    {"tga_32_alpha_rle", ".tga", "tga", ByConvert("-alpha set -channel A -fx 0.6+0.4*u.r +channel -compress rle", "tga"),
     nullptr, true},
    {"tga_16", ".tga", "tga", ByConvert("-depth 5", "tga"), nullptr, true},
    {"tga_16_alpha_bit", ".tga", "tga", ByConvert("-alpha set -channel A -fx u.r>0.5 +channel -depth 5", "tga"), nullptr,
     true},
    {"tga_colour_mapped", ".tga", "tga", ByConvert("-type palette -orient TopLeft", "tga")},
    {"tga_colour_mapped_rle", ".tga", "tga", ByConvert("-type palette -compress rle", "tga"), nullptr, true},
    {"tga_colour_mapped_16_bit_entries", ".tga", "tga", ByConvert("-type palette -depth 5", "tga"), nullptr, true},
    {"tga_grey", ".tga", "tga", ByConvert("-colorspace gray -orient TopLeft", "tga")},
    {"tga_grey_rle", ".tga", "tga", ByConvert("-colorspace gray -compress rle", "tga"), nullptr, true},
    {"pcx_24", ".pcx", "pcx", ByConvert("", "pcx")},
    {"pcx_32_alpha", ".pcx", "pcx", ByConvert("-alpha set -channel A -fx 0.6+0.4*u.r +channel", "pcx")},
    {"pcx_8_palette", ".pcx", "pcx", ByConvert("-type palette", "pcx")},
    {"pcx_8_palette_hand", ".pcx", "pcx", [] { return HandPcx(8, 1, 5, 1); }},
    {"pcx_8_palette_runs_across_rows", ".pcx", "pcx", [] { return HandPcx(8, 1, 5, 1, true); }},
    {"pcx_8_palette_stored", ".pcx", "pcx", [] { return HandPcx(8, 1, 5, 0); }},
    {"pcx_24_hand", ".pcx", "pcx", [] { return HandPcx(8, 3, 5, 1); }},
    {"pcx_1_mono", ".pcx", "pcx", [] { return HandPcx(1, 1, 5, 1); }},
    {"pcx_2_cga", ".pcx", "pcx", [] { return HandPcx(2, 1, 5, 1); }},
    {"pcx_4_one_plane", ".pcx", "pcx", [] { return HandPcx(4, 1, 5, 1); }},
    {"pcx_4_planes_ega", ".pcx", "pcx", [] { return HandPcx(1, 4, 5, 1); }},
    {"pcx_4_planes_version_2", ".pcx", "pcx", [] { return HandPcx(1, 4, 2, 1); }},
    {"pcx_3_planes_version_3", ".pcx", "pcx", [] { return HandPcx(1, 3, 3, 1); }},
    {"psd_rgb_8", ".psd", "psd", ByConvert("", "psd")},
    {"psd_rgb_8_rle", ".psd", "psd", ByConvert("-compress rle", "psd")},
    {"psd_rgb_16", ".psd", "psd", ByConvert("-modulate 97 -depth 16", "psd")},
    {"psd_rgb_16_rle", ".psd", "psd", ByConvert("-modulate 97 -depth 16 -compress rle", "psd")},
    {"psd_grey_8", ".psd", "psd", ByConvert("-colorspace gray", "psd")},
    {"psd_grey_16_rle", ".psd", "psd", ByConvert("-colorspace gray -depth 16 -compress rle", "psd")},
    // ImageMagick refuses its own indexed PSD: the same palette picture as a BMP is the reference.
    {"psd_indexed", ".psd", "psd", ByConvert("-type palette", "psd"), ByConvert("-type palette -compress none", "bmp3")},
    {"psd_bitmap", ".psd", "psd", ByConvert("-type bilevel", "psd")},
    {"psd_layered", ".psd", "psd", ByConvert("( rose: -flop ) -compress rle", "psd")},
    {"psb_rgb_rle", ".psd", "psd", ByConvert("-compress rle", "psb")},
    // The composite's colours are taken as stored, flattened on white already: they are what
    // ImageMagick reads from the same picture saved without alpha.
    {"psd_rgb_alpha", ".psd", "psd", ByConvert("-alpha set -channel A -fx 0.6+0.4*u.r +channel", "psd"),
     ByConvert("", "psd")},
    {"psd_grey_alpha_rle", ".psd", "psd",
     ByConvert("-colorspace gray -alpha set -channel A -fx 0.6+0.4*u.r +channel -compress rle", "psd"),
     ByConvert("-colorspace gray", "psd")},
    {"wbmp", ".wbmp", "wbmp", ByConvert("", "wbmp")},
    // Left to ImageMagick.
    {"psd_cmyk", ".psd", "magick", ByConvert("-colorspace cmyk", "psd")},
    {"psd_saved_without_composite", ".psd", "magick", [] { return WithoutComposite(Convert({}, QStringLiteral("psd"))); }},
    {"pcx_2_planes", ".pcx", "magick", [] { return HandPcx(2, 2, 5, 1); }},
    {"tga_right_to_left", ".tga", "magick", [] {
         QByteArray bytes = Convert({}, QStringLiteral("tga"));
         bytes[17] = char(bytes[17] | 0x10);
         return bytes;
     }},
};
// clang-format on

class VariantTest : public ::testing::TestWithParam<TVariantCase>
{};

// Where two pictures differ: the count of differing pixels and the first of them.
std::string Difference(const QImage& ours, const QImage& theirs)
{
    if (ours.size() != theirs.size())
        return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            if (ours.pixel(x, y) != theirs.pixel(x, y)) {
                if (count++ == 0)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": ours " +
                            std::to_string(ours.pixel(x, y) & 0xFFFFFF) + ", ImageMagick's " +
                            std::to_string(theirs.pixel(x, y) & 0xFFFFFF);
            }
    return std::to_string(count) + " pixels differ;" + first;
}

TEST_P(VariantTest, GivesImageMagicksPixels)
{
    const TVariantCase& c = GetParam();
    const QByteArray bytes = c.Make();
    ASSERT_FALSE(bytes.isEmpty());
    TImageLoadOptions options;
    options.FormatHint = QString::fromLatin1(c.Suffix);
    const TImageLoadResult ours = LoadImageFromMemory(BytesOf(bytes), options);
    ASSERT_TRUE(ours.Ok) << ours.Error.toStdString();
    EXPECT_STREQ(ours.Decoder, c.Decoder);

    TDecodeRequest request;
    request.Suffix = QString::fromLatin1(c.Suffix);
    const QByteArray reference = c.Reference ? c.Reference() : bytes;
    const TDecodeResult theirs = MagickDecoder.Decode(BytesOf(reference), request);
    ASSERT_TRUE(theirs.Ok) << theirs.Error.toStdString();
    EXPECT_EQ(ours.FullSize, theirs.FullSize);
    const QImage expectedFull = c.StoredBottomUp ? theirs.Image.mirrored(false, true) : theirs.Image;
    EXPECT_TRUE(ours.Image == expectedFull) << Difference(ours.Image, expectedFull);

    // Reduced while reading: what the reduction of ImageMagick's whole picture gives.
    options.Width = 8;
    options.Height = 8;
    const TImageLoadResult reduced = LoadImageFromMemory(BytesOf(bytes), options);
    ASSERT_TRUE(reduced.Ok) << reduced.Error.toStdString();
    QImage expected = expectedFull;
    ShrinkToCover(expected, 8, 8);
    EXPECT_LT(reduced.Image.width(), ours.Image.width());
    EXPECT_TRUE(reduced.Image == expected) << Difference(reduced.Image, expected);
}

INSTANTIATE_TEST_SUITE_P(Variants, VariantTest, ::testing::ValuesIn(VariantCases), CaseName);

struct TDamagedCase
{
    const char* Name;
    const char* Suffix;
    const char* Decoder;
    std::function<QByteArray()> Make;
    const char* Error;
};

QByteArray Cut(const QByteArray& bytes, double share)
{
    return bytes.left(qsizetype(double(bytes.size()) * share));
}

// Bytes of a file changed at an offset (little or big endian as the format is).
QByteArray Patched(QByteArray bytes, qsizetype at, std::uint32_t value, int size, bool bigEndian = false)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * (bigEndian ? size - 1 - i : i)));
    return bytes;
}

// clang-format off
const TDamagedCase DamagedCases[] = {
    {"bmp_cut_in_the_pixels", ".bmp", "bmp", [] { return Cut(Convert({}, "bmp3"), 0.7); },
     "the BMP holds fewer pixels than it declares"},
    {"bmp_cut_in_the_palette", ".bmp", "bmp", [] { return Convert(Words("-type palette -compress none"), "bmp3").left(300); },
     "the BMP palette is cut short"},
    {"bmp_run_length_cut", ".bmp", "bmp", [] { return Cut(Convert(Words("-type palette -compress rle"), "bmp3"), 0.8); },
     "the run-length data of the BMP ends before the picture does"},
    {"bmp_two_planes", ".bmp", "bmp", [] { return Patched(Convert({}, "bmp3"), 26, 2, 2); },
     "a BMP has one plane, this one claims 2"},
    {"bmp_palette_larger_than_the_bits_allow", ".bmp", "bmp",
     [] { return Patched(Convert(Words("-colors 16 -type palette"), "bmp3"), 46, 17, 4); },
     "the BMP palette claims 17 colours for 4 bits"},
    {"bmp_run_length_of_24_bits", ".bmp", "bmp", [] { return Patched(Convert({}, "bmp3"), 30, 1, 4); },
     "BMP compression 1 does not go with 24 bits"},
    {"bmp_no_width", ".bmp", "bmp", [] { return Patched(Convert({}, "bmp3"), 18, 0, 4); },
     "the image declares no pixels (0 x 46)"},
    {"bmp_claims_a_billion_pixels", ".bmp", "bmp",
     [] { return Patched(Patched(Convert({}, "bmp3"), 18, 40000, 4), 22, 30000, 4); },
     "the image declares 40000 x 30000 pixels, more than can be decoded safely"},
    {"tga_cut_in_the_pixels", ".tga", "tga", [] { return Cut(Convert({}, "tga"), 0.7); },
     "the TGA holds fewer pixels than it declares"},
    {"tga_run_length_cut", ".tga", "tga", [] { return Cut(Convert(Words("-compress rle"), "tga"), 0.7); },
     "the TGA holds fewer pixels than it declares"},
    {"tga_cut_in_the_colour_map", ".tga", "tga", [] { return Convert(Words("-type palette"), "tga").left(300); },
     "the TGA colour map is cut short"},
    {"tga_unknown_type", ".tga", "tga", [] { return Patched(Convert({}, "tga"), 2, 5, 1); },
     "not a TGA picture of a known kind (type 5, 24 bits)"},
    {"pcx_cut_in_the_pixels", ".pcx", "pcx", [] { return Cut(Convert({}, "pcx"), 0.7); },
     "the PCX holds fewer pixels than it declares"},
    {"pcx_rows_shorter_than_the_width", ".pcx", "pcx", [] { return Patched(Convert({}, "pcx"), 66, 60, 2); },
     "the PCX rows are shorter than the picture is wide"},
    {"psd_cut_in_the_pixels", ".psd", "psd", [] { return Cut(Convert({}, "psd"), 0.9); },
     "the PSD holds fewer pixels than it declares"},
    {"psd_run_length_cut", ".psd", "psd", [] { return Cut(Convert(Words("-compress rle"), "psd"), 0.9); },
     "the PSD holds fewer pixels than it declares"},
    {"psd_run_length_row_too_short", ".psd", "psd", [] {
         // The first row's length claimed as 1: one code byte cannot make a row.
         const QByteArray psd = Convert(Words("-compress rle"), "psd");
         qsizetype at = 26;
         at += 4 + qFromBigEndian<quint32>(psd.constData() + at);
         at += 4 + qFromBigEndian<quint32>(psd.constData() + at);
         at += 4 + qFromBigEndian<quint32>(psd.constData() + at);
         return Patched(psd, at + 2, 1, 2, true);
     },
     "a run-length row of the PSD does not make a row of the picture"},
    {"psd_too_wide_for_a_psd", ".psd", "psd", [] { return Patched(Convert({}, "psd"), 18, 40000, 4, true); },
     "a PSD is at most 30000 pixels a side; this one claims 40000 x 46"},
    {"psd_no_width", ".psd", "psd", [] { return Patched(Convert({}, "psd"), 18, 0, 4, true); },
     "the image declares no pixels (0 x 46)"},
    {"psb_claims_a_billion_pixels", ".psd", "psd",
     [] { return Patched(Patched(Convert({}, "psb"), 18, 40000, 4, true), 14, 30000, 4, true); },
     "the image declares 40000 x 30000 pixels, more than can be decoded safely"},
    {"wbmp_cut_in_the_pixels", ".wbmp", "wbmp", [] { return Cut(Convert({}, "wbmp"), 0.7); },
     "the WBMP holds fewer pixels than it declares"},
};
// clang-format on

class DamagedTest : public ::testing::TestWithParam<TDamagedCase>
{};

TEST_P(DamagedTest, IsRefusedWithTheReason)
{
    const TDamagedCase& c = GetParam();
    const QByteArray bytes = c.Make();
    ASSERT_FALSE(bytes.isEmpty());
    for (const int side : {0, 16}) {
        TImageLoadOptions options;
        options.FormatHint = QString::fromLatin1(c.Suffix);
        options.Width = side;
        options.Height = side;
        const TImageLoadResult result = LoadImageFromMemory(BytesOf(bytes), options);
        EXPECT_FALSE(result.Ok);
        EXPECT_STREQ(result.Decoder, c.Decoder);
        EXPECT_EQ(result.Error.toStdString(), c.Error);
        EXPECT_TRUE(result.Image.isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTest, ::testing::ValuesIn(DamagedCases), CaseName);

} // namespace
