// Turning a decoded picture upright by its EXIF orientation.
#include "ui/controls/uprightimage.h"

#include <QTransform>

// Builds each orientation from mirrors and clockwise quarter turns.
QImage UprightImage(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    // The turn takes the top-left corner to the top right and the mirror takes it back, which
    // amounts to a transpose.
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    // Here the top-left corner ends at the bottom right.
    case 7:
        return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}
