// Pictures for tool bars: icons from the program's resources and the grey, lightened copies
// that tool buttons show while disabled.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QString>

#include <stdexcept>

// An icon the program asked for is not among its resources.
class TIconResourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// v + 20, at most 255.
int LightenChannel(int value);
// Every pixel lightened and turned grey ((77 R + 150 G + 29 B) >> 8 of the lightened
// channels); alpha is kept, so what was transparent stays transparent and nothing of the
// drawing vanishes. The result is 32-bit ARGB.
QImage MakeGreyLightened(const QImage& image);
QPixmap GreyLightenedPixmap(const QPixmap& pixmap);
// The grey copy of each image of a list, in order.
QList<QPixmap> CreateGreyImageList(const QList<QPixmap>& source);

// Loads the icon resource name (":/png/" + name, as PNG or SVG, like the tool bars' icons) at size x size
// pixels and appends it to list; returns its index. Throws TIconResourceError "Icon resource not found: " +
// name when there is none.
int AddIconResource(int size, const QString& name, QList<QPixmap>& list);
