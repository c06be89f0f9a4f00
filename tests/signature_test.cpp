// Visual signature: block sums of a real thumbnail, stream form, correlation and the
// vector and portable cross-sum routines.
#include "core/signature.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "tests/testsupport.h"

namespace {

// A picture that cannot be read gives a null image, not an error, so a test that depends on the
// fixture's size has to check it. RGB888 packs three bytes per pixel, which the byte loops over
// scan lines further down rely on.
QImage LoadRgb(const char* name)
{
    QImage image(TestDataFile(name));
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage Uniform(int side, QRgb colour)
{
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// The signature is sized from the width alone, so the picture has to be square and in RGB888 or
// Compute refuses it. EXPECT is used because a fatal ASSERT cannot stand in a function that
// returns a value.
TSignature SignatureOf(const QImage& bitmap)
{
    TSignature signature(bitmap.width());
    EXPECT_TRUE(signature.Compute(bitmap));
    return signature;
}

QByteArray StreamOf(const TSignature& signature)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(signature.SaveToStream(&buffer));
    return bytes;
}

// Compares the object bytes, so 0.0 and -0.0 differ here although == calls them equal.
template <typename T> bool SameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Pearson correlation of the cells, straight from its definition.
double ReferenceCorrelation(const TSignature& a, const TSignature& b)
{
    // The count of a indexes both cell arrays, so the two signatures must have the same count.
    const double n = a.Count;
    double ma = 0, mb = 0;
    for (int i = 0; i < a.Count; ++i) {
        ma += a.Cells[i];
        mb += b.Cells[i];
    }
    ma /= n;
    mb /= n;
    // The deviations need the finished means, hence a second pass.
    double sab = 0, saa = 0, sbb = 0;
    for (int i = 0; i < a.Count; ++i) {
        const double da = a.Cells[i] - ma, db = b.Cells[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    // A flat signature would make this 0 / 0, so callers have to pass pictures with some contrast.
    return sab / std::sqrt(saa * sbb);
}

} // namespace

TEST(SignatureTest, RealThumbnailMatchesIndependentlyComputedStreamForm)
{
    const QImage thumb = LoadRgb("sig_rose_64.png");
    ASSERT_EQ(thumb.size(), QSize(64, 64));
    const TSignature signature = SignatureOf(thumb);
    EXPECT_EQ(signature.GridSize, 16);
    EXPECT_EQ(signature.Count, 256);
    // The expected bytes and sums are made from the fixture by tests/data/sig_make_values.py.
    QFile expected(TestDataFile("sig_rose_64.sig"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(StreamOf(signature), expected.readAll());
    // The sum is below 2^24, so a float holds it exactly and plain equality is fair.
    EXPECT_EQ(signature.Sum, 1285827.0f);
    EXPECT_EQ(signature.SumSq, 7583264511.0);
    // Correction is Sum squared over Count, the term that turns SumSq into the sum of squared
    // deviations from the mean.
    EXPECT_DOUBLE_EQ(signature.Correction, 1285827.0 * 1285827.0 / 256);
}

TEST(SignatureTest, ComputeRejectsBitmapOfWrongSizeOrFormat)
{
    TSignature signature(64);
    // The 7 is a marker: the last check uses it to see that a refused bitmap left the cells alone.
    signature.Cells.assign(256, 7);
    EXPECT_FALSE(signature.Compute(Uniform(48, qRgb(1, 2, 3))));
    // The size is right here, so the format is the one reason left to refuse it.
    QImage argb(64, 64, QImage::Format_ARGB32);
    argb.fill(Qt::red);
    EXPECT_FALSE(signature.Compute(argb));
    EXPECT_EQ(signature.Cells[0], 7);
}

// Each cell covers 4 x 4 pixels (128 / 32), so white gives 16 * 3 * 255 = 12240, which fits 16
// bits. The total 1024 * 12240 = 12533760 is still below 2^24 and exact as a float, while the sum
// of squares, about 1.5e11, needs more than 32 bits.
TEST(SignatureTest, BrightestBlocksDoNotOverflow)
{
    const TSignature signature = SignatureOf(Uniform(128, qRgb(255, 255, 255)));
    EXPECT_EQ(signature.Count, 1024);
    for (std::uint16_t cell : signature.Cells)
        ASSERT_EQ(cell, 12240);
    EXPECT_EQ(signature.Sum, 12533760.0f);
    EXPECT_EQ(signature.SumSq, 1024.0 * 12240.0 * 12240.0);
}

struct TPrecisionCase
{
    const char* Name;
    int ThumbSize;
    int GridSize;
    // Four bytes of count, two per cell, four for Sum and eight for SumSq: a 12 x 12 grid gives 4
    // + 288 + 4 + 8 = 304.
    int StreamBytes;
};

class SignaturePrecisionTest : public ::testing::TestWithParam<TPrecisionCase>
{};

TEST_P(SignaturePrecisionTest, StreamRoundTripIsBitForBit)
{
    const TPrecisionCase& c = GetParam();
    const QImage thumb =
        LoadRgb("sig_rose_64.png")
            .scaled(c.ThumbSize, c.ThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const TSignature original = SignatureOf(thumb);
    EXPECT_EQ(original.GridSize, c.GridSize);
    const QByteArray bytes = StreamOf(original);
    ASSERT_EQ(bytes.size(), c.StreamBytes);
    EXPECT_EQ(original.StreamSize(), c.StreamBytes);

    QBuffer buffer;
    // The extra bytes play the part of whatever follows a record in a larger file; the load must
    // stop at StreamBytes and leave them unread. setData comes before open because QBuffer ignores
    // it on an open buffer.
    buffer.setData(bytes + QByteArray("next record"));
    buffer.open(QIODevice::ReadOnly);
    TSignature loaded(c.ThumbSize);
    ASSERT_TRUE(loaded.LoadFromStream(&buffer));
    EXPECT_EQ(buffer.pos(), c.StreamBytes);
    EXPECT_EQ(loaded.Cells, original.Cells);
    EXPECT_TRUE(SameBits(loaded.Sum, original.Sum));
    EXPECT_TRUE(SameBits(loaded.SumSq, original.SumSq));
    // Correction has no place among the record's bytes, so the load has to derive it again and
    // reach the same bits.
    EXPECT_TRUE(SameBits(loaded.Correction, original.Correction));
    EXPECT_EQ(loaded.Similarity(original), 1.0f);
}

TEST_P(SignaturePrecisionTest, SelfSimilarityIsOne)
{
    const int side = GetParam().ThumbSize;
    const TSignature signature = SignatureOf(
        LoadRgb("sig_rose_64.png").scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    EXPECT_EQ(signature.Similarity(signature), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Levels, SignaturePrecisionTest,
                         ::testing::Values(TPrecisionCase{"Low", 48, 12, 304},
                                           TPrecisionCase{"Normal", 64, 16, 528},
                                           TPrecisionCase{"High", 96, 24, 1168},
                                           TPrecisionCase{"Ultra", 128, 32, 2064}),
                         CaseName);

TEST(SignatureTest, LoadRejectsRecordOfAnotherCountWithoutTouchingCells)
{
    // A record of 1024 cells, offered below to a signature of 256.
    const TSignature ultra = SignatureOf(Uniform(128, qRgb(9, 9, 9)));
    QBuffer buffer;
    buffer.setData(StreamOf(ultra));
    buffer.open(QIODevice::ReadOnly);
    TSignature normal(64);
    normal.Cells.assign(256, 3);
    EXPECT_FALSE(normal.LoadFromStream(&buffer));
    EXPECT_EQ(normal.Cells.size(), 256u);
    EXPECT_EQ(normal.Cells[255], 3);
}

TEST(SignatureTest, LoadFailsOnTruncatedStream)
{
    const QByteArray bytes = StreamOf(SignatureOf(LoadRgb("sig_rose_64.png")));
    // The cuts fall before and inside the count (0, 3), right behind it (4), among the cells
    // (100), behind Sum with SumSq missing (520 = 4 + 512 + 4) and one byte short of the full 528.
    for (int cut : {0, 3, 4, 100, 520, 527}) {
        QBuffer buffer;
        buffer.setData(bytes.left(cut));
        buffer.open(QIODevice::ReadOnly);
        TSignature loaded(64);
        EXPECT_FALSE(loaded.LoadFromStream(&buffer)) << "cut at " << cut;
    }
}

TEST(SignatureTest, NullStreamDoesNothing)
{
    TSignature signature(64);
    EXPECT_FALSE(signature.SaveToStream(nullptr));
    EXPECT_FALSE(signature.LoadFromStream(nullptr));
}

struct TSimilarityCase
{
    const char* Name;
    QRgb First;
    // qRgb sets alpha to 255, so even black differs from the 0 marker.
    QRgb Second; // 0 = the real thumbnail
    float Expected;
};

class SignatureUniformTest : public ::testing::TestWithParam<TSimilarityCase>
{};

TEST_P(SignatureUniformTest, UniformImages)
{
    const TSimilarityCase& c = GetParam();
    const TSignature a = SignatureOf(Uniform(64, c.First));
    const TSignature b =
        c.Second == 0 ? SignatureOf(LoadRgb("sig_rose_64.png")) : SignatureOf(Uniform(64, c.Second));
    // Equality means zero variance. For (120, 80, 40) a cell is 16 * 240 = 3840 and Sum is 983040;
    // both 256 * 3840^2 and 983040^2 / 256 are 3774873600.
    EXPECT_EQ(a.SumSq, a.Correction);
    EXPECT_EQ(a.Similarity(b), c.Expected);
    EXPECT_EQ(b.Similarity(a), c.Expected);
}

// Correlation is undefined for a flat picture, so these cases pin the result: 1 for two flat
// pictures with equal cells, 0 otherwise. (100, 50, 0) and (50, 50, 50) both add up to 150 per
// pixel and so have equal cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureUniformTest,
    ::testing::Values(TSimilarityCase{"UniformVsRealPhoto", qRgb(120, 80, 40), 0, 0.0f},
                      TSimilarityCase{"SameColour", qRgb(120, 80, 40), qRgb(120, 80, 40), 1.0f},
                      TSimilarityCase{"OtherColour", qRgb(120, 80, 40), qRgb(10, 200, 90), 0.0f},
                      TSimilarityCase{"SameGreyLevelDifferentHue", qRgb(100, 50, 0), qRgb(50, 50, 50), 1.0f}),
    CaseName);

TEST(SignatureTest, SimilarityIsThePearsonCorrelationOfTheCells)
{
    const QImage rose = LoadRgb("sig_rose_64.png");
    QImage darker = rose.copy();
    QImage inverted = rose.copy();
    inverted.invertPixels();
    QImage shifted = rose.copy(4, 0, 60, 64).scaled(64, 64);
    // Halving and adding 10 is linear apart from the truncation, so the correlation stays near 1
    // but need not reach it. Inversion turns a cell c into 12240 - c, which gives -1.
    for (int y = 0; y < 64; ++y) {
        uchar* line = darker.scanLine(y);
        for (int x = 0; x < 64 * 3; ++x)
            line[x] = static_cast<uchar>(line[x] / 2 + 10);
    }
    const TSignature a = SignatureOf(rose);
    for (const QImage* other : {&darker, &inverted, &shifted}) {
        const TSignature b = SignatureOf(*other);
        EXPECT_NEAR(a.Similarity(b), ReferenceCorrelation(a, b), 1e-6);
    }
    EXPECT_GT(a.Similarity(SignatureOf(darker)), 0.999f);
    EXPECT_LT(a.Similarity(SignatureOf(inverted)), -0.999f);
}

TEST(SignatureTest, DifferentCountNeverMatches)
{
    // The same picture as 256 and as 144 cells: cells of different grids have no partner, so the
    // result is 0.
    const TSignature a = SignatureOf(LoadRgb("sig_rose_64.png"));
    const TSignature b = SignatureOf(LoadRgb("sig_rose_64.png").scaled(48, 48));
    EXPECT_EQ(a.Similarity(b), 0.0f);
}

// Every routine, vector or portable, against the exact integer sum, over many random
// signatures of every size (and a few sizes that are not a multiple of 8 or of 16).
TEST(SignatureTest, CrossSumRoutinesAgreeWithExactSum)
{
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> cellValue(0, 12240);
    // One value in twenty is forced to the largest cell, so that the biggest products turn up
    // together far more often than an even spread would bring.
    std::bernoulli_distribution extreme(0.05);
    const std::vector<TCrossSumRoutineInfo>& routines = CrossSumRoutines();
    ASSERT_GE(routines.size(), 1u);
    for (const TCrossSumRoutineInfo& routine : routines) {
        if (!routine.Available) {
            std::printf("note: %s cannot run on this processor and stays untested\n", routine.Name);
            continue;
        }
        for (int round = 0; round < 2000; ++round) {
            // The first four are the real grid sizes. The others reach the scalar tail of a vector
            // loop: 1 and 7 are shorter than a block of eight, 1031 leaves seven over.
            static constexpr int Counts[] = {144, 256, 576, 1024, 1, 7, 9, 1023, 8, 24, 1031};
            const int count = Counts[round % std::size(Counts)];
            std::vector<std::uint16_t> a(count), b(count);
            std::uint64_t exact = 0;
            for (int i = 0; i < count; ++i) {
                a[i] = static_cast<std::uint16_t>(extreme(random) ? 12240 : cellValue(random));
                b[i] = static_cast<std::uint16_t>(extreme(random) ? 12240 : cellValue(random));
                exact += std::uint64_t(a[i]) * b[i];
            }
            // Even 1031 * 12240^2, about 1.5e11, is far below 2^53, so a double holds the sum
            // exactly and no tolerance is needed.
            ASSERT_EQ(routine.Routine(a.data(), b.data(), count), static_cast<double>(exact))
                << routine.Name << " count " << count << " round " << round;
        }
    }
    // The routine picked for real use must be one of those tested above, or the loop proves
    // nothing about it.
    bool chosenListed = false;
    for (const TCrossSumRoutineInfo& routine : routines)
        chosenListed = chosenListed || (routine.Available && routine.Routine == ChosenCrossSumRoutine());
    EXPECT_TRUE(chosenListed);
}

TEST(SignatureTest, RoutinesGiveTheSameSimilarityOnRandomSignaturePairs)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pixel(0, 255);
    for (int round = 0; round < 300; ++round) {
        QImage first(64, 64, QImage::Format_RGB888), second(64, 64, QImage::Format_RGB888);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64 * 3; ++x) {
                first.scanLine(y)[x] = static_cast<uchar>(pixel(random));
                // Adds 0 to 63 to the first picture's byte and wraps at 256, so the pair is
                // related but not equal.
                second.scanLine(y)[x] = static_cast<uchar>((first.scanLine(y)[x] + pixel(random) / 4) & 0xFF);
            }
        const TSignature a = SignatureOf(first), b = SignatureOf(second);
        std::vector<double> sums;
        for (const TCrossSumRoutineInfo& routine : CrossSumRoutines())
            if (routine.Available)
                sums.push_back(routine.Routine(a.Cells.data(), b.Cells.data(), a.Count));
        for (double sum : sums)
            ASSERT_TRUE(SameBits(sum, sums.front()));
    }
}
