// Image files the tests build on the fly, where a committed file would be too large.
#pragma once

#include <QByteArray>
#include <QString>

// A JPEG of 900 x 700 noisy pixels (several hundred KiB, more than one read block) that
// carries the EXIF block of img_exif_thumb.jpg: orientation 6 and a 35 x 23 plain blue
// thumbnail. With damagedThumbnail the thumbnail's bytes are zeroed, so it no longer
// decodes while the picture still does.
QByteArray LargeJpegWithExifThumbnail(bool damagedThumbnail = false);

// Writes text as the EXIF DateTimeOriginal of an existing image file, through Exiv2, keeping
// its other metadata; false when the file cannot be opened or written.
bool WriteDateTimeOriginal(const QString& fileName, const QString& text);

// Copies the small real JPEG img_rose.jpg to fileName and writes text as its DateTimeOriginal;
// false unless the copy reads the text back.
bool WriteJpegWithDateTimeOriginal(const QString& fileName, const QString& text);
