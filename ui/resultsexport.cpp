// The results of a scan as a CSV file.
#include "ui/resultsexport.h"

#include "core/filetimehelper.h"
#include "core/imagetime.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"

#include <QDateTime>
#include <QSaveFile>

namespace {
// Returns the text as it is unless it holds a comma, a quote or a line break. Then the whole field
// is put in quotes and each inner quote is doubled, so a"b.jpg becomes "a""b.jpg".
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // replace changes the string in place, so it works on a copy of text.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString dateText(const TPyxImage& image)
{
    const TDateTime value = ImageDateTime(image);
    // A value of zero means no date: the field stays empty and the line still has its nine
    // columns.
    if (value == 0)
        return QString();
    // Date and time as read: a camera's reading in the hour the clock skips is no valid local
    // date-time, yet it is the time the photo was taken.
    const QDateTime local = QDateTimeFromDateTime(value);
    if (!local.date().isValid() || !local.time().isValid())
        return QString();
    return local.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           local.time().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

QByteArray ResultsCsv(const TPyxFinder& finder)
{
    QString text = QStringLiteral("Group,File name,Folder,Size,Width,Height,Date,Similarity,Checked\r\n");
    int number = 0;
    for (const auto& group : finder.Groups) {
        ++number;
        for (const TPyxImage* image : *group) {
            // The order must match the header line. Just the name and folder go through csvField;
            // QString::number ignores the locale and writes a decimal point, so a similarity of
            // 0.9876 becomes 98.76 and adds no comma. A check state other than icsUnchecked counts
            // as yes.
            const QStringList fields{
                QString::number(number),
                csvField(image->FileName),
                csvField(image->Path),
                QString::number(image->FileSize),
                QString::number(image->Width),
                QString::number(image->Height),
                dateText(*image),
                QString::number(double(finder.MemberSimilarity(*group, *image)) * 100.0, 'f', 2),
                image->CheckState != icsUnchecked ? QStringLiteral("yes") : QStringLiteral("no"),
            };
            text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    }
    return text.toUtf8();
}

bool WriteResultsCsv(const TPyxFinder& finder, const QString& fileName, QString& errorText)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        errorText = QStringLiteral("Error while exporting to ") + fileName + QStringLiteral("\r\n") +
                    file.errorString();
        return false;
    }
    const QByteArray bytes = ResultsCsv(finder);
    // commit puts the temporary file in the target's place, so it must not run after a short
    // write; the || skips it then and an existing target keeps its old content.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        errorText = QStringLiteral("Error while exporting to ") + fileName + QStringLiteral("\r\n") +
                    file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
