// The program's icons by resource name.
#include "ui/appicons.h"

#include "ui/controls/imgtools.h"

#include <QList>
#include <QPixmap>

QIcon AppIcon(const QString& name)
{
    // The sizes of the menus and of the tool bars; the disabled images are their grey copies.
    QList<QPixmap> images;
    AddIconResource(16, name, images);
    AddIconResource(32, name, images);
    const QList<QPixmap> grey = CreateGreyImageList(images);
    QIcon icon;
    for (qsizetype i = 0; i < images.size(); ++i) {
        icon.addPixmap(images[i], QIcon::Normal);
        icon.addPixmap(grey[i], QIcon::Disabled);
    }
    return icon;
}

QIcon ProgramIcon()
{
    // A bitmap: the SVG image plug-in is not always installed.
    return QIcon(QStringLiteral(":/nimbrel.png"));
}
