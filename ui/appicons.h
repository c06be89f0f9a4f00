// The program's icons by resource name ("P_NEW", "P_PLAY", ...), with grey disabled images.
#pragma once

#include <QIcon>
#include <QString>

// The icon stored as ":/png/" + name + ".png"; its disabled image is a grey copy. A null icon
// when there is none.
QIcon AppIcon(const QString& name);
// The program's own icon.
QIcon ProgramIcon();
