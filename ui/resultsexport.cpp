// The results of a scan as a CSV file.
#include "ui/resultsexport.h"

#include "core/filetimehelper.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"

#include <QDateTime>
#include <QSaveFile>

namespace {
QString csvField(const QString& text)
{
    // Text without any of these four characters goes out unchanged.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    // Inner quotes are doubled, so a"b,c becomes "a""b,c". The text is copied first because
    // replace works in place.
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString dateText(TFileTime time)
{
    // Zero stands for no time and gives an empty field, as does a time that can't be converted.
    if (time == 0)
        return QString();
    const QDateTime local = QDateTimeFromDateTime(TFileTimeHelper::ToDateTime(time));
    return local.isValid() ? local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}
} // namespace

QByteArray ResultsCsv(const TPyxFinder& finder)
{
    QString text = QStringLiteral("Group,File name,Folder,Size,Width,Height,Date,Similarity,Checked\r\n");
    int number = 0;
    for (const auto& group : finder.Groups) {
        ++number;
        for (const TPyxImage* image : *group) {
            // The order must match the header line above. Only the name and folder can hold a
            // separator, so only they pass through csvField. A similarity of 0.5 is written as
            // "50.00", with a decimal point whatever the user's locale.
            const QStringList fields{
                QString::number(number),
                csvField(image->FileName),
                csvField(image->Path),
                QString::number(image->FileSize),
                QString::number(image->Width),
                QString::number(image->Height),
                dateText(image->LastWriteTime),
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
    // A short write counts as a failure too. The target is replaced only by commit, so until then
    // an existing file keeps its content.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        errorText = QStringLiteral("Error while exporting to ") + fileName + QStringLiteral("\r\n") +
                    file.errorString();
        // The error text is read before this call, because cancelling sets an error of its own.
        file.cancelWriting();
        return false;
    }
    return true;
}
