// Bitmap operations on real small pictures, checked against ImageMagick's output where
// an exact answer exists.
#include "platform/imageops.h"

#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>

namespace {

// Converting to RGB888 gives callers three bytes per pixel whatever the file stores, which
// ChannelDiff relies on. A non-void function cannot use ASSERT, so a file that fails to load is
// recorded as a failure and a null image is returned.
QImage LoadRgb(const char* name)
{
    QImage image(TestDataFile(name));
    EXPECT_FALSE(image.isNull()) << name;
    return image.convertToFormat(QImage::Format_RGB888);
}

// Number of pixels that differ in any channel; -1 when the sizes differ.
int DifferentPixels(const QImage& a, const QImage& b)
{
    // A size mismatch has to be caught before the loops, which take their bounds from a and would
    // read outside a smaller b. As -1 never equals 0, callers that expect 0 fail on a wrong size
    // too.
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

struct TDiff
{
    double Mean = 0;
    int Max = 0;
};

// Compares raw bytes, so both images must be RGB888 and of equal size. Nothing here checks that,
// so the caller does it first.
TDiff ChannelDiff(const QImage& a, const QImage& b)
{
    TDiff diff;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one at a time because QImage pads scan lines to four bytes: a 17-pixel
        // row holds 51 bytes of colour but takes up 52.
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) {
            // The bytes are promoted to int before the subtraction, so 10 - 200 gives -190 and
            // then 190 instead of wrapping round.
            const int d = std::abs(p[i] - q[i]);
            sum += d;
            diff.Max = std::max(diff.Max, d);
        }
    }
    // The mean is per channel value, not per pixel: a 64 x 48 picture divides by 9216.
    diff.Mean = sum / (3.0 * a.width() * a.height());
    return diff;
}

// ---- Exact turns and mirrors against ImageMagick ----

enum TTurn
{
    tRotate90,
    tRotate180,
    tRotate270,
    tFlipHorizontal,
    tFlipVertical
};

struct TTurnCase
{
    const char* Name;
    TTurn Turn;
    const char* Expected; // made by ImageMagick from ops_rose.png
};

// The angles here count counter-clockwise while ImageMagick's -rotate counts clockwise, hence the
// opposite signs: 90 pairs with -rotate -90, and 270 with -rotate 90. A new case must keep that
// pairing.
const TTurnCase TurnCases[] = {
    {"Rotate90CounterClockwise", tRotate90, "ops_rose_rot90.png"},    // convert -rotate -90
    {"Rotate180", tRotate180, "ops_rose_rot180.png"},                 // convert -rotate 180
    {"Rotate270CounterClockwise", tRotate270, "ops_rose_rot270.png"}, // convert -rotate 90
    {"FlipHorizontal", tFlipHorizontal, "ops_rose_fliph.png"},        // convert -flop
    {"FlipVertical", tFlipVertical, "ops_rose_flipv.png"},            // convert -flip
};

class TurnTest : public testing::TestWithParam<TTurnCase>
{};

TEST_P(TurnTest, MatchesImageMagickPixelForPixel)
{
    const TTurnCase& c = GetParam();
    QImage image = LoadRgb("ops_rose.png");
    // Starting at false makes a Turn value without a case in the switch fail the assertion below
    // instead of comparing an unturned picture.
    bool ok = false;
    switch (c.Turn) {
    case tRotate90:
        ok = Rotate(image, 90);
        break;
    case tRotate180:
        ok = Rotate(image, 180);
        break;
    case tRotate270:
        ok = Rotate(image, 270);
        break;
    case tFlipHorizontal:
        ok = FlipHorizontal(image);
        break;
    case tFlipVertical:
        ok = FlipVertical(image);
        break;
    }
    ASSERT_TRUE(ok);
    // The operations work in place and must hand back the format they were given. DifferentPixels
    // would not notice a change, because it compares colours and not bytes.
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(DifferentPixels(image, LoadRgb(c.Expected)), 0);
}

INSTANTIATE_TEST_SUITE_P(Rose, TurnTest, testing::ValuesIn(TurnCases), CaseName);

TEST(Rotate, RefusesOtherAnglesAndLeavesTheBitmap)
{
    QImage image = LoadRgb("ops_rose.png");
    // A deep copy, so that a write into the bitmap's own buffer cannot change the reference as
    // well.
    const QImage before = image.copy();
    // Angles are not normalised: -90 is not taken as 270, and 0 and 360 are refusals rather than
    // successful turns that change nothing.
    for (int degrees : {0, 45, -90, 360}) {
        EXPECT_FALSE(Rotate(image, degrees)) << degrees;
        EXPECT_EQ(DifferentPixels(image, before), 0);
    }
    // A null image is refused even with a valid angle.
    QImage empty;
    EXPECT_FALSE(Rotate(empty, 90));
    EXPECT_FALSE(FlipHorizontal(empty));
}

// 90 + 180 must land on the 270 picture. If the 90 turn went clockwise, the result would be the
// rot90 picture instead. Both have the same size, so the pixels have to tell them apart.
TEST(Rotate, TurnsInOneDirectionSoThreeQuartersAreOneBack)
{
    QImage stepwise = LoadRgb("ops_rose.png");
    ASSERT_TRUE(Rotate(stepwise, 90));
    ASSERT_TRUE(Rotate(stepwise, 180));
    EXPECT_EQ(DifferentPixels(stepwise, LoadRgb("ops_rose_rot270.png")), 0);
}

// ---- Content rectangle ----

// ops_framed_7_5_11_3.png: the 70 x 46 rose with a blue frame of 7 columns on the left,
// 5 rows on top, 11 columns on the right and 3 rows at the bottom. Two frame pixels,
// (2,2) and (85,52), are off the frame colour by 25 per channel.
constexpr QRgb FrameColour = qRgb(20, 40, 230);

struct TContentCase
{
    const char* Name;
    int Tolerance;
    QRect Expected;
};

// The QRect built from two points includes both corners: columns 7 to 76 are 70 and rows 5 to 50
// are 46, the size of the rose. With tolerance 10 the two pixels that are off by 25 count as
// content and stretch the rectangle out to (2,2) and (85,52).
const TContentCase ContentCases[] = {
    {"ToleranceCoversTheOffPixels", ContentTolerance, QRect(QPoint(7, 5), QPoint(76, 50))},
    {"ExactColourKeepsTheOffPixels", 10, QRect(QPoint(2, 2), QPoint(85, 52))},
};

class ContentRectTest : public testing::TestWithParam<TContentCase>
{};

TEST_P(ContentRectTest, FindsTheFrameWidths)
{
    const TContentCase& c = GetParam();
    const QImage image = LoadRgb("ops_framed_7_5_11_3.png");
    // Pins the test picture to the widths described above: 7 + 70 + 11 = 88 columns and 5 + 46 + 3
    // = 54 rows.
    ASSERT_EQ(image.size(), QSize(88, 54));
    const std::optional<QRect> rect = ContentRect(image, FrameColour, c.Tolerance);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Framed, ContentRectTest, testing::ValuesIn(ContentCases), CaseName);

TEST(ContentRect, CropToContentGivesBackTheRose)
{
    QImage image = LoadRgb("ops_framed_7_5_11_3.png");
    ASSERT_TRUE(CropToContent(image, FrameColour, ContentTolerance));
    // Loaded afresh because image has been cropped in place. The copy below takes x, y, width and
    // height, not two corners.
    QImage rose = QImage(TestDataFile("ops_framed_7_5_11_3.png")).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(DifferentPixels(image, rose.copy(7, 5, 70, 46)), 0);
}

// Black differs from the given border colour by 30 per channel, which ContentTolerance still
// accepts as border. ContentRect then returns an empty optional, while CropToContent reports
// success and leaves the size alone: having nothing to crop is not an error.
TEST(ContentRect, AllBorderHasNoRectangleAndIsNotCropped)
{
    QImage plain(20, 10, QImage::Format_RGB888);
    plain.fill(QColor(0, 0, 0));
    EXPECT_FALSE(ContentRect(plain, qRgb(30, 30, 30), ContentTolerance));
    ASSERT_TRUE(CropToContent(plain, qRgb(30, 30, 30), ContentTolerance));
    EXPECT_EQ(plain.size(), QSize(20, 10));
}

// The pixel sits in the last column and last row of a 9 x 7 picture, so a scan that stops one
// short on either axis would miss it. The expected rectangle is one pixel wide and high.
TEST(ContentRect, SingleContentPixelInACorner)
{
    QImage image(9, 7, QImage::Format_RGB888);
    image.fill(QColor(255, 255, 255));
    image.setPixel(8, 6, qRgb(0, 0, 0));
    const std::optional<QRect> rect = ContentRect(image, qRgb(255, 255, 255), ContentTolerance);
    ASSERT_TRUE(rect);
    EXPECT_EQ(*rect, QRect(8, 6, 1, 1));
}

// ---- Crop ----

struct TCropCase
{
    const char* Name;
    // Right and Bottom belong to the kept area: Left 3 and Right 12 keep ten columns.
    int Left, Top, Right, Bottom;
    bool Ok;
};

// The rose is 40 x 30, so 39 and 29 are the last valid column and row and 40 is the first outside.
// With inclusive corners 10 to 9 is already an empty range, the mildest reversed one.
const TCropCase CropCases[] = {
    {"InclusiveCorners", 3, 4, 12, 9, true}, {"WholeBitmap", 0, 0, 39, 29, true},
    {"OnePixel", 39, 29, 39, 29, true},      {"RightOutside", 0, 0, 40, 29, false},
    {"NegativeLeft", -1, 0, 10, 10, false},  {"Reversed", 10, 0, 9, 5, false},
};

class CropTest : public testing::TestWithParam<TCropCase>
{};

TEST_P(CropTest, KeepsTheNamedColumnsAndRows)
{
    const TCropCase& c = GetParam();
    const QImage original = LoadRgb("ops_rose.png");
    QImage image = original;
    ASSERT_EQ(Crop(image, c.Left, c.Top, c.Right, c.Bottom), c.Ok);
    // A refused crop must leave the bitmap as it was. The return also keeps invalid corners away
    // from the reference cut below.
    if (!c.Ok) {
        EXPECT_EQ(DifferentPixels(image, original), 0);
        return;
    }
    // This QRect constructor has the same inclusive corners as Crop, so the numbers pass through
    // without a + 1.
    const QRect rect(QPoint(c.Left, c.Top), QPoint(c.Right, c.Bottom));
    EXPECT_EQ(DifferentPixels(image, original.copy(rect)), 0);
}

INSTANTIATE_TEST_SUITE_P(Rose, CropTest, testing::ValuesIn(CropCases), CaseName);

// ---- Resampling ----

struct TLanczosCase
{
    const char* Name;
    // The exclamation mark in the convert command forces the exact size. It matters for 17 x 11,
    // which does not keep the 4:3 shape of the 40 x 30 source.
    int Width, Height;
    const char* Reference; // convert ops_rose.png -filter Lanczos -resize WxH!
};

const TLanczosCase LanczosCases[] = {
    {"Reduce", 17, 11, "ops_rose_lanczos3_17x11.png"},
    {"Enlarge", 64, 48, "ops_rose_lanczos3_64x48.png"},
};

class LanczosTest : public testing::TestWithParam<TLanczosCase>
{};

TEST_P(LanczosTest, AgreesWithImageMagicksLanczos)
{
    const TLanczosCase& c = GetParam();
    const QImage source = LoadRgb("ops_rose.png");
    QImage target;
    ASSERT_TRUE(ResampleInto(source, target, c.Width, c.Height, rfLanczos3));
    // Has to stop the test on a wrong size, because ChannelDiff reads rows of both pictures
    // without comparing their sizes.
    ASSERT_EQ(target.size(), QSize(c.Width, c.Height));
    EXPECT_EQ(target.format(), QImage::Format_RGB888);
    // Two implementations of one kernel: rounding differences only.
    const TDiff diff = ChannelDiff(target, LoadRgb(c.Reference));
    // The two limits catch different faults: the mean shows a small shift spread over the whole
    // picture, the maximum a few badly wrong pixels that the mean would hide.
    EXPECT_LT(diff.Mean, 1.0);
    EXPECT_LE(diff.Max, 8);
}

INSTANTIATE_TEST_SUITE_P(Rose, LanczosTest, testing::ValuesIn(LanczosCases), CaseName);

// The sizes mix directions and extremes. 39 x 31 shrinks one axis by a single pixel while the
// other grows by one, 7 x 300 reduces the width but makes the height ten times larger, and 1 x 1
// folds the picture into one pixel. The check covers the size, not the content.
TEST(Resample, ExactSizesForAwkwardFactors)
{
    const QImage source = LoadRgb("ops_rose.png");
    for (TResampleFilter filter : {rfNone, rfLanczos3}) {
        for (QSize size :
             {QSize(9, 9), QSize(48, 48), QSize(128, 128), QSize(1, 1), QSize(39, 31), QSize(7, 300)}) {
            QImage target;
            ASSERT_TRUE(ResampleInto(source, target, size.width(), size.height(), filter))
                << filter << " " << size.width() << "x" << size.height();
            EXPECT_EQ(target.size(), size);
        }
    }
}

TEST(Resample, NearestPicksThePixelUnderEachCentre)
{
    const QImage source = LoadRgb("ops_rose.png");
    QImage image = source;
    ASSERT_TRUE(Resample(image, 20, 10, rfNone));
    // For columns (x + 0.5) * 2 = 2x + 1, exactly on the edge where source column 2x + 1 begins,
    // so rounding down picks that column. For rows (y + 0.5) * 3 = 3y + 1.5, the middle of row 3y
    // + 1. The last target pixel (19, 9) reads (39, 28).
    ASSERT_EQ(image.size(), QSize(20, 10));
    // 40 -> 20 columns and 30 -> 10 rows: the centre of target (x, y) lies over source
    // column 2x+1 and row 3y+1.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(image.pixel(x, y), source.pixel(2 * x + 1, 3 * y + 1)) << x << "," << y;
}

TEST(Resample, ReusedTargetAndSelfAsTargetGiveTheFreshResult)
{
    const QImage source = LoadRgb("ops_rose.png");
    QImage fresh;
    ASSERT_TRUE(ResampleInto(source, fresh, 9, 9, rfNone));
    QImage reused(9, 9, QImage::Format_RGB888);
    // The target already has the right size and format, so its buffer could be reused. The odd
    // fill colour would show up wherever a pixel was left unwritten.
    reused.fill(QColor(1, 2, 3));
    ASSERT_TRUE(ResampleInto(source, reused, 9, 9, rfNone));
    EXPECT_EQ(DifferentPixels(reused, fresh), 0);
    // The nine-by-nine bitmap resampled onto itself keeps its pixels.
    QImage self = fresh;
    // Source and target are the same object here, so the source pixels must survive until they
    // have been read. At equal size the centre x + 0.5 falls in column x, which makes the
    // operation an identity.
    ASSERT_TRUE(ResampleInto(self, self, 9, 9, rfNone));
    EXPECT_EQ(DifferentPixels(self, fresh), 0);
    QImage shrinking = source;
    ASSERT_TRUE(ResampleInto(shrinking, shrinking, 20, 15, rfNone));
    EXPECT_EQ(shrinking.size(), QSize(20, 15));
    // Both axes halve, so target (3, 4) reads source (2 * 3 + 1, 2 * 4 + 1) = (7, 9).
    EXPECT_EQ(shrinking.pixel(3, 4), source.pixel(7, 9));
}

// The Lanczos kernel has negative lobes and is cut off at the borders, so a plain colour survives
// only if the weights used for a pixel add up to one. A sum of 0.99 would turn 200 into 198. 33 to
// 9 and 21 to 9 are uneven factors, so the weights vary from pixel to pixel.
TEST(Resample, LanczosKeepsAPlainColourPlain)
{
    QImage plain(33, 21, QImage::Format_RGB888);
    plain.fill(QColor(200, 100, 50));
    ASSERT_TRUE(Resample(plain, 9, 9, rfLanczos3));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(plain.pixel(x, y), qRgb(200, 100, 50));
}

TEST(Resample, RefusesBadSizes)
{
    const QImage source = LoadRgb("ops_rose.png");
    QImage target;
    EXPECT_FALSE(ResampleInto(source, target, 0, 5, rfNone));
    EXPECT_FALSE(ResampleInto(source, target, 5, -1, rfLanczos3));
    EXPECT_FALSE(ResampleInto(QImage(), target, 5, 5, rfNone));
    // There is an upper limit on the size as well, and 100000 columns lie beyond it.
    EXPECT_FALSE(ResampleInto(source, target, 100000, 5, rfNone));
    // The target went through four refusals and must still be null: a failed call may not leave a
    // half-made picture behind.
    EXPECT_TRUE(target.isNull());
}

// ---- Grey ----

TEST(ConvertToGray, EqualChannelsWithBt601Weights)
{
    QImage image = LoadRgb("ops_rose.png");
    // ConvertToGray overwrites its argument, so the colours needed for the expected values are
    // kept in a separate copy.
    const QImage colour = image.copy();
    ASSERT_TRUE(ConvertToGray(image));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), colour.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_EQ(qRed(p), qGreen(p));
            ASSERT_EQ(qGreen(p), qBlue(p));
            const QRgb c = colour.pixel(x, y);
            const double luma = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
            // Half a level is the largest error that rounding to the nearest integer can make. The
            // 1e-9 absorbs floating-point noise when the luma falls right between two levels.
            ASSERT_LE(std::abs(qRed(p) - luma), 0.5 + 1e-9) << x << "," << y;
        }
}

TEST(ConvertToGray, PureColoursAndTheNineByNineHashBitmap)
{
    QImage image(9, 9, QImage::Format_RGB888);
    image.fill(QColor(255, 0, 0));
    image.setPixel(4, 4, qRgb(0, 255, 0));
    image.setPixel(0, 0, qRgb(0, 0, 255));
    image.setPixel(8, 8, qRgb(255, 255, 255));
    ASSERT_TRUE(ConvertToGray(image));
    // Expected values from the weights: red 0.299 * 255 = 76.2 gives 76, green 0.587 * 255 = 149.7
    // gives 150, blue 0.114 * 255 = 29.1 gives 29. The weights add up to 1, so white stays 255.
    // Cutting off instead of rounding would give 149 for green.
    EXPECT_EQ(image.pixel(1, 1), qRgb(76, 76, 76));
    EXPECT_EQ(image.pixel(4, 4), qRgb(150, 150, 150));
    EXPECT_EQ(image.pixel(0, 0), qRgb(29, 29, 29));
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 255, 255));
}

// ---- Skew ----

struct TSkewCase
{
    const char* Name;
    const char* File;
    double Expected; // the counter-clockwise turn that straightens the picture
};

// The expected angle has the same sign as the -rotate argument that tilted the picture: convert
// turns clockwise for positive values, and undoing that takes an equal counter-clockwise turn.
const TSkewCase SkewCases[] = {
    // convert netscape: -background white -rotate -4, centre 180 x 120 cut out: colour
    // blocks leaning 4 degrees counter-clockwise, no frame in view.
    {"BlocksLeaningLeft", "ops_skew_blocks_ccw4.png", -4.0},
    // convert rose: -resize 140x -background black -rotate 3: a tilted print on black.
    {"RoseOnBlackLeaningRight", "ops_skew_rose_cw3.png", 3.0},
    {"UprightBlocks", "ops_skew_blocks_upright.png", 0.0},
};

class SkewTest : public testing::TestWithParam<TSkewCase>
{};

TEST_P(SkewTest, DetectsTheTurnWithinADegree)
{
    const TSkewCase& c = GetParam();
    const QImage image = LoadRgb(c.File);
    // The second argument is the width to work at. The picture's own width means no reduction;
    // ReducedWidthStillFindsTheTurn passes a smaller one.
    const std::optional<double> angle = DetectSkew(image, image.width(), 30.0, 0.1, true);
    ASSERT_TRUE(angle);
    EXPECT_NEAR(*angle, c.Expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SkewTest, testing::ValuesIn(SkewCases), CaseName);

TEST(DetectSkew, StraighteningWithTheFoundAngleLeavesNoSkew)
{
    QImage image = LoadRgb("ops_skew_blocks_ccw4.png");
    const std::optional<double> angle = DetectSkew(image, image.width(), 30.0, 0.1, true);
    ASSERT_TRUE(angle);
    // Without this, a detector that answers 0 for everything would pass: nothing would be turned
    // and the second detection would report 0 again.
    ASSERT_NE(*angle, 0.0);
    // The angle goes in without a change of sign, because DetectSkew returns the correcting turn
    // and RotateAndCrop counts counter-clockwise as well. The crop makes the picture smaller, so
    // its width is read again for the second detection.
    ASSERT_TRUE(RotateAndCrop(image, *angle, 1.3));
    const std::optional<double> rest = DetectSkew(image, image.width(), 30.0, 0.1, true);
    ASSERT_TRUE(rest);
    EXPECT_NEAR(*rest, 0.0, 0.6);
}

TEST(DetectSkew, ReducedWidthStillFindsTheTurn)
{
    const QImage image = LoadRgb("ops_skew_rose_cw3.png");
    const std::optional<double> angle = DetectSkew(image, 100, 30.0, 0.1, true);
    ASSERT_TRUE(angle);
    EXPECT_NEAR(*angle, 3.0, 1.0);
}

// A picture without any edges counts as upright and not as a failure. An empty optional does not
// equal one that holds 0.0, so the comparison tells the two apart.
TEST(DetectSkew, PlainPictureIsExactlyUpright)
{
    QImage plain(64, 48, QImage::Format_RGB888);
    plain.fill(QColor(90, 90, 90));
    EXPECT_EQ(DetectSkew(plain, 64, 30.0, 0.1, true), std::optional<double>(0.0));
}

// An empty optional means a refused call: zero for the width, the third or the fourth argument, or
// a null image. These are single changes to an otherwise valid call, so a failure points at one
// check.
TEST(DetectSkew, RefusesBadArguments)
{
    const QImage image = LoadRgb("ops_rose.png");
    EXPECT_FALSE(DetectSkew(image, 0, 30.0, 0.1, true));
    EXPECT_FALSE(DetectSkew(image, 40, 0.0, 0.1, true));
    EXPECT_FALSE(DetectSkew(image, 40, 30.0, 0.0, true));
    EXPECT_FALSE(DetectSkew(QImage(), 40, 30.0, 0.1, true));
}

// ---- Rotate and crop ----

TEST(RotateAndCrop, CropRemovesEveryExposedCorner)
{
    for (double angle : {1.0, -3.5, 10.0, 15.0}) {
        QImage white(100, 60, QImage::Format_RGB888);
        white.fill(QColor(255, 255, 255));
        ASSERT_TRUE(RotateAndCrop(white, angle, 1.3)) << angle;
        EXPECT_LT(white.width(), 100);
        EXPECT_LT(white.height(), 60);
        // A lower bound is needed, since cropping down to a few pixels in the middle would pass
        // the other checks.
        EXPECT_GT(white.width(), 50) << angle;
        // The source is pure white, so a darker pixel must come from outside it. The limit of 250
        // leaves a little room for rounding in the interpolation.
        for (int y = 0; y < white.height(); ++y)
            for (int x = 0; x < white.width(); ++x)
                ASSERT_GE(qRed(white.pixel(x, y)), 250) << angle << " at " << x << "," << y;
    }
}

TEST(RotateAndCrop, TurnsCounterClockwise)
{
    // A black bar from the left edge of the top half: turned counter-clockwise, its left
    // end drops, so the left end of the kept centre row is darker than its right end.
    QImage image(200, 200, QImage::Format_RGB888);
    image.fill(QColor(255, 255, 255));
    for (int y = 90; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(RotateAndCrop(image, 5.0, 1.3));
    // The first dark row from the top is looked up near both ends, with -1 for not found. Columns
    // 2 and width - 3 lie equally far in from their edges, and 128 is the middle between bar and
    // background.
    int leftDark = -1;
    int rightDark = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (leftDark < 0 && qRed(image.pixel(2, y)) < 128)
            leftDark = y;
        if (rightDark < 0 && qRed(image.pixel(image.width() - 3, y)) < 128)
            rightDark = y;
    }
    ASSERT_GE(leftDark, 0);
    ASSERT_GE(rightDark, 0);
    // Rows count downwards, so the lower left end has the larger number. A slope of 5 degrees
    // drops about 8.7 rows per 100 columns, so a margin of 5 rows shows a real tilt and not a
    // ragged edge.
    EXPECT_GT(leftDark, rightDark + 5);
}

TEST(RotateAndCrop, RefusesBadArguments)
{
    QImage image = LoadRgb("ops_rose.png");
    // NaN makes every ordered comparison false, so a check written as "too small or too large"
    // would let it through. It needs a test of its own.
    EXPECT_FALSE(RotateAndCrop(image, NAN, 1.3));
    EXPECT_FALSE(RotateAndCrop(image, 5.0, 0.5));
    EXPECT_EQ(image.size(), QSize(40, 30));
}

// ---- Undo ----

TEST(ImageUndo, RestoresTheSavedStateOnce)
{
    QImage image = LoadRgb("ops_rose.png");
    const QImage original = image.copy();
    // Holds at most one saved picture, so Count is 0 or 1. Undo hands the picture back and empties
    // the store, which is why a second Undo returns false.
    TImageUndo undo;
    EXPECT_EQ(undo.Count(), 0);
    EXPECT_FALSE(undo.Undo(image));
    undo.Save(image);
    EXPECT_EQ(undo.Count(), 1);
    // Two operations follow one Save, and a single Undo takes back both: it returns to the saved
    // picture, not to the step before.
    ASSERT_TRUE(Rotate(image, 90));
    ASSERT_TRUE(Rotate(image, 180));
    ASSERT_TRUE(undo.Undo(image));
    EXPECT_EQ(DifferentPixels(image, original), 0);
    EXPECT_EQ(undo.Count(), 0);
    EXPECT_FALSE(undo.Undo(image));
}

// QImage copies share their pixels until one is written to. Changing the bitmap through setPixel
// and then through ConvertToGray checks that neither way of writing reaches the saved picture.
TEST(ImageUndo, InPlaceChangesAfterSaveDoNotReachTheSavedState)
{
    QImage image = LoadRgb("ops_rose.png");
    const QImage original = image.copy();
    TImageUndo undo;
    undo.Save(image);
    image.setPixel(0, 0, qRgb(1, 2, 3));
    ASSERT_TRUE(ConvertToGray(image));
    ASSERT_TRUE(undo.Undo(image));
    EXPECT_EQ(DifferentPixels(image, original), 0);
}

TEST(ImageUndo, OneStateOnlyTheLastSaveCounts)
{
    QImage image = LoadRgb("ops_rose.png");
    TImageUndo undo;
    undo.Save(image);
    ASSERT_TRUE(FlipHorizontal(image));
    const QImage flipped = image.copy();
    // The second Save replaces the first instead of stacking on it: Count stays 1 and Undo returns
    // to the flipped picture. The unflipped rose can no longer be restored.
    undo.Save(image);
    EXPECT_EQ(undo.Count(), 1);
    ASSERT_TRUE(FlipVertical(image));
    ASSERT_TRUE(undo.Undo(image));
    EXPECT_EQ(DifferentPixels(image, flipped), 0);
}

} // namespace
