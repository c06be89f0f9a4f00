// The time of an image: a camera's clock reading or its file's last-write time.
#include "core/imagetime.h"

#include "core/filetimehelper.h"
#include "core/pyximage.h"
#include "platform/exifreader.h"

namespace {
// ClockFromCamera picks the field that counts, so an image without a camera reading can have a
// time while its ClockTime is 0.
bool HasTime(const TPyxImage& image)
{
    return image.ClockFromCamera ? image.ClockTime != 0 : image.LastWriteTime != 0;
}
} // namespace

void SetImageClockTime(TPyxImage& image, const QString& dateTimeOriginal)
{
    // Text that parses but converts to no ticks, or to zero or fewer, falls through to the file
    // time, since 0 stands for no time.
    if (const std::optional<QDateTime> reading = ParseExifDateTime(dateTimeOriginal))
        if (const std::optional<TFileTime> ticks =
                TFileTimeHelper::FromClockReading(reading->date(), reading->time());
            ticks && *ticks > 0) {
            image.ClockTime = *ticks;
            image.ClockFromCamera = true;
            return;
        }
    image.ClockFromCamera = false;
    // A zero write time stays 0 instead of becoming a date, and a failed conversion gives 0 too.
    image.ClockTime =
        image.LastWriteTime == 0 ? 0 : TFileTimeHelper::ToLocalClockReading(image.LastWriteTime).value_or(0);
}

QString ImageTimeText(const TPyxImage& image)
{
    if (!HasTime(image))
        return {};
    return image.ClockFromCamera ? TFileTimeHelper::ClockReadingToString(image.ClockTime)
                                 : TFileTimeHelper::ToLocalString(image.LastWriteTime);
}

TDateTime ImageDateTime(const TPyxImage& image)
{
    if (!HasTime(image))
        return 0;
    return image.ClockFromCamera ? TFileTimeHelper::ClockReadingToDateTime(image.ClockTime)
                                 : TFileTimeHelper::ToDateTime(image.LastWriteTime);
}

std::optional<std::int64_t> SecondsBetweenImageTimes(const TPyxImage& a, const TPyxImage& b)
{
    if (!HasTime(a) || !HasTime(b))
        return std::nullopt;
    if (a.ClockFromCamera || b.ClockFromCamera) {
        // HasTime checked only LastWriteTime for an image without a camera reading, so its
        // ClockTime may still be 0 here.
        if (a.ClockTime == 0 || b.ClockTime == 0)
            return std::nullopt;
        return TFileTimeHelper::WholeSecondsBetween(a.ClockTime, b.ClockTime);
    }
    // Instants keep real elapsed time: files written at 01:30 before and 01:30 after clocks go
    // back an hour are 3600 seconds apart, though their clock readings match.
    return TFileTimeHelper::WholeSecondsBetween(a.LastWriteTime, b.LastWriteTime);
}

TFileTime ImageOrderTime(const TPyxImage& image)
{
    return image.ClockTime != 0 ? image.ClockTime : image.LastWriteTime;
}
