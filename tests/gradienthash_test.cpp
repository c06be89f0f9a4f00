// Gradient hash: bit order on a real grey thumbnail and on single-pixel changes, the
// similarity scale and the three bit-count routines.
#include "core/gradienthash.h"

#include <gtest/gtest.h>

#include <QImage>
#include <bit>
#include <cstdio>
#include <random>

#include "core/pyximage.h"
#include "tests/testsupport.h"

namespace {

QImage FlatGrey(int level)
{
    QImage image(9, 9, QImage::Format_RGB888);
    image.fill(qRgb(level, level, level));
    return image;
}

void SetGrey(QImage& image, int row, int column, int level)
{
    image.setPixel(column, row, qRgb(level, level, level));
}

TPyxImage MakeImage()
{
    return TPyxImage(QStringLiteral("/nonexistent/a.jpg"), 1, 1);
}

} // namespace

TEST(GradientHashTest, RealGreyThumbnailGivesIndependentlyComputedWords)
{
    const QImage grey = QImage(TestDataFile("sig_rose_grey9.png")).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(grey.size(), QSize(9, 9));
    // Made from the fixture by tests/data/sig_make_values.py.
    const TGradientHash hash = GradientHashOf(grey);
    EXPECT_EQ(hash.Low, 0x717DBF9F979B27CDULL);
    EXPECT_EQ(hash.High, 0x00FDE7CB97132860ULL);
}

TEST(GradientHashTest, FlatImageSetsEveryInformativeBit)
{
    const TGradientHash hash = GradientHashOf(FlatGrey(128));
    EXPECT_EQ(hash.Low, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(hash.High, 0x00FFFFFFFFFFFFFFULL);
}

struct TBitCase
{
    const char* Name;
    int Row;
    int Column;
    int Level; // on a flat image of level 100
    std::uint64_t Low;
    std::uint64_t High;
};

class GradientHashBitTest : public ::testing::TestWithParam<TBitCase>
{};

TEST_P(GradientHashBitTest, SinglePixelChangeHitsTheExpectedBits)
{
    const TBitCase& c = GetParam();
    QImage image = FlatGrey(100);
    SetGrey(image, c.Row, c.Column, c.Level);
    const TGradientHash hash = GradientHashOf(image);
    EXPECT_EQ(hash.Low, c.Low) << std::hex << hash.Low;
    EXPECT_EQ(hash.High, c.High) << std::hex << hash.High;
}

constexpr std::uint64_t AllH = 0xFFFFFFFFFFFFFFFFULL;
constexpr std::uint64_t AllV = 0x00FFFFFFFFFFFFFFULL;

INSTANTIATE_TEST_SUITE_P(
    Cases, GradientHashBitTest,
    ::testing::Values(
        // Brighter top-left pixel: row 0, column 1 vs 0 falls (bit 63 of H), column 0, row 1 vs 0
        // falls (bit 55 of V).
        TBitCase{"TopLeftBrighter", 0, 0, 200, AllH & ~(1ULL << 63), AllV & ~(1ULL << 55)},
        // Darker top-left pixel: everything rises or stays level.
        TBitCase{"TopLeftDarker", 0, 0, 10, AllH, AllV},
        // Row 7, column 8 darker: only the last horizontal comparison falls; column 8 has no
        // vertical comparisons.
        TBitCase{"Row7Column8Darker", 7, 8, 0, AllH & ~1ULL, AllV},
        // Row 7, column 7 darker: H bit 1 (column 7 vs 6) falls, H bit 0 (8 vs 7) rises;
        // V bit 0 (column 7, row 7 vs 6) falls.
        TBitCase{"Row7Column7Darker", 7, 7, 0, AllH & ~2ULL, AllV & ~1ULL},
        // Row 8 takes no part at all.
        TBitCase{"Row8Ignored", 8, 4, 0, AllH, AllV},
        // Row 1, column 0 darker: V bit 55 (row 1 vs 0) falls, V bit 54 (row 2 vs 1) rises;
        // H bit 55 (row 1, column 1 vs 0) rises, so unchanged.
        TBitCase{"Row1Column0Darker", 1, 0, 0, AllH, AllV & ~(1ULL << 55)},
        // Row 0, column 1 darker: H bit 63 falls; column 1's first vertical comparison is
        // V bit 48 (row 1 vs 0), which rises.
        TBitCase{"Row0Column1Darker", 0, 1, 0, AllH & ~(1ULL << 63), AllV},
        // Row 0, column 1 brighter: H bit 62 (column 2 vs 1) falls, V bit 48 falls.
        TBitCase{"Row0Column1Brighter", 0, 1, 200, AllH & ~(1ULL << 62), AllV & ~(1ULL << 48)}),
    CaseName);

TEST(GradientHashTest, ComputeFillsOnlyTheGivenSlot)
{
    TPyxImage image = MakeImage();
    ASSERT_TRUE(ComputeGradientHash(image, 8, FlatGrey(50)));
    EXPECT_EQ(image.GradientHashes[8].Low, AllH);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(image.GradientHashes[slot], TGradientHash{}) << slot;
    EXPECT_FALSE(ComputeGradientHash(image, 9, FlatGrey(50)));
    EXPECT_FALSE(ComputeGradientHash(image, -1, FlatGrey(50)));
    EXPECT_FALSE(ComputeGradientHash(image, 0, QImage(8, 9, QImage::Format_RGB888)));
    EXPECT_EQ(image.GradientHashes[0], TGradientHash{});
}

struct TSimilarityCase
{
    const char* Name;
    TGradientHash A;
    TGradientHash B;
    float Expected;
};

class GradientHashSimilarityTest : public ::testing::TestWithParam<TSimilarityCase>
{};

TEST_P(GradientHashSimilarityTest, OneMinusDifferingBitsOver128)
{
    const TSimilarityCase& c = GetParam();
    TPyxImage a = MakeImage(), b = MakeImage();
    a.GradientHashes[1] = c.A;
    b.GradientHashes[4] = c.B;
    EXPECT_EQ(GradientHashSimilarity(a, b, 1, 4), c.Expected);
    EXPECT_EQ(GradientHashSimilarity(b, a, 4, 1), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GradientHashSimilarityTest,
    ::testing::Values(
        TSimilarityCase{"Self",
                        {0x0123456789ABCDEFULL, 0x00FEDCBA987654ULL},
                        {0x0123456789ABCDEFULL, 0x00FEDCBA987654ULL},
                        1.0f},
        TSimilarityCase{"AllInformativeBitsDiffer", {AllH, AllV}, {0, 0}, 0.0625f},
        TSimilarityCase{"AgainstUncomputedSlot", {0xFFULL, 0x3ULL}, {0, 0}, 1.0f - 10.0f / 128.0f},
        TSimilarityCase{"ThirtyEightBits", {(1ULL << 38) - 1, 0}, {0, 0}, 0.703125f},
        TSimilarityCase{"ThirtyNineBits", {(1ULL << 30) - 1, (1ULL << 9) - 1}, {0, 0}, 0.6953125f}),
    CaseName);

TEST(GradientHashTest, PreFilterBoundaryLiesBetween38And39Bits)
{
    EXPECT_GT(GradientHashSimilarity(TGradientHash{(1ULL << 38) - 1, 0}, TGradientHash{}), 0.7f);
    EXPECT_LT(GradientHashSimilarity(TGradientHash{(1ULL << 39) - 1, 0}, TGradientHash{}), 0.7f);
}

// Every bit-count routine against std::popcount, through one table, on random and
// edge-case inputs.
TEST(GradientHashTest, BitCountRoutinesAgree)
{
    std::mt19937_64 random(42);
    std::vector<std::pair<TGradientHash, TGradientHash>> inputs = {
        {{0, 0}, {0, 0}},
        {{~0ULL, ~0ULL}, {0, 0}},
        {{~0ULL, AllV}, {0, 0}},
        {{0x8000000000000001ULL, 0x8000000000000001ULL}, {0, 0}},
        {{0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL}, {0xAAAAAAAAAAAAAAAAULL, 0x5555555555555555ULL}},
    };
    for (int i = 0; i < 20000; ++i) {
        // Sparse and dense words as well as uniform ones.
        const std::uint64_t mask = i % 3 == 0   ? random() & random()
                                   : i % 3 == 1 ? random() | random()
                                                : ~0ULL;
        inputs.push_back({{random() & mask, random() & mask}, {random(), random()}});
    }
    int ran = 0;
    for (const THammingDistanceRoutineInfo& routine : HammingDistanceRoutines()) {
        if (!routine.Available) {
            std::printf("note: %s cannot run on this processor and stays untested\n", routine.Name);
            continue;
        }
        ++ran;
        for (const auto& [a, b] : inputs) {
            const int expected = std::popcount(a.Low ^ b.Low) + std::popcount(a.High ^ b.High);
            ASSERT_EQ(routine.Routine(a, b), expected)
                << routine.Name << std::hex << " " << a.Low << " " << a.High << " " << b.Low << " " << b.High;
        }
    }
    EXPECT_GE(ran, 1);
    bool chosenListed = false;
    for (const THammingDistanceRoutineInfo& routine : HammingDistanceRoutines())
        chosenListed = chosenListed || (routine.Available && routine.Routine == HammingDistance128());
    EXPECT_TRUE(chosenListed);
}
