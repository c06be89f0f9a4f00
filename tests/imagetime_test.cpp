// The time of an image: a camera's clock reading taken as written in any zone, a file time by
// its instant, and the seconds between two images' times.
#include "core/imagetime.h"

#include "core/filetimehelper.h"
#include "core/pyximage.h"
#include "testsupport.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

constexpr TFileTime Ticks(std::int64_t unixSeconds)
{
    return 116444736000000000 + unixSeconds * 10000000;
}

// 2024-10-27 00:59:59 UTC is 02:59:59 summer time in Berlin; one second later the clocks
// read 02:00:00 again.
constexpr std::int64_t BeforeBerlinFallsBack = 1729990799;

// One image: its DateTimeOriginal text (nullptr: none) and its file's time.
struct TTimedImage
{
    const char* Text;
    TFileTime FileTime;
};

struct TSecondsCase
{
    const char* Name;
    TTimedImage A;
    TTimedImage B;
    std::optional<std::int64_t> Expected;
};

const TSecondsCase SecondsCases[] = {
    {"readings a second apart when the clocks go back",
     {"2024:10:27 02:59:59", Ticks(0)},
     {"2024:10:27 03:00:00", Ticks(0)},
     1},
    {"readings across the skipped hour",
     {"2024:03:31 01:59:59", Ticks(1)},
     {"2024:03:31 03:00:00", Ticks(1)},
     3601},
    {"readings inside the skipped hour",
     {"2024:03:31 02:30:00", Ticks(2)},
     {"2024:03:31 02:30:02", Ticks(2)},
     2},
    // Without readings the files' instants count: Berlin's clocks read 02:59:59 and 02:00:00.
    {"file times by their instants",
     {nullptr, Ticks(BeforeBerlinFallsBack)},
     {nullptr, Ticks(BeforeBerlinFallsBack + 1)},
     1},
    // A file time meets a reading as Berlin's clock read it: 02:00:00 summer time.
    {"a file time against a reading",
     {nullptr, Ticks(BeforeBerlinFallsBack - 3599)},
     {"2024:10:27 02:00:05", Ticks(0)},
     5},
    {"a blank reading keeps the file time",
     {"                   ", Ticks(BeforeBerlinFallsBack - 3599)},
     {"2024:10:27 02:00:05", Ticks(0)},
     5},
    {"a file without a time has none", {nullptr, 0}, {"2024:10:27 02:00:05", Ticks(0)}, std::nullopt},
    {"two files without a time", {nullptr, 0}, {nullptr, 0}, std::nullopt},
    // The reading is the image's time, whatever its file says.
    {"readings of files without a time", {"2024:10:27 02:00:05", 0}, {"2024:10:27 02:00:08", 0}, 3},
    // Before 1601 a file time is no clock reading: nothing to count against a reading.
    {"a file time before 1601 against a reading",
     {nullptr, -5},
     {"2024:10:27 02:00:05", Ticks(0)},
     std::nullopt},
};

class ImageTimeSecondsTest : public testing::TestWithParam<TSecondsCase>
{};

std::unique_ptr<TPyxImage> MakeImage(const TTimedImage& spec)
{
    auto image = std::make_unique<TPyxImage>(QStringLiteral("/nonexistent/x.jpg"), 1, spec.FileTime);
    image->LastWriteTime = spec.FileTime;
    // As the scan does for every image it keeps.
    SetImageClockTime(*image, spec.Text ? QString::fromUtf8(spec.Text) : QString());
    return image;
}

TEST_P(ImageTimeSecondsTest, CountsTheReadingsOwnSecondsInBerlin)
{
    const TSecondsCase& c = GetParam();
    const TLocalZone zone("Europe/Berlin");
    const std::unique_ptr<TPyxImage> a = MakeImage(c.A);
    const std::unique_ptr<TPyxImage> b = MakeImage(c.B);
    EXPECT_EQ(SecondsBetweenImageTimes(*a, *b), c.Expected);
    EXPECT_EQ(SecondsBetweenImageTimes(*b, *a), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ImageTimeSecondsTest, testing::ValuesIn(SecondsCases), CaseName);

struct TReadingCase
{
    const char* Name;
    const char* Zone;
    const char* Text;
    QDate Date;
    QTime Time;
};

const TReadingCase ReadingCases[] = {
    {"plain in utc", "UTC", "2019:05:01 10:20:30", QDate(2019, 5, 1), QTime(10, 20, 30)},
    {"skipped hour in berlin", "Europe/Berlin", "2024:03:31 02:30:00", QDate(2024, 3, 31), QTime(2, 30)},
    {"doubled hour in berlin", "Europe/Berlin", "2024:10:27 02:30:00", QDate(2024, 10, 27), QTime(2, 30)},
    {"skipped hour in tokyo", "Asia/Tokyo", "2024:03:31 02:30:00", QDate(2024, 3, 31), QTime(2, 30)},
    {"date alone in tokyo", "Asia/Tokyo", "2024:03:31", QDate(2024, 3, 31), QTime(0, 0)},
};

class ImageTimeReadingTest : public testing::TestWithParam<TReadingCase>
{};

// The reading is kept, shown and used as a date-time value as written, whatever the zone.
TEST_P(ImageTimeReadingTest, IsTheReadingAsWritten)
{
    const TReadingCase& c = GetParam();
    const TLocalZone zone(c.Zone);
    TPyxImage image(QStringLiteral("/nonexistent/x.jpg"), 1, Ticks(1000));
    image.LastWriteTime = Ticks(1000);
    SetImageClockTime(image, QString::fromUtf8(c.Text));
    ASSERT_TRUE(image.ClockFromCamera);
    EXPECT_EQ(image.LastWriteTime, Ticks(1000));
    EXPECT_EQ(image.ClockTime, Ticks(QDateTime(c.Date, c.Time, QTimeZone::utc()).toSecsSinceEpoch()));
    EXPECT_EQ(ImageTimeText(image), LocalDateTimeText(QDateTime(c.Date, c.Time, QTimeZone::utc())));
    EXPECT_DOUBLE_EQ(ImageDateTime(image),
                     DateTimeFromQDateTime(QDateTime(c.Date, c.Time, QTimeZone::utc())));
    EXPECT_EQ(ImageOrderTime(image), image.ClockTime);
}

INSTANTIATE_TEST_SUITE_P(Texts, ImageTimeReadingTest, testing::ValuesIn(ReadingCases), CaseName);

// Without a reading the image is its file time: shown, valued and ordered as before.
TEST(ImageTimeFileTime, AnImageWithoutAReadingIsItsFileTime)
{
    const TLocalZone zone("Europe/Berlin");
    const TFileTime fileTime = Ticks(BeforeBerlinFallsBack);
    TPyxImage image(QStringLiteral("/nonexistent/x.jpg"), 1, fileTime);
    image.LastWriteTime = fileTime;
    EXPECT_EQ(ImageTimeText(image), TFileTimeHelper::ToLocalString(fileTime));
    EXPECT_DOUBLE_EQ(ImageDateTime(image), TFileTimeHelper::ToDateTime(fileTime));
    EXPECT_EQ(ImageOrderTime(image), fileTime);

    SetImageClockTime(image, QStringLiteral("2024:13:01 10:00:00"));
    EXPECT_FALSE(image.ClockFromCamera);
    EXPECT_EQ(image.LastWriteTime, fileTime);
    // The clock read 02:59:59 summer time at that instant.
    EXPECT_EQ(image.ClockTime, Ticks(BeforeBerlinFallsBack + 7200));
    EXPECT_EQ(ImageTimeText(image), TFileTimeHelper::ToLocalString(fileTime));

    image.LastWriteTime = 0;
    SetImageClockTime(image, QString());
    EXPECT_EQ(image.ClockTime, 0);
    EXPECT_TRUE(ImageTimeText(image).isEmpty());
    EXPECT_EQ(ImageDateTime(image), 0.0);
}

} // namespace
