// Shared between the bitmap operation files; not for other units.
#pragma once

#include <QImage>

// Larger sides are refused before anything is allocated: these operations serve
// thumbnails and previews, never whole camera frames.
constexpr int MaxOperationSide = 16384;

// The bitmap in Format_RGB888 (shared, not copied, when it already is).
QImage AsRgb888(const QImage& image);

// Resamples an RGB888 bitmap to width x height with a Lanczos3 kernel.
bool ResampleLanczos3(const QImage& source, QImage& target, int width, int height);
