// The program's own help pages, by help context.
#pragma once

#include <QString>
#include <QUrl>

// The page of a help context as a local file the browser can open: the pages are stored in the
// program's resources and written out to the user's cache folder on first use. Empty when
// they cannot be written.
QUrl HelpPageUrl(int context);
// The page's name within the help pages ("index.html" for the main window's context).
QString HelpPageName(int context);
