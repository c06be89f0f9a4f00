// Conversions of raw file times (FILETIME ticks) to texts and date-time values.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>
#include <optional>

class QDate;
class QDateTime;
class QTime;

// Pure functions of their arguments and the current time zone; any thread may call them.
class TFileTimeHelper
{
public:
    // "low,high", each half as a signed 32-bit decimal.
    static QString ToString(TFileTime value);
    // Field by field in UTC (year .. milliseconds): the first difference, a minus b.
    static std::int32_t Compare(TFileTime a, TFileTime b);
    // Local date and time by the zone rules of that date, or "Unknown.".
    static QString ToLocalString(TFileTime value);
    // Local date-time value by the zone rules of that date; 0 for 0 and on failure.
    static TDateTime ToDateTime(TFileTime value);
    // No zone conversion: a local date-time becomes a FILETIME holding local time.
    static TFileTime FromDateTime(TDateTime value);
    // The instant at which the local clock reads date and time, by the zone rules of that date,
    // exact to the millisecond. A reading that occurs twice (clocks put back) is its first
    // instant; one that the clock skips (clocks put forward) is read with the offset in force
    // before the change. nullopt for an invalid date or time and for one before 1601 (UTC).
    static std::optional<TFileTime> FromLocalClock(const QDate& date, const QTime& time);
    // Whole seconds between two file times, cut towards zero; exact for any two values.
    static std::int64_t WholeSecondsBetween(TFileTime a, TFileTime b);

    // A clock reading in no zone (a camera's DateTimeOriginal) is kept as ticks since 1601 of
    // the reading taken as UTC, exact to the millisecond, so that no zone rule can shift,
    // double or drop it and the ticks between two readings are the readings' own distance.
    // nullopt for an invalid date or time and for a reading before 1601.
    static std::optional<TFileTime> FromClockReading(const QDate& date, const QTime& time);
    // The reading such ticks hold, as ToLocalString shows a local time; "Unknown." for none.
    static QString ClockReadingToString(TFileTime reading);
    // The reading as a date-time value, unchanged by any zone; 0 for none.
    static TDateTime ClockReadingToDateTime(TFileTime reading);
    // What the local clock read at an instant (by the zone rules of that date), kept as a clock
    // reading; nullopt when the instant has no local date and time.
    static std::optional<TFileTime> ToLocalClockReading(TFileTime value);
};

struct TFileTimes
{
    TFileTime Creation = 0; // 0 where the file system keeps no birth time
    TFileTime LastWrite = 0;
    TFileTime LastAccess = 0;
    std::int64_t Size = 0;
    // A regular file (not a folder, device, pipe or socket).
    bool Regular = false;
};

// The times and size of the file (a link is followed); nullopt when it cannot be read.
std::optional<TFileTimes> ReadFileTimes(const QString& fileName);

// The date-time value of a local date and time, and back; the current local date and time.
TDateTime DateTimeFromQDateTime(const QDateTime& local);
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime CurrentDateTime();
// The system's short date, a blank and its long time; the time is left out at exactly midnight.
QString LocalDateTimeText(const QDateTime& local);
