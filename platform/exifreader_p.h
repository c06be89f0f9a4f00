// Shared by the EXIF reader's library files; not for other units.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstddef>
#include <optional>
#include <span>

// An ISO media file (HEIC, AVIF): an "ftyp" box first.
bool IsIsoMedia(std::span<const std::byte> head);

// The EXIF block of an ISO media file as libvips (libheif) finds it, starting at its TIFF
// header, and the picture's size. Exiv2 0.27 cannot follow every item layout libheif
// writes, so these files get a second reading here. nullopt when libvips cannot read the
// header; an empty Tiff when the file has no EXIF.
struct TIsoMediaExif
{
    QByteArray Tiff;
    QSize PixelSize;
};
std::optional<TIsoMediaExif> ReadIsoMediaExif(std::span<const std::byte> file);
std::optional<TIsoMediaExif> ReadIsoMediaExif(const QString& fileName);
