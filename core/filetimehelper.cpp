// Conversions of raw file times (FILETIME ticks) to texts and date-time values.
#include "core/filetimehelper.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>

#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
constexpr std::int64_t TicksPerMillisecond = 10000;
constexpr std::int64_t TicksPerSecond = 10000000;
constexpr std::int64_t MillisecondsPerDay = 86400000;
// Ticks from 1601-01-01 to 1970-01-01, and days between the same dates.
constexpr std::int64_t UnixEpochTicks = 116444736000000000;
constexpr int DaysFrom1601To1970 = 134774;
// Days from 1899-12-30 (date-time value 0) to 1970-01-01.
constexpr std::int64_t DaysFrom1899To1970 = 25569;

struct TCalendarFields
{
    std::uint16_t Year, Month, Day, Hour, Minute, Second, Milliseconds;
};

// UTC calendar fields, as the system's conversion gives them; false for values it rejects.
bool toCalendarFields(TFileTime value, TCalendarFields& fields)
{
    if (value < 0)
        return false;
    const std::int64_t totalMs = value / TicksPerMillisecond;
    const std::int64_t dayCount = totalMs / MillisecondsPerDay;
    std::int64_t msOfDay = totalMs % MillisecondsPerDay;
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{static_cast<int>(dayCount) - DaysFrom1601To1970}}};
    fields.Year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    fields.Month = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month()));
    fields.Day = static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()));
    fields.Hour = static_cast<std::uint16_t>(msOfDay / 3600000);
    msOfDay %= 3600000;
    fields.Minute = static_cast<std::uint16_t>(msOfDay / 60000);
    msOfDay %= 60000;
    fields.Second = static_cast<std::uint16_t>(msOfDay / 1000);
    fields.Milliseconds = static_cast<std::uint16_t>(msOfDay % 1000);
    return true;
}

// The local date and time of the instant, by the zone rules in force on that date.
std::optional<QDateTime> toLocal(TFileTime value)
{
    if (value < 0)
        return std::nullopt;
    // Floor division: a tick count below the Unix epoch must not round toward it.
    const std::int64_t sinceEpoch = value - UnixEpochTicks;
    std::int64_t ms = sinceEpoch / TicksPerMillisecond;
    if (sinceEpoch % TicksPerMillisecond < 0)
        --ms;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    return local;
}

// The local zone's offset from UTC at the instant, in milliseconds.
std::optional<std::int64_t> localOffsetMs(std::int64_t msSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc()).toLocalTime();
    if (!local.isValid())
        return std::nullopt;
    return std::int64_t(local.offsetFromUtc()) * 1000;
}

TFileTime fromTimespec(std::int64_t seconds, std::uint32_t nanoseconds)
{
    return UnixEpochTicks + seconds * TicksPerSecond + static_cast<std::int64_t>(nanoseconds / 100);
}
} // namespace

QString TFileTimeHelper::ToString(TFileTime value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
    return QString::number(low) + QLatin1Char(',') + QString::number(high);
}

std::int32_t TFileTimeHelper::Compare(TFileTime a, TFileTime b)
{
    TCalendarFields fa{}, fb{};
    const bool okA = toCalendarFields(a, fa);
    const bool okB = toCalendarFields(b, fb);
    // Values the calendar cannot hold order by their raw value, after all others.
    if (!okA || !okB) {
        if (okA != okB)
            return okA ? -1 : 1;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const std::int32_t diffs[] = {
        fa.Year - fb.Year,
        fa.Month - fb.Month,
        fa.Day - fb.Day,
        fa.Hour - fb.Hour,
        fa.Minute - fb.Minute,
        fa.Second - fb.Second,
        fa.Milliseconds - fb.Milliseconds,
    };
    for (const std::int32_t d : diffs)
        if (d != 0)
            return d;
    return 0;
}

QString TFileTimeHelper::ToLocalString(TFileTime value)
{
    const std::optional<QDateTime> local = toLocal(value);
    if (!local)
        return QStringLiteral("Unknown.");
    return LocalDateTimeText(*local);
}

TDateTime TFileTimeHelper::ToDateTime(TFileTime value)
{
    if (value == 0)
        return 0;
    const std::optional<QDateTime> local = toLocal(value);
    if (!local)
        return 0;
    return DateTimeFromQDateTime(*local);
}

TFileTime TFileTimeHelper::FromDateTime(TDateTime value)
{
    // Extended precision keeps the sum exact to the tick; the default rounding mode rounds
    // halves to even.
    const long double ticks = static_cast<long double>(value) * 864000000000.0L + 94353120000000000.0L;
    if (!std::isfinite(ticks) || ticks < -9.2e18L || ticks > 9.2e18L)
        return 0;
    return static_cast<TFileTime>(std::nearbyintl(ticks));
}

std::optional<TFileTime> TFileTimeHelper::FromLocalClock(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Integer milliseconds throughout: a date-time value (a double) can land a tick short of
    // the second, and the seconds counted between two times would then lose one.
    const std::int64_t clockMs =
        QDate(1970, 1, 1).daysTo(date) * MillisecondsPerDay + time.msecsSinceStartOfDay();
    // The offsets in force a day before and a day after the reading cover the rules on both
    // sides of any change near it. Qt's own local-to-UTC conversion is not used: for a reading
    // that occurs twice it picks either instant, depending on earlier conversions.
    const std::optional<std::int64_t> before = localOffsetMs(clockMs - MillisecondsPerDay);
    const std::optional<std::int64_t> after = localOffsetMs(clockMs + MillisecondsPerDay);
    if (!before || !after)
        return std::nullopt;
    std::optional<std::int64_t> ms;
    for (const std::int64_t offset : {*before, *after}) {
        const std::int64_t instant = clockMs - offset;
        if (localOffsetMs(instant) == offset && (!ms || instant < *ms))
            ms = instant;
    }
    if (!ms)
        ms = clockMs - *before;
    const std::int64_t ticks = UnixEpochTicks + *ms * TicksPerMillisecond;
    if (ticks < 0)
        return std::nullopt;
    return ticks;
}

std::int64_t TFileTimeHelper::WholeSecondsBetween(TFileTime a, TFileTime b)
{
    // Unsigned, so that the difference of two far-apart values cannot overflow.
    const std::uint64_t ticks =
        a > b ? std::uint64_t(a) - std::uint64_t(b) : std::uint64_t(b) - std::uint64_t(a);
    return std::int64_t(ticks / std::uint64_t(TicksPerSecond));
}

std::optional<TFileTime> TFileTimeHelper::FromClockReading(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const std::int64_t ms = QDate(1970, 1, 1).daysTo(date) * MillisecondsPerDay + time.msecsSinceStartOfDay();
    const std::int64_t ticks = UnixEpochTicks + ms * TicksPerMillisecond;
    if (ticks < 0)
        return std::nullopt;
    return ticks;
}

QString TFileTimeHelper::ClockReadingToString(TFileTime reading)
{
    TCalendarFields fields{};
    if (reading <= 0 || !toCalendarFields(reading, fields))
        return QStringLiteral("Unknown.");
    return LocalDateTimeText(QDateTime(QDate(fields.Year, fields.Month, fields.Day),
                                       QTime(fields.Hour, fields.Minute, fields.Second, fields.Milliseconds),
                                       QTimeZone::utc()));
}

TDateTime TFileTimeHelper::ClockReadingToDateTime(TFileTime reading)
{
    if (reading <= 0)
        return 0;
    // Whole days and the time of day apart, as DateTimeFromQDateTime builds its value.
    const std::int64_t ms = reading / TicksPerMillisecond;
    const std::int64_t days = ms / MillisecondsPerDay - DaysFrom1601To1970 + DaysFrom1899To1970;
    const double fraction =
        static_cast<double>(ms % MillisecondsPerDay) / static_cast<double>(MillisecondsPerDay);
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

std::optional<TFileTime> TFileTimeHelper::ToLocalClockReading(TFileTime value)
{
    const std::optional<QDateTime> local = toLocal(value);
    if (!local)
        return std::nullopt;
    return FromClockReading(local->date(), local->time());
}

std::optional<TFileTimes> ReadFileTimes(const QString& fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(fileName);
    struct statx info
    {};
    if (::statx(AT_FDCWD, name.constData(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) !=
        0)
        return std::nullopt;
    TFileTimes times;
    if ((info.stx_mask & STATX_BTIME) != 0)
        times.Creation = fromTimespec(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    times.LastWrite = fromTimespec(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    times.LastAccess = fromTimespec(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    times.Size = static_cast<std::int64_t>(info.stx_size);
    times.Regular = S_ISREG(info.stx_mode);
    return times;
}

TDateTime DateTimeFromQDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return 0;
    const std::int64_t days = QDate(1970, 1, 1).daysTo(local.date()) + DaysFrom1899To1970;
    const double fraction =
        static_cast<double>(local.time().msecsSinceStartOfDay()) / static_cast<double>(MillisecondsPerDay);
    // Before day 0 the time of day counts away from zero, so that the whole part stays the date.
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    auto ms = static_cast<std::int64_t>(std::llround(fraction * static_cast<double>(MillisecondsPerDay)));
    std::int64_t day = static_cast<std::int64_t>(whole);
    if (ms >= MillisecondsPerDay) {
        ms -= MillisecondsPerDay;
        day += value < 0 ? -1 : 1;
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime CurrentDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

QString LocalDateTimeText(const QDateTime& local)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(local.date(), QLocale::ShortFormat);
    const QTime time = local.time();
    if (time != QTime(0, 0)) {
        // The long time format may name the zone ("t"); the program's texts never do.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(time, format.trimmed());
    }
    return text;
}
