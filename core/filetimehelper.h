// Conversions of raw file times (FILETIME ticks) to texts and date-time values.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>
#include <optional>

class QDateTime;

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
