// EXIF date-time texts; the library reads are in exifreader_exiv2.cpp.
#include "platform/exifreader.h"

#include <QDate>
#include <QTime>

std::optional<QDateTime> ParseExifDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QDateTime value = QDateTime::fromString(trimmed, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!value.isValid()) {
        const QDate date = QDate::fromString(trimmed, QStringLiteral("yyyy:MM:dd"));
        if (!date.isValid())
            return std::nullopt;
        value = QDateTime(date, QTime(0, 0));
    }
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

std::optional<TDateTime> ParseExifDateTimeValue(const QString& text)
{
    const std::optional<QDateTime> value = ParseExifDateTime(text);
    if (!value)
        return std::nullopt;
    // Day 0 of TDateTime is 1899-12-30; the clock reading is taken as written.
    constexpr qint64 MSecsPerDay = 86400000;
    const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(value->date());
    const qint64 msecs = value->time().msecsSinceStartOfDay();
    const double fraction = static_cast<double>(msecs) / static_cast<double>(MSecsPerDay);
    // Before day 0 the whole days count down while the time of day still counts up.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}
