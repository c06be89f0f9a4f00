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
