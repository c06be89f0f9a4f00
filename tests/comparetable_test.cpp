// The contiguous table of the comparing phase: rows that walk its hashes or its copied cells
// match exactly the pairs, with exactly the similarities, that rows reading the records match.
#include "core/comparer.h"
#include "core/gradienthash.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "testsupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

constexpr std::int32_t ThumbSize = 64;
// 240 records make 30 clusters of eight and 240 * 239 / 2 = 28680 pairs.
constexpr int ImageCount = 240;

QImage NoiseBitmap(unsigned seed, unsigned noiseSeed)
{
    QImage image(ThumbSize, ThumbSize, QImage::Format_RGB888);
    std::mt19937 picture(seed);
    std::mt19937 jitter(noiseSeed);
    for (int y = 0; y < ThumbSize; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < ThumbSize; ++x) {
            // The draw modulo 9 less 4 gives a jitter of -4 to 4, and the clamp keeps the sum
            // within a byte.
            const int v =
                std::clamp(static_cast<int>(picture() % 256) + static_cast<int>(jitter() % 9) - 4, 0, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<uchar>(v);
        }
    }
    return image;
}

// Works on its own copy of the hash. A bit drawn twice flips back, so the result differs in at
// most the given number of bits. Draws run from 0 to 119: bit 70, for example, is bit 6 of High.
TGradientHash FlipBits(TGradientHash hash, int bits, std::mt19937& random)
{
    for (int b = 0; b < bits; ++b) {
        const unsigned bit = random() % 120;
        if (bit < 64)
            hash.Low ^= 1ull << bit;
        else
            hash.High ^= 1ull << (bit - 64);
    }
    return hash;
}

// Clusters of eight share a picture and a hash; each member's hashes differ from the
// cluster's by up to 60 bits, so pairs fall on both sides of the 70% agreement. Variant
// signatures are present at random, and a few records have no size.
TPyxImageList RandomImages(unsigned seed)
{
    std::mt19937 random(seed);
    // Hash words come from a generator of their own, so the other draws do not depend on them.
    std::mt19937_64 words(seed * 7 + 1);
    TPyxImageList images;
    TGradientHash clusterHash;
    for (int i = 0; i < ImageCount; ++i) {
        if (i % 8 == 0)
            clusterHash = {words(), words() & 0x00FFFFFFFFFFFFFFull};
        auto image = std::make_unique<TPyxImage>(QStringLiteral("/set/%1.jpg").arg(i), 1000 + i, 1);
        // About one record in 23 gets width 0, the mark of an undecoded image.
        image->Width = random() % 23 == 0 ? 0 : 640;
        image->Height = 480;
        const unsigned picture = 1000 + unsigned(i / 8);
        for (int v = ivNormal; v <= ivAutoCrop; ++v) {
            // A negative slot means that the variant keeps no signature; testing it first also
            // avoids using it as an index.
            const int slot = SignatureSlotOf(v);
            if (slot < 0)
                continue;
            // Now and then even the normal signature is missing (an image the cache half filled).
            if (v == ivNormal ? i % 29 == 7 : random() % 3 == 0)
                continue;
            auto signature = std::make_unique<TSignature>(ThumbSize);
            // Cluster 0 draws picture 1000 or 1001 and cluster 1 draws 1001 or 1002. So members of
            // one cluster may show different pictures and neighbouring clusters may share one:
            // hash and signature do not always agree. The jitter seed depends on record and
            // variant, so copies of a picture are close but not equal.
            signature->Compute(NoiseBitmap(picture + unsigned(random() % 2), unsigned(i * 16 + v)));
            image->Signatures[std::size_t(slot)] = std::move(signature);
            // A hash is set only along with its signature; skipped variants keep the one they were
            // built with.
            image->GradientHashes[std::size_t(v)] = FlipBits(clusterHash, int(random() % 61), random);
        }
        images.push_back(std::move(image));
    }
    return images;
}

// Group members and similarities, in the order the groups formed.
std::vector<std::vector<std::tuple<const TPyxImage*, float>>> GroupsOf(const TPyxFinder& finder)
{
    // Records are told apart by address, so two results compare only if both runs used the same
    // image list. The float is compared exactly, without tolerance.
    std::vector<std::vector<std::tuple<const TPyxImage*, float>>> result;
    for (const auto& group : finder.Groups) {
        result.emplace_back();
        for (const TPyxImage* image : *group)
            result.back().emplace_back(image, image->Similarity);
    }
    return result;
}

struct TTableCase
{
    const char* Name;
    double Similarity;
    bool Variants;
};

// Sets all variants on or off together from the parameter. It makes no finder: a test that
// compares creates its own, and TearDown drops it before Settings is cleared.
class CompareTableTest : public ::testing::TestWithParam<TTableCase>
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<TSettings>();
        Settings = m_settings.get();
        const bool on = GetParam().Variants;
        Settings->Rotate90 = Settings->Rotate180 = Settings->Rotate270 = on;
        Settings->FlipHorizontal = Settings->FlipVertical = Settings->AutoCrop = on;
        Settings->Similarity = static_cast<float>(GetParam().Similarity);
        AbortScan = false;
    }
    void TearDown() override
    {
        Finder.reset();
        Settings = nullptr;
    }

    // One row after another, as one worker would run them, so the order of matches is fixed.
    void CompareAll(const TPyxImageList& images, const TCompareTable* table)
    {
        for (std::size_t i = 0; i < images.size(); ++i) {
            TComparer job(images[i].get(), static_cast<std::int32_t>(i), &images, false);
            // With null the job reads the records, which makes the reference run; otherwise it may
            // use the table.
            job.Table = table;
            job.Execute();
        }
    }

    std::unique_ptr<TSettings> m_settings;
};

} // namespace

// Works out from the records whether a pair would get as far as a correlation and expects the
// table to say the same. Width plays no part in that answer, which is why HasSize is checked
// separately.
TEST_P(CompareTableTest, RejectsExactlyThePairsThatNeverReachACorrelation)
{
    const TPyxImageList images = RandomImages(17);
    const TVariantPairs pairs = VariantPairsFromSettings();
    const TCompareTable table(images, pairs);
    ASSERT_EQ(table.Count(), ImageCount);
    const float threshold = SimilarityThreshold(GetParam().Similarity);
    int rejected = 0, kept = 0;
    for (std::int64_t i = 0; i < ImageCount; ++i) {
        EXPECT_EQ(table.HasSize(i), images[std::size_t(i)]->Width != 0);
        for (std::int64_t j = i + 1; j < ImageCount; ++j) {
            const TPyxImage& a = *images[std::size_t(i)];
            const TPyxImage& b = *images[std::size_t(j)];
            bool reachesCorrelation = false;
            for (std::int32_t k = 0; k < pairs.Count; ++k) {
                const TVariantPair pair = pairs.Pairs[std::size_t(k)];
                // One variant pair with both signatures present and more than 0.7 agreement is
                // enough; a missing signature on either side rules that variant pair out.
                if (a.Signatures[std::size_t(SignatureSlotOf(pair.A))] &&
                    b.Signatures[std::size_t(SignatureSlotOf(pair.B))] &&
                    GradientHashSimilarity(a, b, pair.A, pair.B) > 0.7f)
                    reachesCorrelation = true;
            }
            ASSERT_EQ(table.PreFilterRejects(i, j), !reachesCorrelation) << i << " " << j;
            if (!reachesCorrelation) {
                // At 85 and 90 MatchImages does not filter by hash and may return a real
                // similarity for such a pair, so 0 is expected only when the filter is on.
                if (UsesHashPreFilter(threshold)) {
                    EXPECT_EQ(MatchImages(a, b, threshold, pairs), 0.0f);
                }
                ++rejected;
            } else {
                ++kept;
            }
        }
    }
    // Both counts must rise, or a table that gave one answer for all pairs could pass.
    EXPECT_GT(rejected, 0);
    EXPECT_GT(kept, 0);
}

TEST_P(CompareTableTest, RowsWithTheTableFormTheSameGroups)
{
    const TPyxImageList images = RandomImages(29);
    Finder = std::make_unique<TPyxFinder>();
    CompareAll(images, nullptr);
    const auto byRecords = GroupsOf(*Finder);

    Finder = std::make_unique<TPyxFinder>();
    // The first run left its groups and similarities in the records. They must be cleared, since
    // those groups went with the old finder and an image that has a group is treated differently.
    for (const auto& image : images) {
        image->Group.store(nullptr);
        image->Similarity = 0.0f;
    }
    // Cells are asked for only where the hashes do not filter, here at 85 and 90. With variants on
    // the table has none even when asked, so that run works without them.
    const bool withCells = !UsesHashPreFilter(SimilarityThreshold(GetParam().Similarity));
    const TCompareTable table(images, VariantPairsFromSettings(), withCells);
    EXPECT_EQ(table.HasCells(), withCells && !GetParam().Variants);
    CompareAll(images, &table);
    const auto byTable = GroupsOf(*Finder);

    // Keeps the comparison below from passing on two empty results.
    EXPECT_FALSE(byRecords.empty());
    EXPECT_EQ(byTable, byRecords);
}

TEST(CompareTable, AListOfAnotherLengthIsNotUsed)
{
    TSettings settings;
    Settings = &settings;
    settings.Similarity = 95;
    settings.Rotate90 = settings.Rotate180 = settings.Rotate270 = false;
    settings.FlipHorizontal = settings.FlipVertical = settings.AutoCrop = false;
    TPyxImageList images = RandomImages(5);
    const TCompareTable table(images, VariantPairsFromSettings());
    // The table still counts 240 records while the list now holds 239. A job given both must act
    // as if it had no table, which the run before it shows.
    images.pop_back();
    Finder = std::make_unique<TPyxFinder>();
    TComparer(images[0].get(), 0, &images, false).Execute();
    const auto byRecords = GroupsOf(*Finder);
    for (const auto& image : images) {
        image->Group.store(nullptr);
        image->Similarity = 0.0f;
    }
    Finder = std::make_unique<TPyxFinder>();
    TComparer job(images[0].get(), 0, &images, false);
    job.Table = &table;
    job.Execute();
    EXPECT_EQ(GroupsOf(*Finder), byRecords);
    // The finder is dropped while the images still live, and Settings is cleared before the local
    // object it points to goes out of scope.
    Finder.reset();
    Settings = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, CompareTableTest,
    ::testing::Values(TTableCase{"Ninety", 90, false}, TTableCase{"NinetyFive", 95, false},
                      TTableCase{"NinetyFiveVariants", 95, true}, TTableCase{"NinetyNineVariants", 99, true},
                      TTableCase{"EightyFive", 85, false}, TTableCase{"EightyFiveVariants", 85, true}),
    CaseName);

// The correlation against a threshold, the square root left out where the covariance shows the
// pair cannot reach it: every pair at or above the threshold gets exactly its correlation, every
// other one a value below. Thresholds at each pair's own correlation and one float step above
// and below it put the shortcut's margin to the test.
TEST(CompareTable, TheCorrelationFromAThresholdKeepsExactlyThePairsThatReachIt)
{
    TSettings settings;
    Settings = &settings;
    settings.Rotate90 = settings.Rotate180 = settings.Rotate270 = false;
    settings.FlipHorizontal = settings.FlipVertical = settings.AutoCrop = false;
    const TPyxImageList images = RandomImages(41);
    const TCompareTable table(images, VariantPairsFromSettings(), true);
    ASSERT_TRUE(table.HasCells());
    int reaching = 0, shortened = 0;
    for (std::int64_t i = 0; i < ImageCount; ++i)
        for (std::int64_t j = i + 1; j < ImageCount; ++j) {
            const float d = table.NormalSimilarity(i, j);
            for (const float threshold :
                 {0.85f, 0.5f, 0.05f, d, std::nextafter(d, 2.0f), std::nextafter(d, -2.0f)}) {
                const float from = table.NormalSimilarityFrom(i, j, threshold);
                if (d >= threshold) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(from), std::bit_cast<std::uint32_t>(d))
                        << i << " " << j << " threshold " << threshold;
                    ++reaching;
                } else {
                    ASSERT_LT(from, threshold) << i << " " << j << " similarity " << d;
                    shortened += from != d;
                }
            }
        }
    EXPECT_GT(reaching, 0);
    EXPECT_GT(shortened, 0);
    Settings = nullptr;
}

TEST(ComparingRowsPerJob, CoversEveryRowOnceAndBatchesOnlyShortRows)
{
    for (const std::int64_t count : {2, 3, 100, 5000, 40000, 100000}) {
        std::int32_t row = 0;
        while (row + 1 < count) {
            const std::int32_t rows = ComparingRowsPerJob(count, row);
            ASSERT_GE(rows, 1);
            ASSERT_LE(row + rows, count - 1) << count;
            // A row that alone has enough pairs for a job gets a job of its own.
            if (count - 1 - row >= ComparingPairsPerJob) {
                EXPECT_EQ(rows, 1) << count << " " << row;
            }
            row += rows;
        }
        EXPECT_EQ(row, count - 1);
    }
}
