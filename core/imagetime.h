// The time of an image as the EXIF-date compare, the grid, the export and the date rules use
// it: a camera's clock reading where the scan found one (TPyxImage::ClockTime), else the
// file's last-write time.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>
#include <optional>

class TPyxImage;

// Compare method 3 sets the image's clock reading: its DateTimeOriginal text as written when
// the text holds a date (ParseExifDateTime), else what the local clock read at its file's
// last-write time.
void SetImageClockTime(TPyxImage& image, const QString& dateTimeOriginal);

// The camera's reading or the file time, as the program shows a time; empty for no time.
QString ImageTimeText(const TPyxImage& image);

// The local date-time value of the image's time: a camera's reading as written, a file time
// by the zone rules of its date; 0 for no time.
TDateTime ImageDateTime(const TPyxImage& image);

// Whole seconds between the times of two images, cut towards zero: between the readings
// themselves when a camera reading takes part (a file time then counts as what the local
// clock read), between the instants when none does. nullopt when either has no time.
std::optional<std::int64_t> SecondsBetweenImageTimes(const TPyxImage& a, const TPyxImage& b);

// The value a sort by date orders by: the clock reading where the scan kept one, else the
// file time. In an EXIF-date result every image with a time has a clock reading, and in
// other results none has, so one sort never weighs a reading against an instant.
TFileTime ImageOrderTime(const TPyxImage& image);
