// The program's icons by resource name ("P_NEW", "P_PLAY", ...), with grey disabled images.
#pragma once

#include <QIcon>
#include <QString>

// The icon stored as ":/png/" + name + ".png" at 16 and 32 pixels; its disabled images are the
// grey, lightened copies of the tool bars. Throws TIconResourceError "Icon resource not found: "
// + name when there is none.
QIcon AppIcon(const QString& name);
// The program's own icon.
QIcon ProgramIcon();
