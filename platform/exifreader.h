// Header-only reads of EXIF data: whether a file carries EXIF, its orientation, its
// DateTimeOriginal and the value texts of the EXIF field table. Exiv2 lives only in
// exifreader_exiv2.cpp; HEIC and AVIF files that Exiv2 cannot walk get their EXIF block
// through libvips (exifreader_vips.cpp).
//
// All functions may be called from any thread; the library calls are serialised inside.
#pragma once

#include "platform/exiffields.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

struct TExifHeader
{
    bool HasExif = false;
    int Orientation = 1;      // 1..8; 1 when missing or out of range
    QString DateTimeOriginal; // as stored, untrimmed; empty when missing
    QSize PixelSize;          // pixel size the file's header states; invalid when unknown
    // Value text of each field of the EXIF field table, empty when the file lacks it.
    std::array<QString, ExifFieldCount> Fields;
};

// nullopt: the file cannot be read or is not an image format the reader knows, or it is
// damaged (a truncated file is a failure, never a crash). A readable image without EXIF
// gives HasExif false.
std::optional<TExifHeader> ReadExifHeader(const QString& fileName);
std::optional<TExifHeader> ReadExifHeader(std::span<const std::byte> file);

// Orientation only (1..8), for the decoders; nullopt when the file has none or cannot be
// read. Works on the file in memory.
std::optional<int> ReadExifOrientation(std::span<const std::byte> file);

// Parses an EXIF date-time text "yyyy:MM:dd HH:mm:ss" (surrounding blanks ignored; a date
// alone is midnight). The value is the clock reading as written, in no time zone: the
// QDateTime form is given in UTC so that no zone rule shifts it. nullopt for an empty,
// blank or invalid text (such as "0000:00:00 00:00:00").
std::optional<QDateTime> ParseExifDateTime(const QString& text);
