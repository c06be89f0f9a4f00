// Pictures for tool bars and their grey disabled copies.
#include "ui/controls/imgtools.h"

#include <QFileInfo>
#include <QPainter>

int LightenChannel(int value)
{
    return value + 20 >= 255 ? 255 : value + 20;
}

QImage MakeGreyLightened(const QImage& image)
{
    // Not premultiplied: the grey is worked out from the real colour of each pixel.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 256, so the shift by 8 keeps the result within a byte: white
            // stays 255 and black becomes 20. Pure red is lightened to 255, 20, 20 and gives 23215
            // >> 8 = 90.
            const int grey = (77 * LightenChannel(qRed(p)) + 150 * LightenChannel(qGreen(p)) +
                              29 * LightenChannel(qBlue(p))) >>
                             8;
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
    return result;
}

QPixmap GreyLightenedPixmap(const QPixmap& pixmap)
{
    QPixmap grey = QPixmap::fromImage(MakeGreyLightened(pixmap.toImage()));
    // Keeps the drawn size: a 32 pixel picture with ratio 2 still takes up 16 units.
    grey.setDevicePixelRatio(pixmap.devicePixelRatio());
    return grey;
}

QList<QPixmap> CreateGreyImageList(const QList<QPixmap>& source)
{
    QList<QPixmap> result;
    result.reserve(source.size());
    for (const QPixmap& pixmap : source)
        result.append(GreyLightenedPixmap(pixmap));
    return result;
}

int AddIconResource(int size, const QString& name, QList<QPixmap>& list)
{
    const QString base = QStringLiteral(":/png/") + name;
    // Tried in this order, the last being the bare name for a caller that gives the extension
    // itself. A file that exists but yields no picture only moves the search on.
    for (const QString& suffix : {QStringLiteral(".png"), QStringLiteral(".svg"), QString()}) {
        if (!QFileInfo::exists(base + suffix))
            continue;
        // QIcon keeps the proportions: a 32 x 16 picture asked for at 16 comes back as 16 x 8 and
        // is drawn 4 pixels down in the square.
        const QPixmap pixmap = QIcon(base + suffix).pixmap(size, size);
        if (pixmap.isNull())
            continue;
        // Every image of a list has the list's size; a picture of other proportions is
        // centred on a transparent square.
        QPixmap square(size, size);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.drawPixmap((size - pixmap.width()) / 2, (size - pixmap.height()) / 2, pixmap);
        painter.end();
        list.append(square);
        return static_cast<int>(list.size() - 1);
    }
    // Reached with the list untouched, so a caller that catches this keeps valid indexes.
    throw TIconResourceError(QStringLiteral("Icon resource not found: %1").arg(name).toStdString());
}
