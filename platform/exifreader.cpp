// EXIF date-time texts; the library reads are in exifreader_exiv2.cpp.
#include "platform/exifreader.h"

#include <QDate>
#include <QTime>

std::optional<QDateTime> ParseExifDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Date and time are read apart: a local date-time would be invalid in the hour that the
    // clock skips when summer time begins, and a camera's reading has no zone.
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    const QDate date =
        QDate::fromString(blank < 0 ? trimmed : trimmed.left(blank), QStringLiteral("yyyy:MM:dd"));
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (blank >= 0) {
        time = QTime::fromString(trimmed.mid(blank + 1), QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}
