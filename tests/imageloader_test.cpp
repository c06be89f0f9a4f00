// Image loading: every file type at a reduced size with its true size, the camera-RAW
// modes, header-only reads, damaged files and parallel decoding.
#include "platform/imageloader.h"

#include "testimages.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

namespace {

struct TTypeCase
{
    const char* Name;
    const char* File;
    int FullWidth;
    int FullHeight;
    const char* Decoder;
    // A colour copy of the rose picture: how far each channel's mean may lie from the
    // lossless reference (0: not compared).
    double ColourTolerance = 0;
    // The same pixels as the reference, exactly.
    bool SamePixels = false;
};

// One real sample of each file type. Rose pictures are 70 x 46 unless resized.
constexpr TTypeCase TypeCases[] = {
    {"jpeg", "img_rose.jpg", 70, 46, "turbojpeg", 12},
    {"jpeg_cmyk", "img_rose_cmyk.jpg", 70, 46, "turbojpeg", 25},
    {"gif", "img_rose.gif", 70, 46, "vips", 12},
    {"png_with_alpha", "img_alpha.png", 80, 60, "vips"},
    {"tiff", "img_rose.tif", 70, 46, "vips", 12},
    {"tiff_fax_compressed", "img_fax.tif", 70, 46, "vips"},
    {"raw_fax", "img_rose.fax", 2592, 46, "magick"},
    {"jpeg2000", "img_rose.jp2", 70, 46, "vips", 12},
    {"tga", "img_rose.tga", 70, 46, "tga", 12},
    {"pcx", "img_rose.pcx", 70, 46, "pcx", 12},
    {"bmp", "img_rose.bmp", 70, 46, "bmp", 12},
    {"bmp_rle", "img_rose.rle", 70, 46, "bmp", 12},
    {"wmf", "img_shapes.wmf", 60, 45, "magick"},
    {"emf", "img_shapes.emf", 80, 60, "emf2svg"},
    {"ico", "img_rose.ico", 48, 32, "magick", 12},
    {"cur", "img_rose.cur", 48, 32, "magick", 12},
    {"wbmp", "img_rose.wbmp", 70, 46, "wbmp"},
    {"ppm", "img_rose.ppm", 70, 46, "vips", 12, true},
    {"psd", "img_rose.psd", 48, 32, "psd", 12},
    {"camera_raw", "img_preview.dng", 64, 44, "libraw"},
    {"dicom", "img_rose.dcm", 70, 46, "dcmtk", 12},
    {"jpeg_xr", "img_rose.jxr", 70, 46, "jxrlib", 12},
    {"webp", "img_rose.webp", 70, 46, "vips", 12},
    {"heic", "img_rose.heic", 70, 46, "vips", 12},
    {"avif", "img_rose.avif", 70, 46, "vips", 12},
};

class TypeTest : public ::testing::TestWithParam<TTypeCase>
{};

// A picture that came out right is not one flat colour.
bool HasDetail(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

TEST_P(TypeTest, DecodesReducedWithItsFullSize)
{
    const TTypeCase& c = GetParam();
    TImageLoadOptions options;
    options.Width = 16;
    options.Height = 16;
    const TImageLoadResult result = LoadImage(TestDataFile(c.File), options);
    ASSERT_TRUE(result.Ok) << c.File << ": " << result.Error.toStdString();
    EXPECT_STREQ(result.Decoder, c.Decoder);
    if (c.FullWidth > 0) {
        EXPECT_EQ(result.FullSize.width(), c.FullWidth);
    }
    if (c.FullHeight > 0) {
        EXPECT_EQ(result.FullSize.height(), c.FullHeight);
    }
    EXPECT_EQ(result.Image.format(), QImage::Format_RGB888);
    EXPECT_EQ(result.LoadedSize, result.Image.size());
    // Covers the request, and is smaller than the file's picture when that is large enough.
    EXPECT_GE(result.LoadedSize.width(), std::min(16, result.FullSize.width()));
    EXPECT_GE(result.LoadedSize.height(), std::min(16, result.FullSize.height()));
    if (result.FullSize.width() >= 32 && result.FullSize.height() >= 32) {
        EXPECT_LT(result.LoadedSize.width(), result.FullSize.width());
    }
    EXPECT_TRUE(HasDetail(result.Image));
}

// Mean of each channel over the whole picture.
std::array<double, 3> MeanColour(const QImage& image)
{
    std::array<double, 3> sum{};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
        }
    for (double& v : sum)
        v /= double(image.width()) * image.height();
    return sum;
}

// The lossless rose picture read here, not by the loader: a binary PPM file is a short text
// header and the samples. A null image when the file is not of that form.
QImage ReferenceRose()
{
    QFile file(TestDataFile("img_rose.ppm"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    // The magic number, width, height and largest sample, with blanks and comments between.
    const auto word = [&] {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
                ++at;
            if (at < bytes.size() && bytes[at] == '#')
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            else
                break;
        }
        const qsizetype start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.mid(start, at - start);
    };
    if (word() != "P6")
        return {};
    const int width = word().toInt();
    const int height = word().toInt();
    if (word() != "255" || width <= 0 || height <= 0)
        return {};
    ++at; // the one blank before the samples
    const qsizetype line = 3 * qsizetype(width);
    if (bytes.size() - at != line * height)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + at + y * line, std::size_t(line));
    return image;
}

TEST_P(TypeTest, DecodesAtFullSize)
{
    const TTypeCase& c = GetParam();
    const TImageLoadResult result = LoadImage(TestDataFile(c.File));
    ASSERT_TRUE(result.Ok) << c.File << ": " << result.Error.toStdString();
    EXPECT_EQ(result.LoadedSize, result.FullSize);
    if (c.ColourTolerance == 0)
        return;
    // Channels in the right order and the right range: close to the lossless reference
    // (lossy and palette formats drift a little, CMYK by its profile conversion, a swapped
    // red and blue by far more).
    const QImage reference = ReferenceRose();
    ASSERT_FALSE(reference.isNull());
    if (c.SamePixels)
        EXPECT_TRUE(result.Image == reference);
    const QImage scaled =
        reference.scaled(result.Image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto expected = MeanColour(scaled);
    const auto actual = MeanColour(result.Image);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], c.ColourTolerance) << "channel " << i;
}

TEST_P(TypeTest, ReadsTheHeaderSize)
{
    const TTypeCase& c = GetParam();
    QString error;
    const auto size = ReadImageSize(TestDataFile(c.File), &error);
    ASSERT_TRUE(size.has_value()) << c.File << ": " << error.toStdString();
    const TImageLoadResult decoded = LoadImage(TestDataFile(c.File));
    EXPECT_EQ(*size, decoded.FullSize);
}

TEST_P(TypeTest, DecodesFromMemoryWithTheSuffixAsHint)
{
    const TTypeCase& c = GetParam();
    QFile file(TestDataFile(c.File));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TImageLoadOptions options;
    options.FormatHint = QString::fromUtf8(std::strrchr(c.File, '.'));
    const TImageLoadResult result = LoadImageFromMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())), options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_STREQ(result.Decoder, c.Decoder);
}

QByteArray ReadAll(const char* name)
{
    QFile file(TestDataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TImageLoadResult LoadBytes(const QByteArray& bytes, const char* fileName)
{
    TImageLoadOptions options;
    options.Width = 16;
    options.Height = 16;
    options.FormatHint = QString::fromUtf8(fileName);
    return LoadImageFromMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())), options);
}

// Every decoder meets files cut short and bytes overwritten throughout: each load comes
// back (decoded or refused with a reason) instead of crashing or hanging.
TEST_P(TypeTest, SurvivesCutAndDamagedCopies)
{
    const TTypeCase& c = GetParam();
    const QByteArray bytes = ReadAll(c.File);
    ASSERT_FALSE(bytes.isEmpty());
    for (const qsizetype cut :
         {qsizetype(1), bytes.size() / 8, bytes.size() / 3, bytes.size() / 2, bytes.size() - 16}) {
        const QByteArray part = bytes.left(cut);
        const TImageLoadResult result = LoadBytes(part, c.File);
        EXPECT_TRUE(result.Ok || !result.Error.isEmpty()) << "cut at " << cut;
        ReadImageSizeFromMemory(
            std::span(reinterpret_cast<const std::byte*>(part.constData()), std::size_t(part.size())),
            QString::fromUtf8(c.File));
    }
    for (int k = 1; k < 16; ++k) {
        QByteArray damaged = bytes;
        const qsizetype at = damaged.size() * k / 16;
        damaged[at] = char(damaged[at] ^ 0xFF);
        const TImageLoadResult result = LoadBytes(damaged, c.File);
        EXPECT_TRUE(result.Ok || !result.Error.isEmpty()) << "byte " << at;
        ReadImageSizeFromMemory(
            std::span(reinterpret_cast<const std::byte*>(damaged.constData()), std::size_t(damaged.size())),
            QString::fromUtf8(c.File));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFileType, TypeTest, ::testing::ValuesIn(TypeCases), CaseName);

struct TBrokenCase
{
    const char* Name;
    const char* File;
};

// Damaged files: each must be a failure with a reason, never a crash, a hang or a huge
// allocation.
// clang-format off
constexpr TBrokenCase BrokenCases[] = {
    {"truncated_jpeg", "img_truncated.jpg"},
    {"truncated_png", "img_truncated.png"},
    {"bomb_png_100000_square", "img_bomb.png"},
    {"bomb_jpeg_65000_square", "img_bomb.jpg"},
    {"zero_bytes", "img_empty.jpg"},
    {"bit_flipped_png_header", "img_bitflip.png"},
    {"not_an_image", "img_not_an_image.txt"},
};
// clang-format on

class BrokenTest : public ::testing::TestWithParam<TBrokenCase>
{};

TEST_P(BrokenTest, IsAFailureWithAReason)
{
    const TBrokenCase& c = GetParam();
    // The file is there: what fails below is its damage, never a missing file.
    ASSERT_TRUE(QFileInfo(TestDataFile(c.File)).isFile()) << c.File;
    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    const TImageLoadResult reduced = LoadImage(TestDataFile(c.File), options);
    EXPECT_FALSE(reduced.Ok);
    EXPECT_FALSE(reduced.Error.isEmpty());
    EXPECT_TRUE(reduced.Image.isNull());
    const TImageLoadResult full = LoadImage(TestDataFile(c.File));
    EXPECT_FALSE(full.Ok);
    // A good file decodes right after a bad one: no decoder is left in a broken state.
    EXPECT_TRUE(LoadImage(TestDataFile("img_rose.png"), options).Ok);
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, BrokenTest, ::testing::ValuesIn(BrokenCases), CaseName);

TEST(ImageLoaderHeader, RefusesDamagedAndHostileHeaders)
{
    QString error;
    EXPECT_FALSE(ReadImageSize(TestDataFile("img_empty.jpg"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadImageSize(TestDataFile("no_such_file.jpg")).has_value());
    // The header itself is readable; its size is what a decoder must refuse.
    const auto bomb = ReadImageSize(TestDataFile("img_bomb.png"));
    ASSERT_TRUE(bomb.has_value());
    EXPECT_EQ(*bomb, QSize(100000, 100000));
    TImageLoadOptions identify;
    identify.RawMode = rlmIdentify;
    EXPECT_FALSE(LoadImage(TestDataFile("img_bomb.png"), identify).Ok);
}

struct TDamagedContainerCase
{
    const char* Name;
    const char* Damaged;
    const char* Good;
    const char* Reason = nullptr; // found in the error where the check before the library tells
};

// Containers whose damage once crashed the program or exhausted its memory before any
// pixel was read: a DICOM element claiming a length of nearly 4 GiB in a small file (also
// where the file names no transfer syntax and only the byte order DCMTK guesses shows it),
// and JPEG XR directories whose entries make the container parser fail an assert.
// clang-format off
constexpr TDamagedContainerCase DamagedContainerCases[] = {
    {"dicom_length_past_the_end", "img_damaged_dicom_length.dcm", "img_rose.dcm", "runs past the end"},
    {"dicom_length_past_the_end_without_preamble", "img_damaged_dicom_length_nopreamble.dcm", "img_rose.dcm",
     "runs past the end"},
    {"dicom_length_past_the_end_in_the_other_byte_order", "img_damaged_dicom_guessed_order.dcm", "img_rose.dcm",
     "runs past the end"},
    {"jpeg_xr_directory", "img_damaged_jxr_ifd.jxr", "img_rose.jxr"},
    {"jpeg_xr_directory_value", "img_damaged_jxr_ifd_value.jxr", "img_rose.jxr"},
};
// clang-format on

class DamagedContainerTest : public ::testing::TestWithParam<TDamagedContainerCase>
{};

TEST_P(DamagedContainerTest, HeaderAndDecodeFailWithAReasonAndTheDecoderStillWorks)
{
    const TDamagedContainerCase& c = GetParam();
    QFile file(TestDataFile(c.Damaged));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto data = std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
    const QString suffix = QString::fromLatin1(std::strrchr(c.Damaged, '.'));

    QString error;
    EXPECT_FALSE(ReadImageSizeFromMemory(data, suffix, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    if (c.Reason) {
        EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << error.toStdString();
    }
    error.clear();
    EXPECT_FALSE(ReadImageSize(TestDataFile(c.Damaged), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    TImageLoadOptions options;
    options.FormatHint = suffix;
    const TImageLoadResult fromMemory = LoadImageFromMemory(data, options);
    EXPECT_FALSE(fromMemory.Ok);
    EXPECT_FALSE(fromMemory.Error.isEmpty());
    const TImageLoadResult fromFile = LoadImage(TestDataFile(c.Damaged));
    EXPECT_FALSE(fromFile.Ok);
    EXPECT_FALSE(fromFile.Error.isEmpty());

    EXPECT_EQ(ReadImageSize(TestDataFile(c.Good)), QSize(70, 46));
    const TImageLoadResult good = LoadImage(TestDataFile(c.Good));
    ASSERT_TRUE(good.Ok) << good.Error.toStdString();
    EXPECT_EQ(good.Image.size(), QSize(70, 46));
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedContainerTest, ::testing::ValuesIn(DamagedContainerCases),
                         CaseName);

// The length check made before DCMTK reads a file walks every encoding's element headers,
// sequences of defined and undefined length and encapsulated pixel data: none of these
// sound files may be taken for damaged.
TEST(ImageLoaderDicom, SoundEncodingsPassTheLengthCheck)
{
    for (const char* name :
         {"img_dicom_explicit_sequence.dcm", "img_dicom_implicit_sequence.dcm", "img_dicom_big_endian.dcm",
          "img_dicom_deflated.dcm", "img_dicom_no_meta_header.dcm"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadImageSize(TestDataFile(name)), QSize(24, 16));
        const TImageLoadResult result = LoadImage(TestDataFile(name));
        ASSERT_TRUE(result.Ok) << result.Error.toStdString();
        EXPECT_EQ(result.Image.size(), QSize(24, 16));
    }
}

TEST(ImageLoaderHeader, IdentifyReadsAnyFormatWithoutPixels)
{
    TImageLoadOptions identify;
    identify.RawMode = rlmIdentify;
    const TImageLoadResult result = LoadImage(TestDataFile("img_rose.webp"), identify);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_EQ(result.FullSize, QSize(70, 46));
    EXPECT_TRUE(result.Image.isNull());
}

TEST(ImageLoader, MissingFileIsAFailure)
{
    const TImageLoadResult result = LoadImage(TestDataFile("no_such_file.jpg"));
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.isEmpty());
}

TEST(ImageLoader, FlattensTransparencyOnWhite)
{
    const TImageLoadResult result = LoadImage(TestDataFile("img_alpha.png"));
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.Image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(result.Image.pixel(20, 20), qRgb(255, 0, 0));
}

struct TShapeCase
{
    const char* File;
    QPoint Red;  // inside the red rectangle
    QPoint Blue; // inside the blue ellipse
};

// Both metafiles draw a red rectangle and a blue ellipse on white, 80 x 60 units; the WMF
// is rendered at 72 of its 96 units per inch.
TEST(ImageLoader, RendersTheShapesOfMetafiles)
{
    for (const TShapeCase& c : {TShapeCase{"img_shapes.emf", {20, 30}, {57, 35}},
                                TShapeCase{"img_shapes.wmf", {15, 22}, {43, 26}}}) {
        const TImageLoadResult result = LoadImage(TestDataFile(c.File));
        ASSERT_TRUE(result.Ok) << c.File;
        const QRgb red = result.Image.pixel(c.Red);
        const QRgb blue = result.Image.pixel(c.Blue);
        EXPECT_GT(qRed(red), 200) << c.File;
        EXPECT_LT(qBlue(red), 60) << c.File;
        EXPECT_GT(qBlue(blue), 200) << c.File;
        EXPECT_LT(qRed(blue), 60) << c.File;
        EXPECT_EQ(result.Image.pixel(result.Image.width() - 3, 2), qRgb(255, 255, 255)) << c.File;
    }
}

// An EMF header whose description lies outside the header record is drawn without it: the
// converter would read the text wherever the offset points, with length 0 up to a NUL.
TEST(ImageLoader, EmfWithAStrayDescriptionStillRenders)
{
    QFile file(TestDataFile("img_shapes.emf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    struct TStray
    {
        quint32 Length; // UTF-16 characters
        quint32 Offset;
    };
    for (const TStray stray : {TStray{0, quint32(bytes.size())}, TStray{8, 100}, TStray{4, 80}}) {
        QByteArray damaged = bytes;
        qToLittleEndian(stray.Length, damaged.data() + 60);
        qToLittleEndian(stray.Offset, damaged.data() + 64);
        TImageLoadOptions options;
        options.FormatHint = QStringLiteral(".emf");
        const TImageLoadResult result = LoadImageFromMemory(
            std::span(reinterpret_cast<const std::byte*>(damaged.constData()), std::size_t(damaged.size())),
            options);
        ASSERT_TRUE(result.Ok) << stray.Offset << ": " << result.Error.toStdString();
        EXPECT_GT(qRed(result.Image.pixel(20, 30)), 200) << stray.Offset;
    }
}

TEST(ImageLoader, ContentDecidesOverAMisleadingSuffix)
{
    QFile file(TestDataFile("img_rose.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TImageLoadOptions options;
    options.FormatHint = QStringLiteral("picture.jpg");
    const TImageLoadResult result = LoadImageFromMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())), options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_STREQ(result.Decoder, "vips");
}

struct TJpegScaleCase
{
    const char* Name;
    int Width;
    int Height;
    QSize Loaded;
};

// The 70 x 46 rose: the largest of 1/2, 1/4, 1/8 that still covers the request.
const TJpegScaleCase JpegScaleCases[] = {
    {"full_size_when_none_requested", 0, 0, QSize(70, 46)},
    {"half_covers_16", 16, 16, QSize(35, 23)},
    {"eighth_exactly_covers", 9, 6, QSize(9, 6)},
    {"quarter_when_eighth_is_too_small", 10, 6, QSize(18, 12)},
    {"full_when_half_is_too_small", 36, 10, QSize(70, 46)},
    {"never_enlarged", 500, 500, QSize(70, 46)},
};

class JpegScaleTest : public ::testing::TestWithParam<TJpegScaleCase>
{};

TEST_P(JpegScaleTest, PicksTheDctReduction)
{
    const TJpegScaleCase& c = GetParam();
    TImageLoadOptions options;
    options.Width = c.Width;
    options.Height = c.Height;
    const TImageLoadResult result = LoadImage(TestDataFile("img_rose.jpg"), options);
    ASSERT_TRUE(result.Ok);
    EXPECT_EQ(result.LoadedSize, c.Loaded);
    EXPECT_EQ(result.FullSize, QSize(70, 46));
}

INSTANTIATE_TEST_SUITE_P(Requests, JpegScaleTest, ::testing::ValuesIn(JpegScaleCases), CaseName);

// img_exif_thumb.jpg: the rose, EXIF orientation 6, a 35 x 23 plain blue EXIF thumbnail.
TEST(ImageLoaderJpeg, LoadsTheExifThumbnailOnRequest)
{
    TImageLoadOptions options;
    options.EmbeddedThumbnail = true;
    const TImageLoadResult thumb = LoadImage(TestDataFile("img_exif_thumb.jpg"), options);
    ASSERT_TRUE(thumb.Ok);
    EXPECT_TRUE(thumb.IsThumbnail);
    EXPECT_EQ(thumb.LoadedSize, QSize(35, 23));
    EXPECT_EQ(thumb.FullSize, QSize(70, 46));
    EXPECT_GT(qBlue(thumb.Image.pixel(17, 11)), 200);
    EXPECT_LT(qRed(thumb.Image.pixel(17, 11)), 50);

    const TImageLoadResult picture = LoadImage(TestDataFile("img_exif_thumb.jpg"));
    ASSERT_TRUE(picture.Ok);
    EXPECT_FALSE(picture.IsThumbnail);
    EXPECT_EQ(picture.LoadedSize, QSize(70, 46));
}

TEST(ImageLoaderJpeg, WithoutAThumbnailTheRequestLoadsThePicture)
{
    TImageLoadOptions options;
    options.EmbeddedThumbnail = true;
    const TImageLoadResult result = LoadImage(TestDataFile("img_rose.jpg"), options);
    ASSERT_TRUE(result.Ok);
    EXPECT_FALSE(result.IsThumbnail);
    EXPECT_EQ(result.LoadedSize, QSize(70, 46));
}

TEST(ImageLoaderJpeg, TurnsUprightOnlyWhenAsked)
{
    const TImageLoadResult stored = LoadImage(TestDataFile("img_exif_thumb.jpg"));
    ASSERT_TRUE(stored.Ok);
    EXPECT_EQ(stored.Orientation, 6);
    EXPECT_FALSE(stored.OrientationApplied);
    EXPECT_EQ(stored.LoadedSize, QSize(70, 46));

    TImageLoadOptions options;
    options.ApplyOrientation = true;
    const TImageLoadResult upright = LoadImage(TestDataFile("img_exif_thumb.jpg"), options);
    ASSERT_TRUE(upright.Ok);
    EXPECT_TRUE(upright.OrientationApplied);
    EXPECT_EQ(upright.LoadedSize, QSize(46, 70));
    EXPECT_EQ(upright.FullSize, QSize(70, 46));
    // Orientation 6 is turned 90 degrees clockwise: the stored bottom-left corner comes
    // to the top-left.
    EXPECT_EQ(upright.Image.pixel(0, 0), stored.Image.pixel(0, 45));
    EXPECT_EQ(upright.Image.pixel(45, 0), stored.Image.pixel(0, 0));
}

// img_preview.dng: 64 x 44 sensor picture, a 24 x 16 RGB thumbnail and a 64 x 84 JPEG
// preview with black bands of 20 rows above and below. img_nothumb.dng: the mosaic alone.
struct TRawCase
{
    const char* Name;
    const char* File;
    TRawLoadMode Mode;
    bool Ok;
    bool HasThumbnail;
    QSize Loaded; // empty: no pixels
};

const TRawCase RawCases[] = {
    {"identify", "img_preview.dng", rlmIdentify, true, true, QSize()},
    {"exif_thumbnail", "img_preview.dng", rlmExifThumbnail, true, true, QSize(64, 84)},
    {"embedded_preview", "img_preview.dng", rlmEmbeddedPreview, true, true, QSize(64, 84)},
    {"full_decode", "img_preview.dng", rlmFullDecode, true, true, QSize(64, 44)},
    {"identify_without_thumbnail", "img_nothumb.dng", rlmIdentify, true, false, QSize()},
    {"no_preview_to_extract", "img_nothumb.dng", rlmEmbeddedPreview, false, false, QSize()},
    {"full_decode_without_thumbnail", "img_nothumb.dng", rlmFullDecode, true, false, QSize(64, 44)},
};

class RawTest : public ::testing::TestWithParam<TRawCase>
{};

TEST_P(RawTest, LoadsInTheRequestedMode)
{
    const TRawCase& c = GetParam();
    TImageLoadOptions options;
    options.RawMode = c.Mode;
    const TImageLoadResult result = LoadImage(TestDataFile(c.File), options);
    ASSERT_EQ(result.Ok, c.Ok) << result.Error.toStdString();
    if (!c.Ok) {
        EXPECT_FALSE(result.Error.isEmpty());
        return;
    }
    EXPECT_STREQ(result.Decoder, "libraw");
    EXPECT_EQ(result.FullSize, QSize(64, 44));
    EXPECT_EQ(result.HasExifThumbnail, c.HasThumbnail);
    EXPECT_EQ(result.Image.isNull(), c.Loaded.isEmpty());
    if (!c.Loaded.isEmpty()) {
        EXPECT_EQ(result.LoadedSize, c.Loaded);
        EXPECT_EQ(result.IsThumbnail, c.Mode != rlmFullDecode);
        EXPECT_TRUE(HasDetail(result.Image));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RawTest, ::testing::ValuesIn(RawCases), CaseName);

// img_thumb_chunky.dng and img_thumb_planar.dng hold the same 24 x 16 thumbnail, its samples
// interleaved in one and one plane per colour in the other. LibRaw 0.20 overruns its buffer
// when it reads the planar kind; the loader reads that one itself, to the same picture.
TEST(ImageLoaderRaw, PlanarThumbnailReadsLikeTheInterleavedOne)
{
    for (const TRawLoadMode mode : {rlmExifThumbnail, rlmEmbeddedPreview}) {
        TImageLoadOptions options;
        options.RawMode = mode;
        const TImageLoadResult chunky = LoadImage(TestDataFile("img_thumb_chunky.dng"), options);
        const TImageLoadResult planar = LoadImage(TestDataFile("img_thumb_planar.dng"), options);
        ASSERT_TRUE(chunky.Ok) << chunky.Error.toStdString();
        ASSERT_TRUE(planar.Ok) << planar.Error.toStdString();
        EXPECT_TRUE(planar.IsThumbnail);
        EXPECT_EQ(planar.LoadedSize, QSize(24, 16));
        EXPECT_EQ(planar.FullSize, QSize(64, 44));
        EXPECT_TRUE(HasDetail(planar.Image));
        EXPECT_EQ(planar.Image, chunky.Image);
    }
}

TEST(ImageLoaderRaw, HalfSizeDecodeIsHalfTheSensor)
{
    TImageLoadOptions options;
    options.RawHalfSize = true;
    const TImageLoadResult result = LoadImage(TestDataFile("img_preview.dng"), options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_EQ(result.LoadedSize, QSize(32, 22));
    EXPECT_EQ(result.FullSize, QSize(64, 44));
}

TEST(ImageLoaderRaw, ACameraSuffixOnOtherContentStillDecodes)
{
    QFile file(TestDataFile("img_rose.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TImageLoadOptions options;
    options.FormatHint = QStringLiteral(".nef");
    const TImageLoadResult result = LoadImageFromMemory(
        std::span(reinterpret_cast<const std::byte*>(bytes.constData()), std::size_t(bytes.size())), options);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_STREQ(result.Decoder, "turbojpeg");
}

// A camera-sized BMP (24 megapixels) goes through ImageMagick's memory limits, which are
// far below what a parallel scan of such files would ask at once.
TEST(ImageLoaderLimits, DecodesALargeBmp)
{
    QImage large(6000, 4000, QImage::Format_RGB888);
    large.fill(qRgb(10, 200, 30));
    const QString name = TestHomeDir() + "large.bmp";
    ASSERT_TRUE(large.save(name, "BMP"));
    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    std::vector<std::thread> workers;
    std::atomic<int> decoded{0};
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            const TImageLoadResult result = LoadImage(name, options);
            if (result.Ok && result.FullSize == QSize(6000, 4000) &&
                result.Image.pixel(10, 10) == qRgb(10, 200, 30))
                ++decoded;
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(decoded.load(), 3);
    QFile::remove(name);
}

// Every sample and every damaged file on 8 threads at once, several rounds: each result
// must equal the one decoded alone.
TEST(ImageLoaderThreads, DecodesTheSampleSetOnEightThreads)
{
    std::vector<QString> files;
    for (const TTypeCase& c : TypeCases)
        files.push_back(TestDataFile(c.File));
    for (const TBrokenCase& c : BrokenCases)
        files.push_back(TestDataFile(c.File));
    TImageLoadOptions options;
    options.Width = 32;
    options.Height = 32;
    std::vector<TImageLoadResult> alone;
    for (const QString& name : files)
        alone.push_back(LoadImage(name, options));

    constexpr int Threads = 8;
    constexpr int Rounds = 4;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round)
                for (std::size_t i = 0; i < files.size(); ++i) {
                    const std::size_t k = (i + std::size_t(t) * 3) % files.size();
                    const TImageLoadResult result = LoadImage(files[k], options);
                    if (result.Ok != alone[k].Ok || result.FullSize != alone[k].FullSize ||
                        result.Image != alone[k].Image) {
                        ++mismatches;
                        ADD_FAILURE() << files[k].toStdString() << ": " << result.Error.toStdString();
                    }
                }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches.load(), 0);
}

std::span<const std::byte> BytesOf(const QByteArray& bytes)
{
    return std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
}

QByteArray ReadTestFile(const char* name)
{
    QFile file(TestDataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TThumbnailHeadCase
{
    const char* Name;
    const char* File; // nullptr: the large JPEG with a thumbnail
    qsizetype Cut;    // bytes given; -1 for all, -2 for all but the last byte of the scan header
    TThumbnailHeadState Wanted;
};

const TThumbnailHeadCase ThumbnailHeadCases[] = {
    {"NotAJpeg", "img_rose.png", -1, thNone},
    {"JpegWithoutExif", "img_rose.jpg", -1, thNone},
    {"ExifWithoutThumbnail", "exif_camera.jpg", -1, thNone},
    {"CutInTheExifBlock", nullptr, 100, thNeedMore},
    {"CutInTheScanHeader", nullptr, -2, thNeedMore},
    {"TooShortToTell", nullptr, 2, thNeedMore},
    {"WholeFile", nullptr, -1, thComplete},
};

class JpegThumbnailHeadTest : public ::testing::TestWithParam<TThumbnailHeadCase>
{};

TEST_P(JpegThumbnailHeadTest, TellsWhetherTheHeadSuffices)
{
    const TThumbnailHeadCase& c = GetParam();
    QByteArray bytes = c.File ? ReadTestFile(c.File) : LargeJpegWithExifThumbnail();
    ASSERT_FALSE(bytes.isEmpty());
    if (c.Cut == -2)
        bytes.truncate(qsizetype(JpegThumbnailHead(BytesOf(bytes)).Length) - 1);
    else if (c.Cut >= 0)
        bytes.truncate(c.Cut);
    EXPECT_EQ(JpegThumbnailHead(BytesOf(bytes)).State, c.Wanted);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegThumbnailHeadTest, ::testing::ValuesIn(ThumbnailHeadCases), CaseName);

// The head alone loads the same thumbnail, full size and orientation as the whole file.
TEST(ImageLoaderJpeg, TheHeadLoadsWhatTheWholeFileLoads)
{
    const QByteArray file = LargeJpegWithExifThumbnail();
    const TThumbnailHead head = JpegThumbnailHead(BytesOf(file));
    ASSERT_EQ(head.State, thComplete);
    EXPECT_LT(head.Length, std::size_t(file.size()) / 4);
    // A longer head answers the same.
    EXPECT_EQ(JpegThumbnailHead(BytesOf(file.left(qsizetype(head.Length) + 1000))).Length, head.Length);

    TImageLoadOptions options;
    options.Width = 64;
    options.Height = 64;
    options.EmbeddedThumbnail = true;
    const TImageLoadResult whole = LoadImageFromMemory(BytesOf(file), options);
    const TImageLoadResult fromHead =
        LoadImageFromMemory(BytesOf(file.left(qsizetype(head.Length))), options);
    ASSERT_TRUE(whole.Ok);
    ASSERT_TRUE(fromHead.Ok) << fromHead.Error.toStdString();
    EXPECT_TRUE(fromHead.IsThumbnail);
    EXPECT_EQ(fromHead.FullSize, QSize(900, 700));
    EXPECT_EQ(fromHead.FullSize, whole.FullSize);
    EXPECT_EQ(fromHead.Orientation, 6);
    EXPECT_EQ(fromHead.Image, whole.Image);
}

} // namespace
