/*
 * Builds JPEG files for tests from generated pixels or committed samples. One path encodes a
 * picture in memory and splices in the APP1 segment cut from a sample; the other copies a sample,
 * rewrites its date through Exiv2 and reads it back. Failure shows only as an empty array or
 * false.
 */
#include "tests/testimages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include "platform/exifreader.h"
#include "tests/testsupport.h"

#include <exiv2/exiv2.hpp>

namespace {

// The whole APP1 segment (marker to end) of a JPEG, or an empty array.
QByteArray ExifSegment(const QByteArray& jpeg)
{
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int marker = uchar(jpeg[at + 1]);
        const qsizetype length = uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]);
        if (marker == 0xE1)
            return jpeg.mid(at, 2 + length);
        // Compressed scan data follows this marker, so there are no more lengths to step by.
        if (marker == 0xDA)
            break;
        // The big-endian length counts its own two bytes but not the marker's: 00 10 gives 16, so
        // at moves from 2 to 20.
        at += 2 + length;
    }
    return {};
}

} // namespace

QByteArray LargeJpegWithExifThumbnail(bool damagedThumbnail)
{
    QImage picture(900, 700, QImage::Format_RGB888);
    // The fixed seed gives the same pixels on every run.
    QRandomGenerator noise(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int grain = int(noise.bounded(64));
            picture.setPixel(x, y, qRgb((x / 4 + grain) % 256, (y / 3 + grain) % 256, (x + y) % 200));
        }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);

    QFile source(TestDataFile("img_exif_thumb.jpg"));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray exif = ExifSegment(source.readAll());
    if (exif.isEmpty())
        return {};
    if (damagedThumbnail) {
        // The thumbnail is the only JPEG inside the EXIF block.
        const qsizetype start = exif.indexOf(QByteArray("\xFF\xD8\xFF", 3), 4);
        if (start < 0)
            return {};
        // Overwriting in place keeps the segment's size, so its length field still holds.
        for (qsizetype i = start; i < exif.size(); ++i)
            exif[i] = 0;
    }
    // The segment goes between the two-byte start marker and the encoder's own segments.
    return encoded.left(2) + exif + encoded.mid(2);
}

bool WriteDateTimeOriginal(const QString& fileName, const QString& text)
{
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(fileName).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Photo.DateTimeOriginal"] = text.toStdString();
        // exif is a copy, so the edit reaches the file only once set back.
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

bool WriteJpegWithDateTimeOriginal(const QString& fileName, const QString& text)
{
    // QFile::copy never overwrites, so an existing fileName gives false.
    if (!QFile::copy(TestDataFile("img_rose.jpg"), fileName) || !WriteDateTimeOriginal(fileName, text))
        return false;
    const std::optional<TExifHeader> header = ReadExifHeader(fileName);
    return header && header->DateTimeOriginal == text;
}
