// The comparing job: threshold rounding, the hash pre-filter, the variant pairs and the skip rules.
#include "core/comparer.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/threadpool.h"
#include "testsupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <set>

namespace {

constexpr std::int32_t ThumbSize = 64;

// A noise picture; the same seed gives the same picture, noise adds small changes on top.
QImage NoiseBitmap(unsigned seed, int noise = 0, unsigned noiseSeed = 99)
{
    QImage image(ThumbSize, ThumbSize, QImage::Format_RGB888);
    // Two generators keep the jitter from using up numbers of the picture's sequence, so a noisy
    // copy still follows the same base picture as the clean one with that seed.
    std::mt19937 picture(seed);
    std::mt19937 jitter(noiseSeed);
    for (int y = 0; y < ThumbSize; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < ThumbSize; ++x) {
            int v = static_cast<int>(picture() % 256);
            // The jitter runs from -noise to +noise: with noise 6 the remainder of 13 is 0 to 12,
            // and less 6 that is -6 to 6. The clamp keeps values near black or white from wrapping
            // round in the cast to uchar.
            if (noise > 0)
                v = std::clamp(v + static_cast<int>(jitter() % (2 * noise + 1)) - noise, 0, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<uchar>(v);
        }
    }
    return image;
}

std::unique_ptr<TSignature> SignatureOf(const QImage& bitmap)
{
    auto signature = std::make_unique<TSignature>(ThumbSize);
    EXPECT_TRUE(signature->Compute(bitmap));
    return signature;
}

// A decoded record with its normal signature from bitmap and a hash that agrees with every
// other test record's except on differingBits bits.
std::unique_ptr<TPyxImage> MakeImage(const QString& name, const QImage& bitmap, int differingBits = 0)
{
    auto image = std::make_unique<TPyxImage>(QStringLiteral("/pictures/") + name, 1000, 1);
    image->Width = 640;
    image->Height = 480;
    image->Signatures[0] = SignatureOf(bitmap);
    // The masks set the lowest differingBits bits across both words: 38 gives 38 ones in low and
    // none in high, 120 gives 64 and 56. The branches at 64 avoid a shift by the full word width,
    // which is undefined. Up to 120 the top byte of the second word stays zero in every record.
    const std::uint64_t low = differingBits >= 64 ? ~0ull : (1ull << differingBits) - 1;
    const std::uint64_t high = differingBits > 64 ? (1ull << (differingBits - 64)) - 1 : 0;
    image->GradientHashes[ivNormal] = {0x5555555555555555ull ^ low, 0x0055555555555555ull ^ high};
    return image;
}

// Gives each test its own settings and finder behind the globals, so records and groups of one
// test cannot reach the next. The variants are off and the similarity is 95 until a test says
// otherwise.
class ComparerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = std::make_unique<TSettings>();
        Settings = m_settings.get();
        Settings->Rotate90 = Settings->Rotate180 = Settings->Rotate270 = false;
        Settings->FlipHorizontal = Settings->FlipVertical = Settings->AutoCrop = false;
        Settings->Similarity = 95;
        Finder = std::make_unique<TPyxFinder>();
        AbortScan = false;
    }
    void TearDown() override
    {
        // The finder goes while Settings still points to a live object; m_settings is freed only
        // later, with the fixture, and by then the global is null instead of dangling.
        Finder.reset();
        Settings = nullptr;
        AbortScan = false;
    }

    // Runs one job per row over Finder->Images, as the comparing phase does.
    void CompareAll()
    {
        // Passing the row's own index leaves each job the later entries only, so a pair is
        // compared once. The jobs run one after another here, not in parallel.
        for (std::size_t i = 0; i < Finder->Images.size(); ++i)
            TComparer(Finder->Images[i].get(), static_cast<std::int32_t>(i), &Finder->Images, false)
                .Execute();
    }

    std::unique_ptr<TSettings> m_settings;
};

} // namespace

struct TThresholdCase
{
    const char* Name;
    double Setting;
    float Threshold;
    bool PreFilter;
};

class ThresholdTest : public ::testing::TestWithParam<TThresholdCase>
{};

TEST_P(ThresholdTest, RoundsToSinglePrecision)
{
    const TThresholdCase& c = GetParam();
    EXPECT_EQ(SimilarityThreshold(c.Setting), c.Threshold);
    EXPECT_EQ(UsesHashPreFilter(SimilarityThreshold(c.Setting)), c.PreFilter);
}

// 0.9 has no exact float; the nearest one is about 0.89999998, and at that threshold the filter is
// expected to be off. A setting of 90.01 is already enough to turn it on.
INSTANTIATE_TEST_SUITE_P(
    Settings, ThresholdTest,
    ::testing::Values(TThresholdCase{"ninety_falls_just_below", 90, 0.89999998f, false},
                      TThresholdCase{"ninety_one_filters", 91, 0.91f, true},
                      TThresholdCase{"fraction_above_ninety_filters", 90.01, 0.9001f, true},
                      TThresholdCase{"default", 95, 0.95f, true}, TThresholdCase{"eighty", 80, 0.8f, false},
                      TThresholdCase{"zero", 0, 0.0f, false}),
    CaseName);

TEST(VariantPairs, OrderFollowsTheSettings)
{
    const TVariantPairs none = MakeVariantPairs(false, false, false, false, false, false);
    ASSERT_EQ(none.Count, 1);
    EXPECT_EQ(none.Pairs[0].A, ivNormal);
    EXPECT_EQ(none.Pairs[0].B, ivNormal);

    const TVariantPairs all = MakeVariantPairs(true, true, true, true, true, true);
    // One normal pair, two for each of the three rotations, one for each flip and two for the crop
    // make 1 + 6 + 2 + 2 = 11.
    const TVariantPair expected[] = {
        {ivNormal, ivNormal},    {ivNormal, ivRotate90},       {ivRotate90, ivNormal},
        {ivNormal, ivRotate180}, {ivRotate180, ivNormal},      {ivNormal, ivRotate270},
        {ivRotate270, ivNormal}, {ivNormal, ivFlipHorizontal}, {ivNormal, ivFlipVertical},
        {ivNormal, ivAutoCrop},  {ivAutoCrop, ivNormal}};
    ASSERT_EQ(all.Count, 11);
    for (int k = 0; k < 11; ++k) {
        EXPECT_EQ(all.Pairs[k].A, expected[k].A) << k;
        EXPECT_EQ(all.Pairs[k].B, expected[k].B) << k;
    }

    // Variants that are off leave no gap: the flips stand at 1 and 2 here, while with everything
    // on they stand at 7 and 8.
    const TVariantPairs flips = MakeVariantPairs(false, false, false, true, true, false);
    ASSERT_EQ(flips.Count, 3);
    EXPECT_EQ(flips.Pairs[1].B, ivFlipHorizontal);
    EXPECT_EQ(flips.Pairs[2].B, ivFlipVertical);
}

struct TPreFilterCase
{
    const char* Name;
    double Setting;
    int DifferingBits;
    bool Match;
};

class PreFilterTest : public ComparerTest, public ::testing::WithParamInterface<TPreFilterCase>
{};

// The pictures correlate at about 0.99 whatever the hashes say; only the pre-filter can keep
// them apart.
TEST_P(PreFilterTest, HashAgreementDecidesAboveNinety)
{
    const TPreFilterCase& c = GetParam();
    Settings->Similarity = static_cast<float>(c.Setting);
    Finder->Images.push_back(MakeImage(QStringLiteral("a.jpg"), NoiseBitmap(1)));
    Finder->Images.push_back(MakeImage(QStringLiteral("b.jpg"), NoiseBitmap(1, 6), c.DifferingBits));
    const float d = Finder->Images[0]->Signatures[0]->Similarity(*Finder->Images[1]->Signatures[0]);
    // The signatures alone must clear the strictest setting used, 95, so a missing group can come
    // only from the hashes. A value below 1 shows that the noise really changed the picture.
    ASSERT_GT(d, 0.96f);
    ASSERT_LT(d, 1.0f);
    CompareAll();
    EXPECT_EQ(Finder->Groups.size(), c.Match ? 1u : 0u);
}

// The limit lies between 38 and 39 differing bits, and 39 stop the pair at 91 just as at 95. At 90
// the filter is off, and even 120 bits, which turn over the whole pattern MakeImage uses, leave
// the match standing.
INSTANTIATE_TEST_SUITE_P(Bits, PreFilterTest,
                         ::testing::Values(TPreFilterCase{"thirty_eight_bits_pass", 95, 38, true},
                                           TPreFilterCase{"thirty_nine_bits_stop", 95, 39, false},
                                           TPreFilterCase{"ninety_one_filters_too", 91, 39, false},
                                           TPreFilterCase{"ninety_never_filters", 90, 39, true},
                                           TPreFilterCase{"ninety_never_filters_even_opposite_hashes", 90,
                                                          120, true}),
                         CaseName);

// The setting whose threshold is exactly similarity, where one exists.
std::optional<float> SettingWithThreshold(float similarity)
{
    // Multiplying by 100 undoes the threshold's scaling only up to rounding, so this is a first
    // guess: 1.0 starts at 100. The loop tries the guess and then 15 neighbouring floats on each
    // side.
    float up = static_cast<float>(static_cast<double>(similarity) * 100.0);
    float down = up;
    for (int step = 0; step < 16; ++step) {
        for (const float setting : {up, down})
            if (SimilarityThreshold(setting) == similarity)
                return setting;
        up = std::nextafter(up, 200.0f);
        down = std::nextafter(down, 0.0f);
    }
    return std::nullopt;
}

struct TAtThresholdCase
{
    const char* Name;
    // The other picture is the same one, at 100%; else a noisy copy whose own similarity is
    // the threshold.
    bool Identical;
    int Noise;
    // The 90-degree variant on; b's slot of it then holds an unrelated picture whose hash
    // agrees, so a first match not taken is overwritten by a poor one.
    bool Rotate90;
    // The job walks the contiguous table (its hashes above 90%, its copied cells below).
    bool WithTable;
};

class AtThresholdTest : public ComparerTest, public ::testing::WithParamInterface<TAtThresholdCase>
{};

TEST_P(AtThresholdTest, APairExactlyAtTheThresholdMatches)
{
    const TAtThresholdCase& c = GetParam();
    Settings->Rotate90 = c.Rotate90;
    Finder->Images.push_back(MakeImage(QStringLiteral("a.jpg"), NoiseBitmap(1)));
    Finder->Images.push_back(MakeImage(QStringLiteral("b.jpg"), NoiseBitmap(1, c.Identical ? 0 : c.Noise)));
    TPyxImage& a = *Finder->Images[0];
    TPyxImage& b = *Finder->Images[1];
    if (c.Rotate90) {
        // Signatures are indexed through SignatureSlotOf but hashes by the variant itself, so the
        // two indexes must not be swapped.
        b.Signatures[SignatureSlotOf(ivRotate90)] = SignatureOf(NoiseBitmap(2));
        b.GradientHashes[ivRotate90] = a.GradientHashes[ivNormal];
    }
    const float d = a.Signatures[0]->Similarity(*b.Signatures[0]);
    if (c.Identical) {
        ASSERT_EQ(d, 1.0f);
    } else {
        ASSERT_GT(d, 0.5f);
        ASSERT_LT(d, c.Noise < 10 ? 1.0f : 0.9f);
    }
    // The measured similarity becomes the threshold, down to the last bit, so the pair can match
    // only if equality counts.
    const std::optional<float> setting = SettingWithThreshold(d);
    ASSERT_TRUE(setting.has_value()) << d;
    Settings->Similarity = *setting;
    const float threshold = SimilarityThreshold(Settings->Similarity);
    ASSERT_EQ(threshold, d);

    EXPECT_EQ(MatchImages(a, b, threshold, VariantPairsFromSettings()), d);
    // Built after the signatures and hashes are in place, because its cells are copies. Cells are
    // asked for only when the hash filter is off.
    const TCompareTable table(Finder->Images, VariantPairsFromSettings(), !UsesHashPreFilter(threshold));
    TComparer job(&a, 0, &Finder->Images, false);
    if (c.WithTable) {
        // Of the cases here only noisy_below_ninety_from_the_cells gets cells: the identical pairs
        // and the noise of 5 lie above 0.9, and a rotation also rules cells out.
        ASSERT_EQ(table.HasCells(), !UsesHashPreFilter(threshold) && !c.Rotate90);
        job.Table = &table;
    }
    job.Execute();
    ASSERT_EQ(Finder->Groups.size(), 1u);
    ASSERT_EQ(Finder->Groups[0]->Count(), 2);
    EXPECT_EQ((*Finder->Groups[0])[1], &b);
    // The job stores the similarity in the member it adds; it must be the value of the matching
    // pair, not that of a later variant.
    EXPECT_EQ(b.Similarity, d);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, AtThresholdTest,
    ::testing::Values(TAtThresholdCase{"identical_with_rotation", true, 0, true, false},
                      TAtThresholdCase{"identical_with_rotation_and_table", true, 0, true, true},
                      TAtThresholdCase{"identical_alone", true, 0, false, false},
                      TAtThresholdCase{"noisy_above_ninety_with_table", false, 5, false, true},
                      TAtThresholdCase{"noisy_below_ninety", false, 60, false, false},
                      TAtThresholdCase{"noisy_below_ninety_from_the_cells", false, 60, false, true},
                      TAtThresholdCase{"noisy_below_ninety_with_rotation", false, 60, true, false},
                      TAtThresholdCase{"noisy_below_ninety_with_rotation_and_table", false, 60, true, true}),
    CaseName);

TEST_F(ComparerTest, RotatedVariantMatchesOnlyWhenEnabled)
{
    // b's own picture differs; its 90-degree slot holds a's picture.
    auto a = MakeImage(QStringLiteral("a.jpg"), NoiseBitmap(1));
    auto b = MakeImage(QStringLiteral("b.jpg"), NoiseBitmap(2));
    b->Signatures[SignatureSlotOf(ivRotate90)] = SignatureOf(NoiseBitmap(1, 3));
    b->GradientHashes[ivRotate90] = a->GradientHashes[ivNormal];
    const float threshold = SimilarityThreshold(95);

    EXPECT_LT(MatchImages(*a, *b, threshold, MakeVariantPairs(false, false, false, false, false, false)),
              threshold);
    EXPECT_GE(MatchImages(*a, *b, threshold, MakeVariantPairs(true, false, false, false, false, false)),
              threshold);
    // Rotations are tried both ways round.
    EXPECT_GE(MatchImages(*b, *a, threshold, MakeVariantPairs(true, false, false, false, false, false)),
              threshold);
    // A slot without a signature is skipped, never read.
    b->Signatures[SignatureSlotOf(ivRotate90)].reset();
    EXPECT_LT(MatchImages(*a, *b, threshold, MakeVariantPairs(true, true, true, true, true, true)),
              threshold);
}

TEST_F(ComparerTest, FlipsAreTriedOneWayOnly)
{
    auto a = MakeImage(QStringLiteral("a.jpg"), NoiseBitmap(1));
    auto b = MakeImage(QStringLiteral("b.jpg"), NoiseBitmap(2));
    b->Signatures[SignatureSlotOf(ivFlipHorizontal)] = SignatureOf(NoiseBitmap(1, 3));
    b->GradientHashes[ivFlipHorizontal] = a->GradientHashes[ivNormal];
    const float threshold = SimilarityThreshold(95);
    const TVariantPairs flips = MakeVariantPairs(false, false, false, true, true, false);
    EXPECT_GE(MatchImages(*a, *b, threshold, flips), threshold);
    // With the order swapped the pair list asks for a's flipped slot, which is empty; b's flipped
    // signature is not set against a's normal one.
    EXPECT_LT(MatchImages(*b, *a, threshold, flips), threshold);
}

TEST_F(ComparerTest, AutoCropSlotIsSix)
{
    auto a = MakeImage(QStringLiteral("a.jpg"), NoiseBitmap(1));
    auto b = MakeImage(QStringLiteral("b.jpg"), NoiseBitmap(2));
    // The literal pins the slot number, where the other tests go through SignatureSlotOf; the hash
    // keeps the variant's own index.
    b->Signatures[6] = SignatureOf(NoiseBitmap(1, 3));
    b->GradientHashes[ivAutoCrop] = a->GradientHashes[ivNormal];
    const float threshold = SimilarityThreshold(95);
    EXPECT_GE(MatchImages(*a, *b, threshold, MakeVariantPairs(false, false, false, false, false, true)),
              threshold);
}

struct TRowPathCase
{
    const char* Name;
    double Similarity;
    // The job walks the contiguous table: its hashes above 90%, its copied cells below.
    bool WithTable;
};

class RowPathTest : public ComparerTest, public ::testing::WithParamInterface<TRowPathCase>
{};

TEST_P(RowPathTest, SkipsUndecodedSelfScanFoldersAndAbort)
{
    Settings->Similarity = static_cast<float>(GetParam().Similarity);
    // Four copies of one picture: 0 and 1 in a folder with self-scan disabled, 2 undecoded,
    // 3 in another folder.
    for (const char* name : {"0.jpg", "1.jpg", "2.jpg", "3.jpg"})
        Finder->Images.push_back(MakeImage(QString::fromLatin1(name), NoiseBitmap(7)));
    // Entries 0 and 1 share both the check state and folder 4, which rules out their pair; 0 and 3
    // stay a valid pair because their folders differ.
    Finder->Images[0]->CheckState = Finder->Images[1]->CheckState = 1;
    Finder->Images[0]->FolderIndex = Finder->Images[1]->FolderIndex = 4;
    // Only the width changes: the signature and hash of entry 2 still fit the others, so nothing
    // else could keep it out.
    Finder->Images[2]->Width = 0;
    Finder->Images[3]->FolderIndex = 5;
    const float threshold = SimilarityThreshold(Settings->Similarity);
    const TCompareTable table(Finder->Images, VariantPairsFromSettings(), !UsesHashPreFilter(threshold));
    ASSERT_EQ(table.HasCells(), !UsesHashPreFilter(threshold));
    const auto runRow = [&](std::int32_t row) {
        TComparer job(Finder->Images[std::size_t(row)].get(), row, &Finder->Images, false);
        if (GetParam().WithTable)
            job.Table = &table;
        job.Execute();
    };

    // The aborted rows run first, while no groups exist: after a real match the check for no
    // groups could not tell what they did.
    AbortScan = true;
    for (std::int32_t row = 0; row < 4; ++row)
        runRow(row);
    EXPECT_TRUE(Finder->Groups.empty());

    AbortScan = false;
    runRow(0);
    ASSERT_EQ(Finder->Groups.size(), 1u);
    const TPyxGroup& group = *Finder->Groups[0];
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group[0], Finder->Images[0].get());
    EXPECT_EQ(group[1], Finder->Images[3].get());
    EXPECT_EQ(Finder->Images[1]->Group.load(), nullptr);
    EXPECT_EQ(Finder->Images[2]->Group.load(), nullptr);
}

// At 85 the hash filter is off, so the first two cases read the records and the copied cells for
// the same pictures; 95 makes the third go by the table's hashes. The expected group is the same
// in all three.
INSTANTIATE_TEST_SUITE_P(Rows, RowPathTest,
                         ::testing::Values(TRowPathCase{"records", 85, false},
                                           TRowPathCase{"copied_cells", 85, true},
                                           TRowPathCase{"table_hashes", 95, true}),
                         CaseName);

TEST_F(ComparerTest, RowCoversOnlyLaterEntriesOrAllWithMinusOne)
{
    Settings->Similarity = 85;
    Finder->Images.push_back(MakeImage(QStringLiteral("0.jpg"), NoiseBitmap(3)));
    Finder->Images.push_back(MakeImage(QStringLiteral("1.jpg"), NoiseBitmap(3)));
    TComparer(Finder->Images[1].get(), 1, &Finder->Images, false).Execute();
    EXPECT_TRUE(Finder->Groups.empty());

    // An image never matches itself, even in a list that holds it.
    TComparer(Finder->Images[1].get(), -1, &Finder->Images, false).Execute();
    ASSERT_EQ(Finder->Groups.size(), 1u);
    // The founder and entry 0 make two; a match of the image with itself would make three.
    EXPECT_EQ(Finder->Groups[0]->Count(), 2);
    EXPECT_EQ((*Finder->Groups[0])[0], Finder->Images[1].get());
}

TEST_F(ComparerTest, ImageSearchRaisesProgressOncePerJob)
{
    Finder->ImageSearchMode = true;
    Finder->Images.push_back(MakeImage(QStringLiteral("0.jpg"), NoiseBitmap(3)));
    TComparer(Finder->Images[0].get(), 0, &Finder->Images, false).Execute();
    AbortScan = true;
    // The first job finds only itself in the list and the second is aborted, yet both must count,
    // since progress would otherwise stop short of the number of jobs.
    TComparer(Finder->Images[0].get(), 0, &Finder->Images, false).Execute();
    EXPECT_EQ(Finder->Progress.load(), 2);
}

TEST_F(ComparerTest, ParallelRowsKeepClustersApartAndLoseNoImage)
{
    // Three pictures, ten noisy copies each, interleaved. Jobs running at once may found two
    // groups of one cluster (groups are never merged), but no group mixes pictures and every
    // image stands in exactly one group.
    Settings->Similarity = 95;
    // The remainder picks the picture and i seeds the noise: image 17 is a copy of picture 102
    // with noise of its own.
    for (int i = 0; i < 30; ++i)
        Finder->Images.push_back(MakeImage(QStringLiteral("%1.jpg").arg(i),
                                           NoiseBitmap(100 + i % 3, 4, static_cast<unsigned>(i))));
    {
        // The braces end the pool's life before the groups are read; the checks below need every
        // job to be done by then.
        TThreadPool pool(8, 3);
        for (std::size_t i = 0; i < Finder->Images.size(); ++i) {
            auto job = std::make_shared<TComparer>(Finder->Images[i].get(), static_cast<std::int32_t>(i),
                                                   &Finder->Images, false);
            pool.Run([job] { job->Execute(); });
        }
    }
    auto clusterOf = [](const TPyxImage* image) {
        return image->FileName.section(QLatin1Char('.'), 0, 0).toInt() % 3;
    };
    std::set<const TPyxImage*> seen;
    for (const auto& group : Finder->Groups) {
        ASSERT_GE(group->Count(), 2);
        for (const TPyxImage* image : *group) {
            EXPECT_EQ(clusterOf(image), clusterOf(group->Item(0)));
            EXPECT_EQ(image->Group.load(), group.get());
            // The insertion reports false for an image already seen, which catches one that stands
            // in two groups or twice in one.
            EXPECT_TRUE(seen.insert(image).second) << "in two groups: " << image->FileName.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), 30u);
    // IDs count up from 1 in list order, so the last one equals the number of groups; a number
    // skipped or given twice by jobs founding groups at once would show here.
    EXPECT_EQ(Finder->Groups.back()->ID, static_cast<std::int32_t>(Finder->Groups.size()));
}
