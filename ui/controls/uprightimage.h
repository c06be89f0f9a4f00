// Turning a decoded picture upright by its EXIF orientation, on the thread that shows it.
#pragma once

#include <QImage>

// Orientation 1..8 in the EXIF sense: 2 mirrored, 3 turned 180, 4 flipped, 5 transposed,
// 6 turned 90 clockwise, 7 transversed, 8 turned 90 counter-clockwise. Other values leave
// the picture as it is.
QImage UprightImage(const QImage& image, int orientation);
