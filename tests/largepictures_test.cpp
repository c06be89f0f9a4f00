// Large pictures in the formats ImageMagick once decoded for us: with the system's ImageMagick
// policy as it is (Debian 12: memory 256 MiB, map 512 MiB, width and height 16,384 pixels, area
// 128 megapixels) each one decodes with its true size and colours, and in a scan a byte copy of
// each groups with it.
#include "largepictures.h"
#include "platform/imageloader.h"
#include "scan_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace largepictures;

struct TLargeCase
{
    const char* Name;
    const char* Suffix;
    int Width;
    int Height;
    bool (*Write)(const QString&, int, int, const TRows&);
    const char* Decoder;
};

// What each passes that ImageMagick, under that policy, refuses: a 16-bit RGBA pixel cache
// of 8 bytes a pixel past the 256 MiB memory limit (with the disk cache off, "cache resources
// exhausted"), or a side past 16,384 pixels ("width or height exceeds limit").
const TLargeCase LargeCases[] = {
    // 48 megapixels, a 45-megapixel camera's frame saved from Photoshop: a 384 MB cache.
    {"psd_8000x6000", "psd", 8000, 6000, WritePsd, "psd"},
    // 48 megapixels: a 384 MB cache.
    {"tga_8000x6000", "tga", 8000, 6000, WriteTga, "tga"},
    // 37 megapixels, a 36-megapixel camera's frame: a 296 MB cache.
    {"bmp_7400x5000", "bmp", 7400, 5000, WriteBmp, "bmp"},
    // 37 megapixels: a 296 MB cache.
    {"pcx_7400x5000", "pcx", 7400, 5000, WritePcx, "pcx"},
    // 18 megapixels, a panorama: within the memory limit, 18,000 wide.
    {"bmp_18000x1000", "bmp", 18000, 1000, WriteBmp, "bmp"},
    // 20 megapixels: 20,000 wide.
    {"psd_20000x1000", "psd", 20000, 1000, WritePsd, "psd"},
};

class LargePictureTest : public ::testing::TestWithParam<TLargeCase>
{};

TEST_P(LargePictureTest, DecodesReducedWithItsSizeAndColours)
{
    const TLargeCase& c = GetParam();
    TScanTree tree;
    const QString name = tree.Path(QStringLiteral("large.") + QLatin1String(c.Suffix));
    const int seed = 7;
    ASSERT_TRUE(c.Write(name, c.Width, c.Height, Cells(c.Width, c.Height, seed)));

    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    const TImageLoadResult result = LoadImage(name, options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_STREQ(result.Decoder, c.Decoder);
    EXPECT_EQ(result.FullSize, QSize(c.Width, c.Height));
    // Reduced while reading: the largest whole factor that still covers 64 x 64.
    const int factor = std::min(c.Width, c.Height) / 64;
    EXPECT_EQ(result.Image.size(), QSize(c.Width / factor, c.Height / factor));
    // Each cell's middle has the cell's colour, the right way up.
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column) {
            const QPoint middle((2 * column + 1) * result.Image.width() / 16,
                                (2 * row + 1) * result.Image.height() / 12);
            EXPECT_EQ(result.Image.pixel(middle) & 0xFFFFFF, CellColour(seed, column, row))
                << "cell " << column << "," << row;
        }
}

INSTANTIATE_TEST_SUITE_P(Pictures, LargePictureTest, ::testing::ValuesIn(LargeCases), CaseName);

class LargePictureScanTest : public TScanFixture
{};

TEST_F(LargePictureScanTest, EachGroupsWithItsByteCopy)
{
    Settings->ImageTypes |= (1u << itPSD) | (1u << itTGA) | (1u << itPCX);
    FileFinder->Filters.clear();
    Settings->FillMasks(FileFinder->Filters);
    Settings->Similarity = 95.0f;
    QList<QStringList> expected;
    int seed = 0;
    for (const TLargeCase& c : LargeCases) {
        const QString name = QString::fromLatin1(c.Name) + QLatin1Char('.') + QLatin1String(c.Suffix);
        const QString copy = QString::fromLatin1(c.Name) + QStringLiteral("-copy.") + QLatin1String(c.Suffix);
        ASSERT_TRUE(c.Write(tree.Path(name), c.Width, c.Height, Cells(c.Width, c.Height, ++seed)));
        tree.Copy(name, copy);
        expected.append({copy, name});
    }
    std::sort(expected.begin(), expected.end());
    AddFolder(QString());

    ASSERT_TRUE(RunScan());

    EXPECT_EQ(Relative(CorruptFiles), QStringList());
    EXPECT_EQ(Groups(), expected) << Show(Groups());
}

} // namespace
