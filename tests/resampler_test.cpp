// Preprocessing job: signatures of every variant against photos turned, mirrored and
// framed by ImageMagick, failure lists, cached hashes, memory decoding and cache stores.
#include "core/resampler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

#include "core/gradienthash.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/storage.h"
#include "core/threadpool.h"
#include "platform/imageloader.h"
#include "tests/testimages.h"
#include "tests/testsupport.h"

namespace {

constexpr int SigSize = 64;
// This is a bit mask with one bit per variant, as TResampler takes it. The normal variant is made
// even when its bit is not set.
constexpr std::uint16_t AllVariants =
    VariantBit(ivNormal) | VariantBit(ivRotate90) | VariantBit(ivRotate180) | VariantBit(ivRotate270) |
    VariantBit(ivFlipHorizontal) | VariantBit(ivFlipVertical) | VariantBit(ivAutoCrop);

// Settings live for a whole suite, while the finder, the failure lists and the abort flag are
// global state that jobs read or write and are renewed for each test. Each fixture derived from
// this one is a suite of its own and gets its own settings.
class ResamplerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Settings = new TSettings();
        Settings->PrecisionLevel = plNormal;
    }
    static void TearDownTestSuite()
    {
        delete Settings;
        Settings = nullptr;
    }
    // The lists are cleared so that a test sees just the failures of its own jobs. CacheFolder is
    // not reset here, so a test that uses the cache sets it itself.
    void SetUp() override
    {
        Finder = std::make_unique<TPyxFinder>();
        Settings->QuickLoad = false;
        Settings->AutoSkew = false;
        CorruptFiles.clear();
        AccessDeniedFiles.clear();
        UndecodableImages.clear();
        AbortScan = false;
    }
    // Dropping the cache keeps a later test from storing into it or finding its entries.
    void TearDown() override
    {
        SignatureCache.reset();
        Finder.reset();
    }

    // Runs one job on the calling thread. The constructor reads the file and Execute decodes it
    // and fills the image. The job goes away on return, while the image owns the results and is
    // handed to the caller.
    static std::unique_ptr<TPyxImage> Preprocessed(const QString& fullName, std::uint16_t variants)
    {
        auto image = std::make_unique<TPyxImage>(fullName, 0, 0);
        TResampler item(image.get(), SigSize, variants);
        item.Execute();
        return image;
    }
};

struct TVariantCase
{
    const char* Name;
    const char* First; // preprocessed with every variant
    int FirstVariant;
    const char* Second; // its normal variant
};

class ResamplerVariantTest : public ResamplerTest, public ::testing::WithParamInterface<TVariantCase>
{};

TEST_P(ResamplerVariantTest, VariantMatchesPhotoChangedByImageTool)
{
    const TVariantCase& c = GetParam();
    const auto first = Preprocessed(PrivateTestDataFile(c.First), AllVariants);
    const auto second = Preprocessed(PrivateTestDataFile(c.Second), VariantBit(ivNormal));
    // Signatures are indexed by slot and gradient hashes by variant number. The two numberings
    // differ for some variants, so the slot has to go through SignatureSlotOf.
    const auto& variant = first->Signatures[SignatureSlotOf(c.FirstVariant)];
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(second->Signatures[0], nullptr);
    // The two pictures come from separately made files, so they are compared by a threshold and
    // not cell by cell.
    EXPECT_GT(variant->Similarity(*second->Signatures[0]), 0.95f);
    // The variant's gradient hash was made from the same turned bitmap, so the comparer's
    // pre-filter lets the pair through.
    EXPECT_GT(GradientHashSimilarity(*first, *second, c.FirstVariant, ivNormal), 0.7f);
    // Without the variant the two pictures are told apart.
    if (c.FirstVariant != ivAutoCrop) {
        // This shows that the high similarity above is earned by the turn and is not reached by
        // the untouched picture. Auto-crop is left out because a framed photo may still resemble
        // its own content; FramedPhotoDiffersWithoutAutoCrop compares the two similarities
        // instead.
        EXPECT_LT(first->Signatures[0]->Similarity(*second->Signatures[0]), 0.9f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplerVariantTest,
    ::testing::Values(
        // Our rotations turn counter-clockwise, so 270 is ImageMagick's clockwise quarter turn.
        TVariantCase{"Rotate270MatchesClockwiseTurn", "resampler_rose.jpg", ivRotate270,
                     "resampler_rose_cw90.jpg"},
        TVariantCase{"Rotate90MatchesCounterTurn", "resampler_rose_cw90.jpg", ivRotate90,
                     "resampler_rose.jpg"},
        TVariantCase{"Rotate180", "resampler_rose.jpg", ivRotate180, "resampler_rose_180.jpg"},
        TVariantCase{"FlipHorizontal", "resampler_rose.jpg", ivFlipHorizontal, "resampler_rose_flop.jpg"},
        TVariantCase{"FlipVertical", "resampler_rose.jpg", ivFlipVertical, "resampler_rose_flip.jpg"},
        TVariantCase{"AutoCropRemovesBorder", "resampler_rose_framed.jpg", ivAutoCrop, "resampler_rose.jpg"}),
    CaseName);

TEST_F(ResamplerTest, FramedPhotoDiffersWithoutAutoCrop)
{
    // Auto-crop alone is requested, and the normal signature in slot 0 is still there to compare
    // with.
    const auto framed =
        Preprocessed(PrivateTestDataFile("resampler_rose_framed.jpg"), VariantBit(ivAutoCrop));
    const auto plain = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    EXPECT_LT(framed->Signatures[0]->Similarity(*plain->Signatures[0]),
              framed->Signatures[SignatureSlotOf(ivAutoCrop)]->Similarity(*plain->Signatures[0]));
}

TEST_F(ResamplerTest, FillsEveryRequestedSlotAndTheRecord)
{
    // The folder holds the picture, so the job can match the image to it. This entry is what leads
    // to CheckState 1 and FolderIndex 0 below; without any folder the next test gets 0 and -1.
    Finder->Folders.push_back({PrivateTestDataDir(), FolderFlagDisableSelfScan});
    const auto image = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), AllVariants);
    EXPECT_EQ(image->Width, 240);
    EXPECT_EQ(image->Height, 160);
    for (int slot = 0; slot < SignatureSlotCount; ++slot) {
        ASSERT_NE(image->Signatures[slot], nullptr) << slot;
        EXPECT_EQ(image->Signatures[slot]->Count, 256) << slot;
        // A signature that was allocated but never computed has a sum of zero, so a pointer that
        // is not null would not be proof enough.
        EXPECT_GT(image->Signatures[slot]->SumSq, 0.0) << slot;
    }
    // Variant numbers 6 and 7 are not used, so the hash array has a gap there, while the signature
    // slots above are filled without one.
    for (int variant : {0, 1, 2, 3, 4, 5, 8})
        EXPECT_NE(image->GradientHashes[variant], TGradientHash{}) << variant;
    EXPECT_EQ(image->GradientHashes[6], TGradientHash{});
    EXPECT_EQ(image->GradientHashes[7], TGradientHash{});
    // A hash leaves the bits of High from 56 upwards clear, for every variant.
    for (int variant : {0, 1, 2, 3, 4, 5, 8})
        EXPECT_EQ(image->GradientHashes[variant].High >> 56, 0u) << variant;
    EXPECT_EQ(Finder->Progress.load(), 1);
    EXPECT_EQ(image->CheckState, 1);
    EXPECT_EQ(image->FolderIndex, 0);
    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_TRUE(AccessDeniedFiles.isEmpty());
}

TEST_F(ResamplerTest, OnlyTheNormalVariantWhenNoneIsRequested)
{
    // An empty mask still makes the normal variant, and the loop below makes sure that nothing
    // else was added.
    const auto image = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    ASSERT_NE(image->Signatures[0], nullptr);
    for (int slot = 1; slot < SignatureSlotCount; ++slot)
        EXPECT_EQ(image->Signatures[slot], nullptr) << slot;
    EXPECT_NE(image->GradientHashes[0], TGradientHash{});
    EXPECT_EQ(image->CheckState, 0);
    EXPECT_EQ(image->FolderIndex, -1);
}

TEST_F(ResamplerTest, OnlyRotate270TurnsOnceByThreeQuarters)
{
    // The result must not depend on what else was requested, since a signature made here may be
    // compared with one made in a fuller job. Cells and hash therefore have to be equal, not just
    // similar.
    const auto only = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), VariantBit(ivRotate270));
    const auto all = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), AllVariants);
    ASSERT_NE(only->Signatures[ivRotate270], nullptr);
    EXPECT_EQ(only->Signatures[ivRotate270]->Cells, all->Signatures[ivRotate270]->Cells);
    EXPECT_EQ(only->GradientHashes[ivRotate270], all->GradientHashes[ivRotate270]);
    // The quarter turn was not asked for, so no signature of it may be left in the image.
    EXPECT_EQ(only->Signatures[ivRotate90], nullptr);
}

TEST_F(ResamplerTest, HashesTakenFromTheCacheAreKept)
{
    auto image = std::make_unique<TPyxImage>(PrivateTestDataFile("resampler_rose.jpg"), 0, 0);
    // These are invented values, so finding them unchanged after the job proves that the hashes
    // were not computed again.
    image->GradientHashes[0] = {0x1234, 0x56};
    image->GradientHashes[ivRotate90] = {0x9, 0};
    TResampler item(image.get(), SigSize, VariantBit(ivRotate90) | VariantBit(ivAutoCrop));
    item.Execute();
    EXPECT_EQ(image->GradientHashes[0], (TGradientHash{0x1234, 0x56}));
    EXPECT_EQ(image->GradientHashes[ivRotate90], (TGradientHash{0x9, 0}));
    // A hash that is already known does not save the signature: the turned picture is still made
    // for it.
    EXPECT_NE(image->Signatures[ivRotate90], nullptr);
    // The auto-cropped hash is always computed.
    EXPECT_NE(image->GradientHashes[ivAutoCrop], TGradientHash{});
}

TEST_F(ResamplerTest, DecodesTheBytesReadWhenCreated)
{
    const QString name = TestHomeDir() + QStringLiteral("replaced.jpg");
    ASSERT_TRUE(QFile::copy(PrivateTestDataFile("resampler_rose.jpg"), name));
    TPyxImage image(name, 0, 0);
    // The job has to be created before the file is overwritten, because the constructor is what
    // reads the bytes.
    TResampler item(&image, SigSize, 0);
    // Whatever happens to the file after it was read does not reach the job.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not an image");
    file.close();
    item.Execute();
    EXPECT_EQ(image.Width, 240);
    // The width alone could come from a header, so the cells are compared with those of the
    // untouched original.
    const auto direct = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    EXPECT_EQ(image.Signatures[0]->Cells, direct->Signatures[0]->Cells);
    EXPECT_TRUE(CorruptFiles.isEmpty());
}

// One bad file of each kind among good ones, run on a pool like a scan does: every bad one
// lands in its list and every good one is still preprocessed.
TEST_F(ResamplerTest, FailuresAreListedWhileTheOthersGoOn)
{
    const QString dir = TestHomeDir() + QStringLiteral("mixed/");
    // A directory with an image's name exists but cannot be read as a file, so it belongs with the
    // denied ones.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("folder.jpg")));
    const QString locked = dir + QStringLiteral("locked.jpg");
    ASSERT_TRUE(QFile::copy(PrivateTestDataFile("resampler_rose.jpg"), locked));
    // A flock belongs to the open file description, so it also conflicts with another open of the
    // same file in this process. LOCK_NB makes the setup fail at once instead of waiting, and the
    // descriptor stays open until the pool is done.
    const int lockFd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);

    const QStringList good = {PrivateTestDataFile("resampler_rose.jpg"),
                              PrivateTestDataFile("resampler_rose_flop.jpg"),
                              PrivateTestDataFile("resampler_rose_cw90.jpg")};
    const QString empty = dir + QStringLiteral("empty.jpg");
    {
        // Opening for writing creates the file and nothing is written, so it has zero bytes. It
        // can be read, which makes it corrupt and not denied.
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QStringList corrupt = {PrivateTestDataFile("resampler_garbage.jpg"),
                                 PrivateTestDataFile("resampler_truncated.jpg"), empty};
    const QStringList denied = {dir + QStringLiteral("missing.jpg"), dir + QStringLiteral("folder.jpg"),
                                locked};
    // The jobs get plain pointers to these images, so the vector is declared outside the pool's
    // block and outlives the pool.
    std::vector<std::unique_ptr<TPyxImage>> images;
    for (const QStringList* list : {&good, &corrupt, &denied})
        for (const QString& name : *list)
            images.push_back(std::make_unique<TPyxImage>(name, 1, 1));
    {
        // The block ends the pool before the lists are read. Every job has to be finished by then,
        // or the checks below would run against lists that are still growing.
        TThreadPool pool(4, 3);
        for (auto& image : images) {
            // The job is held by a shared pointer so that the callable given to the pool can be
            // copied without copying the job.
            auto item = std::make_shared<TResampler>(image.get(), SigSize, AllVariants);
            pool.Run([item]() mutable {
                item->Execute();
                // The job is released on the worker as soon as it has run, not when the pool gets
                // round to destroying the callable.
                item.reset();
            });
        }
    }
    ::close(lockFd);

    // Workers append in whatever order they finish, so both sides are sorted before they are
    // compared.
    QStringList corruptSeen = CorruptFiles, deniedSeen = AccessDeniedFiles;
    corruptSeen.sort();
    deniedSeen.sort();
    QStringList corruptWanted = corrupt, deniedWanted = denied;
    corruptWanted.sort();
    deniedWanted.sort();
    EXPECT_EQ(corruptSeen, corruptWanted);
    EXPECT_EQ(deniedSeen, deniedWanted);
    // Files that could be read but not decoded are listed here, three in all. The denied ones are
    // absent, just as they are missing from the progress count: 3 good and 3 corrupt make 6.
    ASSERT_EQ(UndecodableImages.size(), 3u);
    for (TPyxImage* image : UndecodableImages)
        EXPECT_TRUE(corrupt.contains(image->FullName()));
    // Jobs of unreadable files never start, so they do not count.
    EXPECT_EQ(Finder->Progress.load(), 6);
    // A failed image keeps a width of 0 and gets no signature, so later code can tell it from a
    // good one by the record alone.
    for (auto& image : images) {
        const bool isGood = good.contains(image->FullName());
        EXPECT_EQ(image->Width > 0, isGood) << image->FullName().toStdString();
        EXPECT_EQ(image->Signatures[ivRotate90] != nullptr, isGood) << image->FullName().toStdString();
    }
}

TEST_F(ResamplerTest, StoresEveryComputedVariantInTheCache)
{
    // The folder has to be set and created before the cache object is made.
    Settings->CacheFolder = TestHomeDir() + QStringLiteral("cache/");
    ASSERT_TRUE(QDir().mkpath(Settings->CacheFolder));
    SignatureCache = std::make_unique<TStorage>(QStringLiteral("resampler"));
    // This is a subset, so the loop can also check that variants nobody asked for have no entry.
    const std::uint16_t variants =
        VariantBit(ivRotate180) | VariantBit(ivFlipVertical) | VariantBit(ivAutoCrop);
    const auto image = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), variants);
    for (int variant : {0, 1, 2, 3, 4, 5, 8}) {
        const THashImage* entry = SignatureCache->Find(image->FullName(), SigSize, variant);
        // Variant 0 is expected although its bit is missing from the mask, because the normal
        // signature is computed and stored in every case.
        const bool wanted = variant == 0 || (variants & VariantBit(variant));
        ASSERT_EQ(entry != nullptr, wanted) << variant;
        if (!entry)
            continue;
        EXPECT_EQ(entry->FileSize, image->FileSize);
        EXPECT_EQ(entry->FileTime, image->LastWriteTime);
        EXPECT_EQ(entry->Width, 240);
        EXPECT_EQ(entry->Hash, image->GradientHashes[variant]);
        const std::size_t slot = static_cast<std::size_t>(SignatureSlotOf(variant));
        ASSERT_LT(slot, image->Signatures.size());
        TPyxImage reloaded(image->FullName(), 0, 0);
        // LoadSignature gets an image whose slot already holds a signature to load into, so an
        // empty one is placed there first.
        reloaded.Signatures.at(slot) = std::make_unique<TSignature>(SigSize);
        ASSERT_TRUE(SignatureCache->LoadSignature(reloaded, SigSize, variant));
        // The cells are read back through the cache because an entry with the right header could
        // still hold other data.
        EXPECT_EQ(reloaded.Signatures.at(slot)->Cells, image->Signatures.at(slot)->Cells);
    }
}

TEST_F(ResamplerTest, AbortSkipsOnlyTheFolderFields)
{
    Finder->Folders.push_back({PrivateTestDataDir(), FolderFlagDisableSelfScan});
    // The flag is a global that other jobs also see, so it is set for this one run and taken back
    // right after it.
    AbortScan = true;
    const auto image = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    AbortScan = false;
    EXPECT_EQ(image->Width, 240);
    EXPECT_NE(image->GradientHashes[0], TGradientHash{});
    // With the same folder listed, a job that is not aborted sets CheckState to 1, as
    // FillsEveryRequestedSlotAndTheRecord shows. The 0 is therefore the sign that the folder step
    // was skipped, while size and hash above are complete.
    EXPECT_EQ(image->CheckState, 0);
    EXPECT_EQ(image->FolderIndex, 0);
}

// The rose shows no dominant straight edges, so nothing is turned; the thumbnail is then
// made with the smoother Lanczos filter, which gives other cells than nearest neighbour
// but the same picture.
TEST_F(ResamplerTest, AutoSkewWithoutSkewStillResamplesSmoothly)
{
    Settings->AutoSkew = true;
    const auto skewed = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    Settings->AutoSkew = false;
    const auto straight = Preprocessed(PrivateTestDataFile("resampler_rose.jpg"), 0);
    // Different cells prove that the other filter was used; the similarity below proves that the
    // picture was not turned or damaged by it.
    EXPECT_NE(skewed->Signatures[0]->Cells, straight->Signatures[0]->Cells);
    EXPECT_GT(skewed->Signatures[0]->Similarity(*straight->Signatures[0]), 0.95f);
    EXPECT_EQ(skewed->Width, 240);
}

struct TFaultCase
{
    const char* Name;
    int Variant; // the step that fails
    bool Throws; // by an error raised there rather than a refusal
};

class ResamplerFaultTest : public ResamplerTest, public ::testing::WithParamInterface<TFaultCase>
{
protected:
    // The hook is static and would make jobs of later tests fail too. It is cleared here because
    // TearDown also runs after a failed assertion. The base version is called by hand, since this
    // override replaces it.
    void TearDown() override
    {
        TResampler::FaultHook = {};
        ResamplerTest::TearDown();
    }
};

// A step that fails after the picture decoded never leaves an empty signature behind: all
// empty ones correlate at 1.0, so two unrelated images would be reported as duplicates.
TEST_P(ResamplerFaultTest, NoSignatureThatWasNotComputedIsKeptOrStored)
{
    const TFaultCase& c = GetParam();
    Settings->CacheFolder = TestHomeDir() + QStringLiteral("cache/");
    ASSERT_TRUE(QDir().mkpath(Settings->CacheFolder));
    // Each case uses a cache of its own name, so entries stored by an earlier case cannot turn up
    // in the lookups below.
    SignatureCache = std::make_unique<TStorage>(QStringLiteral("fault_") + QString::fromUtf8(c.Name));
    // The hook fails the chosen variant in one of two ways, by throwing or by returning true for a
    // refusal. For other variants it returns false and the step goes on.
    TResampler::FaultHook = [&c](const TPyxImage&, int variant) {
        if (variant == c.Variant && c.Throws)
            throw std::runtime_error("fault");
        return variant == c.Variant;
    };
    auto image = std::make_unique<TPyxImage>(PrivateTestDataFile("resampler_rose.jpg"), 0, 0);
    // What a cache load that failed part way leaves in a slot the job is asked to fill.
    image->Signatures[ivRotate180] = std::make_unique<TSignature>(SigSize);
    TResampler item(image.get(), SigSize, AllVariants);
    item.Execute();

    // The slot must be null and not hold an empty signature, so that nothing can compare with it.
    EXPECT_EQ(image->Signatures[SignatureSlotOf(c.Variant)], nullptr);
    // Slots may be null here, but one that is filled must hold computed cells. This includes the
    // 180 degree slot, which held an empty signature before the job started.
    for (int slot = 0; slot < SignatureSlotCount; ++slot) {
        if (image->Signatures[slot]) {
            EXPECT_GT(image->Signatures[slot]->SumSq, 0.0) << slot;
        }
    }
    EXPECT_EQ(SignatureCache->Find(image->FullName(), SigSize, c.Variant), nullptr);
    // A failed normal variant discards the whole image, with its size and every other slot. Any
    // other failed variant costs the image no more than that variant.
    if (c.Variant == ivNormal) {
        // Like a picture that does not decode: listed, removed by the pool's owner, and
        // never compared or cached meanwhile.
        EXPECT_EQ(CorruptFiles, QStringList{image->FullName()});
        EXPECT_EQ(UndecodableImages, std::vector<TPyxImage*>{image.get()});
        EXPECT_EQ(image->Width, 0);
        EXPECT_EQ(image->Height, 0);
        for (int slot = 0; slot < SignatureSlotCount; ++slot)
            EXPECT_EQ(image->Signatures[slot], nullptr) << slot;
        for (int variant : {0, 1, 2, 3, 4, 5, 8})
            EXPECT_EQ(SignatureCache->Find(image->FullName(), SigSize, variant), nullptr) << variant;
    } else {
        // The image is still compared by its other variants.
        EXPECT_TRUE(CorruptFiles.isEmpty());
        EXPECT_TRUE(UndecodableImages.empty());
        EXPECT_EQ(image->Width, 240);
        ASSERT_NE(image->Signatures[0], nullptr);
    }
    // After a refusal the remaining variants must all be in the cache. When the step throws, the
    // test leaves open which of the others were stored.
    if (c.Variant != ivNormal && !c.Throws) {
        for (int variant : {0, 1, 2, 3, 4, 5, 8})
            EXPECT_EQ(SignatureCache->Find(image->FullName(), SigSize, variant) != nullptr,
                      variant != c.Variant)
                << variant;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ResamplerFaultTest,
                         ::testing::Values(TFaultCase{"NormalResampleRefused", ivNormal, false},
                                           TFaultCase{"NormalResampleRaises", ivNormal, true},
                                           TFaultCase{"Rotate90Refused", ivRotate90, false},
                                           TFaultCase{"FlipVerticalRaises", ivFlipVertical, true},
                                           TFaultCase{"AutoCropRefused", ivAutoCrop, false}),
                         CaseName);

struct TRawCase
{
    const char* Name;
    const char* File;
    bool QuickLoad;
};

class ResamplerRawTest : public ResamplerTest, public ::testing::WithParamInterface<TRawCase>
{};

// Whichever source the quick load takes (EXIF thumbnail, embedded preview or the sensor
// data), the record gets the full pixel size of the file and a usable signature.
TEST_P(ResamplerRawTest, DecodesWithFullPixelSize)
{
    const TRawCase& c = GetParam();
    // The full decode comes first and serves as the reference for the size, before the case's own
    // setting is applied.
    Settings->QuickLoad = false;
    const auto full = Preprocessed(PrivateTestDataFile(c.File), AllVariants);
    Settings->QuickLoad = c.QuickLoad;
    const auto image = Preprocessed(PrivateTestDataFile(c.File), AllVariants);
    EXPECT_TRUE(image->IsRaw);
    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_GT(image->Width, 0);
    // A preview or thumbnail is smaller than the photo, so a job that recorded the size of what it
    // decoded would fail this comparison.
    EXPECT_EQ(image->Width, full->Width);
    EXPECT_EQ(image->Height, full->Height);
    // A turned variant is checked as well, to show that the chosen source also serves the steps
    // after the normal one.
    ASSERT_NE(image->Signatures[ivRotate90], nullptr);
    EXPECT_GT(image->Signatures[0]->SumSq, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResamplerRawTest,
                         ::testing::Values(TRawCase{"PreviewQuick", "resampler_preview.dng", true},
                                           TRawCase{"PreviewFull", "resampler_preview.dng", false},
                                           TRawCase{"NoThumbnailQuick", "resampler_nothumb.dng", true},
                                           TRawCase{"NoThumbnailFull", "resampler_nothumb.dng", false}),
                         CaseName);

struct TBandCase
{
    const char* Name;
    int Top;
    int Bottom;
    bool Cropped;
};

// This fixture needs no settings or finder, because CropThumbnailBands works on nothing but the
// image it is given.
class ThumbnailBandTest : public ::testing::TestWithParam<TBandCase>
{};

TEST_P(ThumbnailBandTest, BlackBandsAreCutOnlyWhenBothExceedTheMargin)
{
    const TBandCase& c = GetParam();
    QImage thumb(160, 120, QImage::Format_RGB888);
    thumb.fill(qRgb(0, 0, 0));
    // The colours are never black and change with column and row, so the filled rows cannot pass
    // for a band. The rows above Top and below the content stay black.
    for (int y = c.Top; y < 120 - c.Bottom; ++y)
        for (int x = 0; x < 160; ++x)
            thumb.setPixel(x, y, qRgb(90 + x % 50, 120, 200 - y % 60));
    // A dark left edge inside the picture rows must not be cut: only rows are removed.
    for (int y = c.Top; y < 120 - c.Bottom; ++y)
        thumb.setPixel(0, y, qRgb(0, 0, 0));
    // The image is changed in place and the result says whether it was cut. With 20 rows of band
    // on each side, 120 rows become 80; when nothing is cut the height stays 120.
    EXPECT_EQ(CropThumbnailBands(thumb), c.Cropped);
    EXPECT_EQ(thumb.width(), 160);
    EXPECT_EQ(thumb.height(), c.Cropped ? 120 - c.Top - c.Bottom : 120);
    if (c.Cropped) {
        // The first row must now belong to the picture. Column 5 is read because column 0 was
        // painted black above.
        EXPECT_NE(thumb.pixel(5, 0), qRgb(0, 0, 0));
    }
}

// The two limits differ by one. On top, 6 black rows are cut and 5 are not. At the bottom, 5 rows
// put the last content row at 114, which is above row 115 and is cut; 4 rows put it at 115, which
// is not.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailBandTest,
                         ::testing::Values(TBandCase{"BothTwenty", 20, 20, true},
                                           TBandCase{"BothSix", 6, 6, true},
                                           TBandCase{"TopAtMargin", 5, 20, false},
                                           // The content's last row must lie above height - 5.
                                           TBandCase{"BottomAtMargin", 20, 4, false},
                                           TBandCase{"BottomFive", 20, 5, true},
                                           TBandCase{"NoBands", 0, 0, false}),
                         CaseName);

} // namespace

namespace {

// An empty name reports a failed open or a short write. ASSERT cannot be used in a function that
// returns a value, so the callers check the name. A file left under the same name is overwritten.
QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString full = TestHomeDir() + name;
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return full;
}

TEST_F(ResamplerTest, QuickLoadDecodesTheThumbnailFromTheHeadOfALargeJpeg)
{
    const QString large = WriteFile(QStringLiteral("large_thumb.jpg"), LargeJpegWithExifThumbnail());
    ASSERT_FALSE(large.isEmpty());
    Settings->QuickLoad = true;
    const auto quick = Preprocessed(large, 0);
    // The small file carries the same EXIF block and is read whole.
    const auto small = Preprocessed(PrivateTestDataFile("img_exif_thumb.jpg"), 0);
    Settings->QuickLoad = false;
    const auto full = Preprocessed(large, 0);

    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_TRUE(AccessDeniedFiles.isEmpty());
    ASSERT_TRUE(quick->Signatures[0] && small->Signatures[0] && full->Signatures[0]);
    // The record gets the size of the whole picture although the pixels were taken from its
    // thumbnail.
    EXPECT_EQ(quick->Width, 900);
    EXPECT_EQ(quick->Height, 700);
    // Equal cells show that the same thumbnail was decoded from both files. The last check,
    // against the full decode, shows that the thumbnail was really used and not the picture.
    EXPECT_EQ(quick->Signatures[0]->Cells, small->Signatures[0]->Cells);
    EXPECT_EQ(quick->GradientHashes[0].Low, small->GradientHashes[0].Low);
    EXPECT_EQ(quick->GradientHashes[0].High, small->GradientHashes[0].High);
    EXPECT_NE(quick->Signatures[0]->Cells, full->Signatures[0]->Cells);
}

TEST_F(ResamplerTest, QuickLoadWithADamagedThumbnailDecodesThePicture)
{
    const QByteArray bytes = LargeJpegWithExifThumbnail(true);
    // The head looks complete, so only the decode can tell the thumbnail is damaged.
    ASSERT_EQ(JpegThumbnailHead(std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())))).State,
              thComplete);
    const QString name = WriteFile(QStringLiteral("damaged_thumb.jpg"), bytes);
    ASSERT_FALSE(name.isEmpty());
    Settings->QuickLoad = true;
    const auto quick = Preprocessed(name, 0);
    Settings->QuickLoad = false;
    // With quick load off the thumbnail plays no part, which makes this run the reference for the
    // fallback.
    const auto full = Preprocessed(name, 0);

    EXPECT_TRUE(CorruptFiles.isEmpty());
    ASSERT_TRUE(quick->Signatures[0] && full->Signatures[0]);
    EXPECT_EQ(quick->Width, 900);
    // Equal cells prove that the job went on to the real picture and kept nothing from the damaged
    // thumbnail. The file is not listed as corrupt either, since the picture itself decodes.
    EXPECT_EQ(quick->Signatures[0]->Cells, full->Signatures[0]->Cells);
}

} // namespace
