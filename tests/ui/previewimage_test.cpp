// The preview pane: only the newest request is decoded, every file type previews, a file
// that cannot be shown says so, orientation and the view options.
#include "ui/controls/previewimage.h"

#include "core/settings.h"
#include "platform/heapmemory.h"
#include "tests/heapsupport.h"
#include "tests/largepictures.h"
#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

namespace {

// A decoder that records what it was asked for and holds the first decode until released,
// so requests can be made while a load is known to run.
class TGatedDecoder
{
public:
    // The returned callable keeps a raw pointer to this object, so the decoder must outlive every
    // load that may still call it. It has to run on another thread than the test: the first call
    // blocks until Release, which the test makes itself.
    TPreviewDecoder Function()
    {
        return [this](const TPreviewRequest& request) {
            {
                // The loader's thread appends here while the test reads through Decoded, so both
                // take the mutex. The lock ends before the wait below; held across the gate, it
                // would block a test that calls Decoded during the load.
                std::scoped_lock locker(m_mutex);
                m_decoded << QFileInfo(request.FileName).fileName();
            }
            // exchange returns the old value, so exactly one call finds true and stops at the
            // gate; later calls go straight to the real decode. m_entered is released first, which
            // is how WaitEntered knows the load is running before the test queues more.
            if (m_first.exchange(false)) {
                m_entered.release();
                m_gate.acquire();
            }
            return DecodePreview(request);
        };
    }
    // The time limit turns a load that never starts into a failed assertion instead of a hanging
    // test run.
    bool WaitEntered() { return m_entered.try_acquire_for(std::chrono::seconds(60)); }
    // A semaphore keeps the count, so a release that comes before the acquire is not lost.
    void Release() { m_gate.release(); }
    QStringList Decoded()
    {
        std::scoped_lock locker(m_mutex);
        return m_decoded;
    }

private:
    std::mutex m_mutex;
    QStringList m_decoded;
    std::atomic<bool> m_first{true};
    std::counting_semaphore<> m_entered{0};
    std::counting_semaphore<> m_gate{0};
};

class PreviewImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pane.resize(200, 150);
        m_pane.SetSettings(&m_settings);
    }
    // Both conditions are needed: once a held load ends, its file can be shown while the loader
    // already works on the next one. LoadedFile also takes the name of a file that failed, so the
    // failure tests can wait the same way.
    bool WaitShown(const QString& file)
    {
        return WaitFor([&] { return m_pane.LoadedFile() == file && m_pane.LoaderIdle(); });
    }

    // Declared before the pane and so destroyed after it, because the pane is given a pointer to
    // these settings. Tests change them between requests and expect the next display to follow.
    TSettings m_settings;
    TPreviewImage m_pane;
};

TEST_F(PreviewImageTest, RequestsMadeWhileALoadRunsCollapseToTheNewest)
{
    TGatedDecoder decoder;
    m_pane.Loader().SetDecoder(decoder.Function());
    EXPECT_TRUE(m_pane.LoaderIdle());
    const QString first = TestDataFile("img_rose.png");
    const QString third = TestDataFile("img_rose.gif");
    m_pane.RequestImage(first);
    ASSERT_TRUE(decoder.WaitEntered());
    EXPECT_FALSE(m_pane.LoaderIdle());
    m_pane.RequestImage(TestDataFile("img_rose.bmp"));
    m_pane.RequestImage(third);
    // Created while the first decode is still held, so the spy sees both results: the png that was
    // running and the gif that was queued last. The bmp between them is replaced before it reaches
    // the decoder.
    QSignalSpy loaded(&m_pane, &TPreviewImage::ImageLoaded);
    decoder.Release();
    ASSERT_TRUE(WaitShown(third));
    EXPECT_EQ(decoder.Decoded(), (QStringList{"img_rose.png", "img_rose.gif"}));
    EXPECT_EQ(loaded.count(), 2);
    EXPECT_TRUE(m_pane.LoaderIdle());
    EXPECT_FALSE(m_pane.Picture().isNull());
}

TEST_F(PreviewImageTest, AnEmptyNameOrAClearDropsWhatIsQueued)
{
    TGatedDecoder decoder;
    m_pane.Loader().SetDecoder(decoder.Function());
    const QString running = TestDataFile("img_rose.png");
    m_pane.RequestImage(running);
    ASSERT_TRUE(decoder.WaitEntered());
    m_pane.RequestImage(TestDataFile("img_rose.bmp"));
    // The empty name takes the bmp out of the queue, while the held png is past recall.
    m_pane.RequestImage(QString());
    // Set by hand so that the clear has a name to erase.
    m_pane.ShownImage = running;
    m_pane.ClearPreview(true);
    EXPECT_TRUE(m_pane.ShownImage.isEmpty());
    EXPECT_TRUE(m_pane.Picture().isNull());
    EXPECT_TRUE(m_pane.LoadedFile().isEmpty());
    decoder.Release();
    // The load that was running still ends and is shown; nothing queued before is loaded.
    ASSERT_TRUE(WaitShown(running));
    EXPECT_FALSE(m_pane.Picture().isNull());
    EXPECT_EQ(decoder.Decoded(), QStringList{"img_rose.png"});
}

// One real sample of each of the file types the program scans.
struct TTypeCase
{
    // Used as the suffix of the test name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* Name;
    const char* File;
};
constexpr TTypeCase TypeCases[] = {
    {"jpeg", "img_rose.jpg"},
    {"gif", "img_rose.gif"},
    {"png", "img_alpha.png"},
    {"tiff", "img_rose.tif"},
    {"raw_fax", "img_rose.fax"},
    {"jpeg2000", "img_rose.jp2"},
    {"tga", "img_rose.tga"},
    {"pcx", "img_rose.pcx"},
    {"bmp", "img_rose.bmp"},
    {"bmp_rle", "img_rose.rle"},
    {"wmf", "img_shapes.wmf"},
    {"emf", "img_shapes.emf"},
    {"ico", "img_rose.ico"},
    {"cur", "img_rose.cur"},
    {"wbmp", "img_rose.wbmp"},
    {"ppm", "img_rose.ppm"},
    {"psd", "img_rose.psd"},
    {"camera_raw", "img_preview.dng"},
    {"camera_raw_no_thumbnail", "img_nothumb.dng"},
    {"dicom", "img_rose.dcm"},
    {"jpeg_xr", "img_rose.jxr"},
    {"webp", "img_rose.webp"},
    {"heic", "img_rose.heic"},
    {"avif", "img_rose.avif"},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class PreviewTypeTest : public PreviewImageTest, public ::testing::WithParamInterface<TTypeCase>
{};

TEST_P(PreviewTypeTest, EveryFileTypePreviews)
{
    const QString file = TestDataFile(GetParam().File);
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    EXPECT_TRUE(m_pane.FailureText().isEmpty()) << m_pane.FailureText().toStdString();
    EXPECT_FALSE(m_pane.Picture().isNull());
    EXPECT_GT(m_pane.EffectiveZoom(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(EveryFileType, PreviewTypeTest, ::testing::ValuesIn(TypeCases),
                         [](const ::testing::TestParamInfo<TTypeCase>& info) { return info.param.Name; });

// Pictures past the ceilings of the system's ImageMagick policy (a 48-megapixel PSD, an
// 18,000-pixel-wide BMP) preview like any other, decoded at the pane's size.
struct TLargeCase
{
    const char* Name;
    const char* Suffix;
    int Width;
    int Height;
    bool (*Write)(const QString&, int, int, const largepictures::TRows&);
};
const TLargeCase LargeCases[] = {
    {"psd_8000x6000", "psd", 8000, 6000, largepictures::WritePsd},
    {"bmp_18000x1000", "bmp", 18000, 1000, largepictures::WriteBmp},
};

class PreviewLargeTest : public PreviewImageTest, public ::testing::WithParamInterface<TLargeCase>
{};

TEST_P(PreviewLargeTest, ALargePicturePreviewsAtThePanesSize)
{
    const TLargeCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.") + QLatin1String(c.Suffix));
    ASSERT_TRUE(c.Write(file, c.Width, c.Height, largepictures::Cells(c.Width, c.Height, 3)));
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    EXPECT_TRUE(m_pane.FailureText().isEmpty()) << m_pane.FailureText().toStdString();
    // Reduced while read by the largest whole factor that still covers the 200 x 150 pane.
    const int factor = std::min(c.Width / 200, c.Height / 150);
    ASSERT_EQ(m_pane.Picture().size(), QSize(c.Width / factor, c.Height / factor));
    const QImage& picture = m_pane.Picture();
    EXPECT_EQ(picture.pixel(picture.width() / 16, picture.height() / 12) & 0xFFFFFF,
              largepictures::CellColour(3, 0, 0));
    EXPECT_EQ(picture.pixel(picture.width() * 15 / 16, picture.height() * 11 / 12) & 0xFFFFFF,
              largepictures::CellColour(3, 7, 5));
}

INSTANTIATE_TEST_SUITE_P(LargePictures, PreviewLargeTest, ::testing::ValuesIn(LargeCases),
                         [](const ::testing::TestParamInfo<TLargeCase>& info) { return info.param.Name; });

struct TFailureCase
{
    const char* Name;
    const char* File; // nullptr: a file that does not exist
};
constexpr TFailureCase FailureCases[] = {
    {"truncated_jpeg", "img_truncated.jpg"}, {"bit_flipped_png", "img_bitflip.png"},
    {"zero_bytes", "img_empty.jpg"},         {"not_an_image", "img_not_an_image.txt"},
    {"decompression_bomb", "img_bomb.png"},  {"deleted_after_the_scan", nullptr},
};

class PreviewFailureTest : public PreviewImageTest, public ::testing::WithParamInterface<TFailureCase>
{};

TEST_P(PreviewFailureTest, AFileThatCannotBeShownSaysWhyAndLeavesNoStalePicture)
{
    // A good photo with EXIF data goes first, so that a picture and data exist which the failing
    // file could wrongly leave behind.
    const QString good = TestDataFile("exif_camera.jpg");
    m_pane.RequestImage(good);
    ASSERT_TRUE(WaitShown(good));
    ASSERT_FALSE(m_pane.Picture().isNull());

    QTemporaryDir dir;
    // Nothing creates gone.jpg in the fresh temporary folder, so the request names a missing file
    // just as if it had been deleted after the scan.
    const QString bad = GetParam().File ? TestDataFile(GetParam().File) : dir.filePath("gone.jpg");
    // Made after the good file was shown, so the single counted signal belongs to the bad one.
    QSignalSpy loaded(&m_pane, &TPreviewImage::ImageLoaded);
    m_pane.RequestImage(bad);
    ASSERT_TRUE(WaitShown(bad));
    EXPECT_TRUE(m_pane.Picture().isNull());
    EXPECT_FALSE(m_pane.FailureText().isEmpty());
    ASSERT_EQ(loaded.count(), 1);
    const auto result = loaded.at(0).at(0).value<TPreviewResult>();
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Exif, nullptr); // a listener shows no EXIF data of the previous file
    // The pane goes on with the next request.
    m_pane.RequestImage(good);
    ASSERT_TRUE(WaitShown(good));
    EXPECT_TRUE(m_pane.FailureText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Failures, PreviewFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const ::testing::TestParamInfo<TFailureCase>& info) { return info.param.Name; });

TEST_F(PreviewImageTest, AnOrientedPhotoIsTurnedUprightOnlyWhenAsked)
{
    // exif_camera.jpg stores 70 x 46 pixels with orientation 6.
    const QString file = TestDataFile("exif_camera.jpg");
    QSignalSpy loaded(&m_pane, &TPreviewImage::ImageLoaded);
    m_settings.AdjustOrientation = true;
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    EXPECT_EQ(m_pane.Picture().size(), QSize(46, 70));
    ASSERT_EQ(loaded.count(), 1);
    const auto result = loaded.at(0).at(0).value<TPreviewResult>();
    ASSERT_NE(result.Exif, nullptr);
    EXPECT_EQ(result.Exif->Fields[2], QStringLiteral("Quorvane"));
    // Turned and converted on the loader thread: what reaches the pane only becomes a pixmap.
    EXPECT_EQ(result.Image.size(), QSize(46, 70));
    EXPECT_EQ(result.Orientation, 1);
    EXPECT_EQ(result.Image.format(), QImage::Format_RGB32);

    m_settings.AdjustOrientation = false;
    m_pane.ClearPreview(true);
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    EXPECT_EQ(m_pane.Picture().size(), QSize(70, 46));
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(1).at(0).value<TPreviewResult>().Orientation, 6);
}

TEST_F(PreviewImageTest, ViewOptionsComeFromTheSettingsAtEachDisplay)
{
    const QString file = TestDataFile("img_rose.png"); // 70 x 46, smaller than the pane
    m_settings.AutoStretch = true;
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    // The width limits the stretch: 200 / 70 is about 2.86 and 150 / 46 about 3.26, and the
    // smaller factor keeps the whole picture inside the pane, giving about 285.7%.
    EXPECT_NEAR(m_pane.EffectiveZoom(), 200.0 / 70 * 100, 0.01);

    // A zoom left over from the previous picture; the next display has to replace it, as the 100%
    // below shows.
    m_pane.SetZoom(50);
    m_settings.AutoShrink = false;
    m_settings.AutoStretch = false;
    m_settings.SmoothResize = false;
    m_pane.ClearPreview(true);
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    EXPECT_FALSE(m_pane.SmoothResize());
    EXPECT_DOUBLE_EQ(m_pane.EffectiveZoom(), 100.0); // both off: shown at 100%

    m_pane.resize(30, 20); // now larger than the pane
    // Applies to the picture already shown, without a new request. 30 / 70 is about 0.429 and 20 /
    // 46 about 0.435, so the width decides again.
    m_pane.SetAutoShrink(true);
    EXPECT_NEAR(m_pane.EffectiveZoom(), 30.0 / 70 * 100, 0.01);
}

TEST_F(PreviewImageTest, AClickOnThePictureAsksForTheFullSizePreview)
{
    QSignalSpy clicked(&m_pane, &TPreviewImage::DblClick);
    // One left click is enough to emit DblClick, even with no picture loaded; the right button
    // adds nothing to the count.
    QTest::mouseClick(&m_pane, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(&m_pane, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
}

// A whole-picture decode leaves large blocks free in the heap, between what stays allocated;
// once the loader has nothing more to do they must stop being resident. The first large block
// freed raises the C library's threshold for blocks of their own, as a scan's files do, so the
// decode's blocks come from the heap. A release just before (as at the end of a scan) makes the
// loader's own wait out the interval between two releases, idle, and then happen.
TEST_F(PreviewImageTest, WhatADecodeFreedStopsBeingResidentOnceTheLoaderIsIdle)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    constexpr int Blocks = 16;
    constexpr std::size_t BlockBytes = std::size_t(4) << 20;
    std::free(Touched(std::size_t(16) << 20));
    std::vector<void*> kept;
    m_pane.Loader().SetDecoder([&kept](const TPreviewRequest& request) {
        std::vector<void*> blocks;
        for (int i = 0; i < Blocks; ++i) {
            blocks.push_back(Touched(BlockBytes));
            kept.push_back(Touched(64));
        }
        for (void* block : blocks)
            std::free(block);
        return DecodePreview(request);
    });
    const QString file = TestDataFile("img_rose.png");
    ReleaseFreeHeapMemory();
    const std::int64_t before = ResidentKiB();
    ASSERT_GT(before, 0);
    m_pane.RequestImage(file);
    ASSERT_TRUE(WaitShown(file));
    // The release follows the hand-over of the picture; 64 MiB were freed, 8 may stay.
    EXPECT_TRUE(WaitFor([&] { return ResidentKiB() - before <= 8 * 1024; }, 10000))
        << "before " << before << " KiB, now " << ResidentKiB() << " KiB";
    m_pane.StopLoader();
    for (void* block : kept)
        std::free(block);
#endif
}

TEST_F(PreviewImageTest, DestroyingAPaneWhileItLoadsWaitsForTheLoader)
{
    // Declared before the pane, so it is still there for a decode that runs while the pane is
    // being destroyed.
    TGatedDecoder decoder;
    auto pane = std::make_unique<TPreviewImage>();
    pane->Loader().SetDecoder(decoder.Function());
    pane->RequestImage(TestDataFile("img_rose.png"));
    ASSERT_TRUE(decoder.WaitEntered());
    pane->RequestImage(TestDataFile("img_rose.gif"));
    // The gate must open before the reset: a destructor that waits for the held decode would
    // otherwise never return.
    decoder.Release();
    pane.reset();
    // Delivers events still posted, so a late result aimed at the destroyed pane would show up
    // here.
    QCoreApplication::processEvents();
    // The png is certain to have been decoded; whether the queued gif was started before the pane
    // went away depends on timing, so one and two are both right.
    EXPECT_LE(decoder.Decoded().size(), 2);
}

} // namespace
