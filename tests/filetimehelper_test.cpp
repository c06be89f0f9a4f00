/*
 * Checks the conversions between file times, which count 100 ns ticks from the start of 1601, and
 * clock readings, date-time values and text. Expected values are mostly built from Unix seconds by
 * one small function, so a row can be checked against any UTC calendar. Tables of named cases feed
 * loops or parameterised tests, and single tests cover clock changes and values that have no time.
 * Where the local zone matters, a zone object sets it before the first conversion and has to live
 * until the last one. The final test reads times back from a real file.
 */
#include "core/filetimehelper.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// Ticks from 1601 for a Unix time. 116444736000000000 is the number of ticks from 1601 to 1970 and
// a second has 10000000 of them, so Ticks(0) is the start of 1970. The extra ticks may be
// negative: Ticks(0, -1) is the last tick of 1969.
constexpr TFileTime Ticks(std::int64_t unixSeconds, std::int64_t extraTicks = 0)
{
    return 116444736000000000 + unixSeconds * 10000000 + extraTicks;
}

// Joins two 32-bit words into one file time. The high word is widened before the shift, because
// shifting a 32-bit value by 32 is undefined.
constexpr TFileTime Halves(std::uint32_t high, std::uint32_t low)
{
    return static_cast<TFileTime>((static_cast<std::uint64_t>(high) << 32) | low);
}

// Runs the tests of this group in a zone with daylight saving; restores the zone after.
class BerlinTime : public testing::Test
{
private:
    // A member, not a local: gtest builds a new fixture for each test, so the zone is set before
    // the test body runs and put back even when an ASSERT leaves the body early.
    TLocalZone m_zone{"Europe/Berlin"};
};

TEST(FileTimeToString, PrintsSignedHalvesLowFirst)
{
    EXPECT_EQ(TFileTimeHelper::ToString(0), "0,0");
    EXPECT_EQ(TFileTimeHelper::ToString(Halves(1, 0xFFFFFFFF)), "-1,1");
    EXPECT_EQ(TFileTimeHelper::ToString(Halves(0x01D9F5B3, 0x8E4C2A00)), "-1907611136,31061427");
}

struct TCompareCase
{
    const char* Name;
    TFileTime A;
    TFileTime B;
    // The difference in the first field that differs, not just a sign: two hours apart gives 2,
    // five milliseconds apart gives -5.
    int Expected;
};

// 2023-06-14 10:00:00 UTC and neighbours.
constexpr std::int64_t June14 = 1686736800;
// Fields are compared from the year down. 366 days after June14 is 14 June 2024, so the year
// decides with 1 although the other time has the later hour. 30 days before it is 15 May, so the
// month decides with -1 although the day of the month is higher. 3000 ticks are 0.3 ms, too little
// to count.
const TCompareCase CompareCases[] = {
    {"equal", Ticks(June14), Ticks(June14), 0},
    {"day of month differs", Ticks(June14), Ticks(June14 + 86400), -1},
    {"later day is positive", Ticks(June14 + 86400), Ticks(June14), 1},
    {"five milliseconds", Ticks(June14), Ticks(June14, 50000), -5},
    {"below a millisecond is equal", Ticks(June14), Ticks(June14, 3000), 0},
    {"year difference first", Ticks(June14 + 366 * 86400), Ticks(June14 + 3600), 1},
    {"month difference", Ticks(June14 - 30 * 86400), Ticks(June14), -1},
    {"hour difference", Ticks(June14 + 2 * 3600), Ticks(June14), 2},
};

TEST(FileTimeCompare, FirstDifferingFieldDecides)
{
    for (const TCompareCase& c : CompareCases)
        EXPECT_EQ(TFileTimeHelper::Compare(c.A, c.B), c.Expected) << c.Name;
}

TEST(FileTimeCompare, ValuesOutsideTheCalendarOrderConsistently)
{
    // The lowest 64-bit value. As a plain number it lies before June14, yet it has to sort after
    // it, with the opposite sign when the arguments are swapped and equal to itself; a sort
    // depends on such consistent answers.
    const TFileTime invalid = static_cast<TFileTime>(0x8000000000000000ull);
    EXPECT_EQ(TFileTimeHelper::Compare(invalid, invalid), 0);
    EXPECT_GT(TFileTimeHelper::Compare(invalid, Ticks(June14)), 0);
    EXPECT_LT(TFileTimeHelper::Compare(Ticks(June14), invalid), 0);
}

TEST(FileTimeFromDateTime, HasNoZoneConversion)
{
    // Day 0 is 30 December 1899, which is 109205 days after the start of 1601; times 864000000000
    // ticks a day that is 94353120000000000. One and a half days more add 1296000000000.
    EXPECT_EQ(TFileTimeHelper::FromDateTime(0), 94353120000000000);
    EXPECT_EQ(TFileTimeHelper::FromDateTime(1.5), 94354416000000000);
    // 2023-06-14 12:00 as a date-time value: exactly the ticks of that wall time.
    EXPECT_EQ(TFileTimeHelper::FromDateTime(45091.5), Ticks(June14 + 7200));
}

// Local clock readings to file times, in whole milliseconds.
struct TLocalClockCase
{
    const char* Name;
    const char* Zone;
    QDate Date;
    QTime Time;
    // Empty when the reading has no file time: an impossible date, an invalid time or a moment
    // before 1601.
    std::optional<TFileTime> Expected;
};

// Ten o'clock is 10/24 of a day, which a double cannot hold exactly, so arithmetic on day
// fractions could come out a tick short; the third case guards against that. The start of 1601 is
// a valid result of 0 and must not be confused with an empty one. The skipped 02:30 becomes 01:30
// UTC, which Berlin's clocks show as 03:30.
const TLocalClockCase LocalClockCases[] = {
    {"utc noon", "UTC", QDate(2023, 6, 14), QTime(10, 0), Ticks(June14)},
    {"utc one millisecond on", "UTC", QDate(2023, 6, 14), QTime(10, 0, 0, 1), Ticks(June14, 10000)},
    {"utc ten o clock is no tick short", "UTC", QDate(2021, 1, 1), QTime(10, 0), Ticks(1609495200)},
    {"utc start of 1601 is zero", "UTC", QDate(1601, 1, 1), QTime(0, 0), 0},
    {"utc before 1601 has no file time", "UTC", QDate(1600, 12, 31), QTime(23, 59, 59), std::nullopt},
    {"utc last second of 9999", "UTC", QDate(9999, 12, 31), QTime(23, 59, 59), Ticks(253402300799)},
    {"invalid date", "UTC", QDate(2023, 2, 30), QTime(10, 0), std::nullopt},
    {"invalid time", "UTC", QDate(2023, 2, 3), QTime(), std::nullopt},
    {"berlin summer", "Europe/Berlin", QDate(2023, 6, 14), QTime(12, 0), Ticks(June14)},
    {"berlin winter", "Europe/Berlin", QDate(2023, 1, 14), QTime(11, 0), Ticks(1673690400)},
    // 02:30 on 29 October 2023 occurs twice (00:30 and 01:30 UTC): the first is taken.
    {"berlin twice read is the first", "Europe/Berlin", QDate(2023, 10, 29), QTime(2, 30), Ticks(1698539400)},
    // 02:30 on 26 March 2023 is skipped; read with winter time's offset it is 01:30 UTC.
    {"berlin skipped reading", "Europe/Berlin", QDate(2023, 3, 26), QTime(2, 30), Ticks(1679794200)},
    {"berlin last winter second", "Europe/Berlin", QDate(2023, 3, 26), QTime(1, 59, 59), Ticks(1679792399)},
    {"berlin first summer second", "Europe/Berlin", QDate(2023, 3, 26), QTime(3, 0), Ticks(1679792400)},
};

class FileTimeFromLocalClock : public testing::TestWithParam<TLocalClockCase>
{};

TEST_P(FileTimeFromLocalClock, IsTheInstantTheClockShows)
{
    const TLocalClockCase& c = GetParam();
    // Has to stand before the conversion and stay in scope to the end, since both the conversion
    // and the text below use the local zone.
    const TLocalZone zone(c.Zone);
    const std::optional<TFileTime> time = TFileTimeHelper::FromLocalClock(c.Date, c.Time);
    EXPECT_EQ(time, c.Expected);
    // Shown again, a reading that exists is the reading given, to the second.
    if (time && *time > 0 && QDateTime(c.Date, c.Time).isValid()) {
        EXPECT_EQ(TFileTimeHelper::ToLocalString(*time), LocalDateTimeText(QDateTime(c.Date, c.Time)));
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, FileTimeFromLocalClock, testing::ValuesIn(LocalClockCases), CaseName);

struct TClockReadingCase
{
    const char* Name;
    QDate Date;
    QTime Time;
    // The reading counted as if it were UTC, whatever the local zone is; empty when there is none.
    std::optional<TFileTime> Expected;
    TDateTime Value; // the date-time value of the reading
};

// Before day zero the fraction is taken away from the whole day, not added to it: 06:00 on 29
// December 1899 is -1 - 0.25 = -1.25, while -0.75 would be 18:00 on day zero.
const TClockReadingCase ClockReadingCases[] = {
    {"noon", QDate(2023, 6, 14), QTime(10, 0), Ticks(June14), 45091.0 + 10.0 / 24.0},
    {"one millisecond on", QDate(2023, 6, 14), QTime(10, 0, 0, 1), Ticks(June14, 10000),
     45091.0 + (10.0 * 3600000.0 + 1.0) / 86400000.0},
    {"berlin's skipped hour is a reading like any", QDate(2024, 3, 31), QTime(2, 30), Ticks(1711852200),
     45382.0 + 2.5 / 24.0},
    {"day zero at noon", QDate(1899, 12, 30), QTime(12, 0), Ticks(-2209118400), 0.5},
    {"before day zero the time counts away from it", QDate(1899, 12, 29), QTime(6, 0), Ticks(-2209226400),
     -1.25},
    {"last second of 9999", QDate(9999, 12, 31), QTime(23, 59, 59), Ticks(253402300799),
     2958465.0 + 86399.0 / 86400.0},
    {"before 1601 is none", QDate(1600, 12, 31), QTime(23, 59, 59), std::nullopt, 0},
    {"invalid date", QDate(2023, 2, 30), QTime(10, 0), std::nullopt, 0},
    {"invalid time", QDate(2023, 2, 3), QTime(), std::nullopt, 0},
};

// A reading in no zone: the same ticks, text and date-time value in every zone.
TEST(FileTimeClockReading, IsTheReadingInEveryZone)
{
    for (const char* zoneName : {"UTC", "Europe/Berlin", "Asia/Tokyo", "America/New_York"}) {
        // Made anew in each round, so one zone is given up before the next is set.
        const TLocalZone zone(zoneName);
        for (const TClockReadingCase& c : ClockReadingCases) {
            const std::optional<TFileTime> ticks = TFileTimeHelper::FromClockReading(c.Date, c.Time);
            EXPECT_EQ(ticks, c.Expected) << c.Name << " in " << zoneName;
            // A refused reading leaves nothing to convert further, so the Value of those rows is
            // never looked at.
            if (!ticks)
                continue;
            // The expected text is built in UTC because 02:30 on 31 March 2024 does not exist in
            // Berlin, one of the zones tried here.
            EXPECT_EQ(TFileTimeHelper::ClockReadingToString(*ticks),
                      LocalDateTimeText(QDateTime(c.Date, c.Time, QTimeZone::utc())))
                << c.Name << " in " << zoneName;
            EXPECT_DOUBLE_EQ(TFileTimeHelper::ClockReadingToDateTime(*ticks), c.Value)
                << c.Name << " in " << zoneName;
        }
        // Zero counts as no time here, in the text as well as in the date-time value.
        EXPECT_EQ(TFileTimeHelper::ClockReadingToString(0), QStringLiteral("Unknown."));
        EXPECT_EQ(TFileTimeHelper::ClockReadingToDateTime(0), 0.0);
    }
}

TEST_F(BerlinTime, ToLocalClockReadingIsWhatTheClockShowed)
{
    // 00:59:59 and 01:00:00 UTC on 27 October 2024: Berlin's clocks read 02:59:59, then 02:00:00.
    EXPECT_EQ(TFileTimeHelper::ToLocalClockReading(Ticks(1729990799)), Ticks(1729990799 + 7200));
    // The offset of the instant itself is added, two hours before the change and one after it. One
    // second of real time thus moves the reading back by 3599 seconds: readings do not always grow
    // with time.
    EXPECT_EQ(TFileTimeHelper::ToLocalClockReading(Ticks(1729990800)), Ticks(1729990800 + 3600));
    EXPECT_EQ(TFileTimeHelper::ToLocalClockReading(-1), std::nullopt);
}

// A time is taken to the millisecond it lies in, also before 1970, where cutting towards zero
// would give the next one.
TEST(FileTimeToLocalClockReading, TicksGoToTheMillisecondTheyLieIn)
{
    const TLocalZone zone("UTC");
    // As file times these values are all positive; they turn negative only once 1970 is the
    // origin, and there a plain division cuts the wrong way. One tick before 1970 must go to
    // -10000 ticks, not to 0; -10000 is a whole millisecond and stays; -10001 goes on to -20000.
    const std::pair<TFileTime, TFileTime> cases[] = {
        {Ticks(0, -1), Ticks(0, -10000)},           {Ticks(0, -10000), Ticks(0, -10000)},
        {Ticks(0, -10001), Ticks(0, -20000)},       {Ticks(0, 9999), Ticks(0)},
        {Ticks(-86400, -1), Ticks(-86400, -10000)}, {Ticks(June14, 10001), Ticks(June14, 10000)},
    };
    for (const auto& [time, reading] : cases)
        EXPECT_EQ(TFileTimeHelper::ToLocalClockReading(time), reading) << time;
}

struct TSecondsCase
{
    const char* Name;
    TFileTime A;
    TFileTime B;
    // Never negative, whichever of A and B is the later one.
    std::int64_t Expected;
};

// A remainder is dropped, not rounded: 9999999 ticks are still 0 seconds. The last case spans 2^64
// - 1 ticks, which a signed 64-bit subtraction cannot hold; divided by 10000000 that is
// 1844674407370 seconds.
const TSecondsCase SecondsCases[] = {
    {"same instant", Ticks(June14), Ticks(June14), 0},
    {"a tick short of a second", Ticks(June14), Ticks(June14 + 1, -1), 0},
    {"one second", Ticks(June14), Ticks(June14 + 1), 1},
    {"a tick short of two seconds", Ticks(June14), Ticks(June14 + 2, -1), 1},
    {"two seconds", Ticks(June14), Ticks(June14 + 2), 2},
    {"order does not matter", Ticks(June14 + 2), Ticks(June14), 2},
    {"a year", Ticks(June14), Ticks(June14 + 365 * 86400), 365 * 86400},
    {"far apart values do not overflow", std::numeric_limits<TFileTime>::min(),
     std::numeric_limits<TFileTime>::max(), 1844674407370},
};

TEST(FileTimeWholeSecondsBetween, CountsWholeSecondsCutTowardsZero)
{
    for (const TSecondsCase& c : SecondsCases)
        EXPECT_EQ(TFileTimeHelper::WholeSecondsBetween(c.A, c.B), c.Expected) << c.Name;
}

TEST_F(BerlinTime, ToDateTimeUsesTheZoneRulesOfTheDate)
{
    // 10:00 UTC is 12:00 in Berlin summer time and 11:00 in winter time, whatever today is.
    EXPECT_DOUBLE_EQ(TFileTimeHelper::ToDateTime(Ticks(June14)), 45091.5);
    const std::int64_t january14 = 1673690400; // 2023-01-14 10:00:00 UTC
    // 11/24 has no exact double, so the comparison allows the few last-place units of
    // EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(TFileTimeHelper::ToDateTime(Ticks(january14)), 44940.0 + 11.0 / 24.0);
}

TEST_F(BerlinTime, ConversionsAcrossTheSpringChange)
{
    // 2023-03-26 00:59:59 UTC is 01:59:59 CET; one second later it is 03:00:00 CEST.
    const std::int64_t beforeChange = 1679792399;
    // Near day 45000 a double resolves less than a microsecond but seldom hits a whole second, so
    // the way back has to round to the millisecond; cutting could show 01:59:58.999.
    const QDateTime before = QDateTimeFromDateTime(TFileTimeHelper::ToDateTime(Ticks(beforeChange)));
    const QDateTime after = QDateTimeFromDateTime(TFileTimeHelper::ToDateTime(Ticks(beforeChange + 1)));
    EXPECT_EQ(before.time(), QTime(1, 59, 59));
    EXPECT_EQ(after.time(), QTime(3, 0, 0));
    EXPECT_EQ(before.date(), QDate(2023, 3, 26));
    EXPECT_EQ(after.date(), QDate(2023, 3, 26));
}

TEST_F(BerlinTime, ConversionsAcrossTheAutumnChange)
{
    // 2023-10-29 00:30 and 01:30 UTC both show as 02:30 local: once summer, once winter time.
    const std::int64_t first = 1698539400;
    const QDateTime a = QDateTimeFromDateTime(TFileTimeHelper::ToDateTime(Ticks(first)));
    // An hour later, yet the same date-time value: it holds only the clock reading, with nothing
    // to tell which of the two 02:30s was meant.
    const QDateTime b = QDateTimeFromDateTime(TFileTimeHelper::ToDateTime(Ticks(first + 3600)));
    EXPECT_EQ(a.time(), QTime(2, 30));
    EXPECT_EQ(b.time(), QTime(2, 30));
    EXPECT_EQ(a.date(), QDate(2023, 10, 29));
}

TEST_F(BerlinTime, LocalStringShowsTheDatesOwnOffset)
{
    // Both instants are at 10:00 UTC, so the hour between the two texts comes from the offset of
    // each date alone.
    const QString summer = TFileTimeHelper::ToLocalString(Ticks(June14));
    const QString winter = TFileTimeHelper::ToLocalString(Ticks(1673690400));
    EXPECT_TRUE(summer.contains("12:00:00")) << summer.toStdString();
    EXPECT_TRUE(winter.contains("11:00:00")) << winter.toStdString();
}

TEST(FileTimeToDateTime, ZeroAndFailuresGiveZero)
{
    // A result of 0.0 is ambiguous for a caller, as it is also the value of midnight on 30
    // December 1899.
    EXPECT_EQ(TFileTimeHelper::ToDateTime(0), 0.0);
    EXPECT_EQ(TFileTimeHelper::ToDateTime(static_cast<TFileTime>(0x8000000000000000ull)), 0.0);
    EXPECT_EQ(TFileTimeHelper::ToDateTime(-5), 0.0);
}

TEST(FileTimeToLocalString, UnconvertibleIsUnknown)
{
    EXPECT_EQ(TFileTimeHelper::ToLocalString(static_cast<TFileTime>(0x8000000000000000ull)), "Unknown.");
    EXPECT_EQ(TFileTimeHelper::ToLocalString(-1), "Unknown.");
}

TEST(FileTimeToLocalString, LeavesOutTheTimeAtMidnight)
{
    const QDateTime midnight(QDate(2023, 6, 14), QTime(0, 0));
    const QDateTime noon(QDate(2023, 6, 14), QTime(12, 0));
    EXPECT_EQ(LocalDateTimeText(midnight),
              QLocale::system().toString(QDate(2023, 6, 14), QLocale::ShortFormat));
    // Only the lengths are compared, because how the time is written depends on the system's
    // locale.
    EXPECT_GT(LocalDateTimeText(noon).size(), LocalDateTimeText(midnight).size());
}

TEST(DateTimeValues, RoundTripThroughQDateTime)
{
    // 2/3 of a day is 16:00 but has no exact double. The tolerance of 1e-8 days is about 0.86 ms,
    // just below the one millisecond that QDateTime resolves.
    for (const double value : {0.0, 1.5, 45091.75, -1.25, 2.0 / 3.0}) {
        const QDateTime local = QDateTimeFromDateTime(value);
        ASSERT_TRUE(local.isValid()) << value;
        EXPECT_NEAR(DateTimeFromQDateTime(local), value, 1e-8) << value;
    }
    // The round trip would also succeed if both directions made the same mistake; this fixes the
    // meaning of a negative value on its own.
    EXPECT_EQ(QDateTimeFromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(ReadFileTimes, GivesTheModificationTimeAndSize)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.bin");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // utimensat takes the access time first, then the modification time. 500 ns are 5 ticks and
    // 123456700 ns are 1234567 ticks, so swapped fields or times cut to milliseconds would show.
    struct timespec times[2] = {{June14, 500}, {June14, 123456700}};
    // Comes after the close, since writing the buffered bytes would set the modification time to
    // now.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
    const std::optional<TFileTimes> read = ReadFileTimes(name);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Size, 5);
    EXPECT_EQ(read->LastWrite, Ticks(June14, 1234567));
    EXPECT_EQ(read->LastAccess, Ticks(June14, 5));
    // A missing file gives an empty result, not times of zero.
    EXPECT_FALSE(ReadFileTimes(dir.filePath("missing")));
}
} // namespace
