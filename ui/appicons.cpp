// The program's icons by resource name.
#include "ui/appicons.h"

#include <QImage>
#include <QPixmap>

namespace {
QPixmap greyCopy(const QPixmap& pixmap)
{
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Lighter than plain grey so that a disabled button reads as such.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return QPixmap::fromImage(image);
}
} // namespace

QIcon AppIcon(const QString& name)
{
    const QPixmap pixmap(QStringLiteral(":/png/") + name + QStringLiteral(".png"));
    if (pixmap.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(greyCopy(pixmap), QIcon::Disabled);
    return icon;
}

QIcon ProgramIcon()
{
    // A bitmap: the SVG image plug-in is not always installed.
    return QIcon(QStringLiteral(":/nimbrel.png"));
}
