// Processing of small 24-bit RGB bitmaps (QImage::Format_RGB888): trim, crop, resample,
// grey, rotations, flips, skew detection and a one-state undo.
//
// Every operation checks its arguments, does one thing and returns a status: false (or
// nullopt) on bad arguments or a failed library call, leaving the bitmap as it was. Any
// input format is accepted; results are always Format_RGB888. The functions keep no state
// and may run on any thread at once on different bitmaps.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <optional>

enum TResampleFilter : int
{
    rfNone = 0,     // nearest neighbour
    rfLanczos3 = 1, // Lanczos kernel with three lobes
};

// Tolerance of the trims the preprocessing job makes.
constexpr int ContentTolerance = 35;

// The smallest rectangle holding every pixel that is not of the border colour. A pixel is
// of the border colour when none of its channels differs from the colour's by more than
// tolerance. Right and bottom are inclusive (QRect's own convention). nullopt when the
// bitmap is null or every pixel is of the border colour.
std::optional<QRect> ContentRect(const QImage& image, QRgb border, int tolerance);

// Crops to the content rectangle; a bitmap that is all border is left whole (true).
bool CropToContent(QImage& image, QRgb border, int tolerance);

// Crops to the columns left..right and rows top..bottom, both ends inclusive. Fails when
// the rectangle is empty or not inside the bitmap.
bool Crop(QImage& image, int left, int top, int right, int bottom);

// Resamples to exactly width x height.
bool Resample(QImage& image, int width, int height, TResampleFilter filter);
// Resamples source into target (target is replaced); source is unchanged.
bool ResampleInto(const QImage& source, QImage& target, int width, int height, TResampleFilter filter);

// Grey in place, three equal channels per pixel (ITU-R BT.601 luma, rounded).
bool ConvertToGray(QImage& image);

// Turns the bitmap by 90, 180 or 270 degrees counter-clockwise; exact, no interpolation.
bool Rotate(QImage& image, int degrees);

bool FlipHorizontal(QImage& image); // mirrors left and right
bool FlipVertical(QImage& image);   // mirrors top and bottom

// Rotates by angle degrees counter-clockwise (bicubic interpolation) and keeps the
// centre: the largest centred rectangle of the original aspect that the rotated picture
// covers, shrunk further by cropFactor times the exposed margin, so neither the uncovered
// corners nor the blurred edge rows stay. Fails for cropFactor < 1 or a result under one
// pixel.
bool RotateAndCrop(QImage& image, double angle, double cropFactor = 1.3);

// Skew angle in degrees: the counter-clockwise rotation that makes the dominant straight
// edges of the picture horizontal and vertical, i.e. the angle to hand to RotateAndCrop.
// The bitmap is first reduced to resampleWidth pixels wide (never enlarged); angles from
// -angleRange/2 to +angleRange/2 are tried, refined to precision. edgeDetection runs a
// gradient filter first (the usual case for photos; off for line art whose dark pixels are
// the lines). Returns exactly 0.0 when the picture shows no dominant edges. nullopt on bad
// arguments.
std::optional<double> DetectSkew(const QImage& image, int resampleWidth, double angleRange = 30.0,
                                 double precision = 0.1, bool edgeDetection = true);

// One saved bitmap state: Save replaces any earlier state; Undo restores the saved state
// into the bitmap and forgets it. One owner thread at a time.
class TImageUndo
{
public:
    void Save(const QImage& image);
    bool Undo(QImage& image);
    int Count() const { return m_saved ? 1 : 0; }
    void Clear();

private:
    std::optional<QImage> m_saved;
};
