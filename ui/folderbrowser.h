// Picking one folder in a dialog centred over the main window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The folder the user picks, with a trailing "/", or empty on cancel. root: the special
// folder (a CSIDL number) the dialog starts in when no initial folder is given; 0 for the
// whole file system.
QString BrowseForFolder(const QString& caption, int root, const QString& initialFolder);

// Where the dialog goes: centred over the main window, kept on the screen (a negative edge
// becomes 0; one that would run past the screen's right or bottom is pulled back).
QPoint BrowseDialogPosition(const QSize& dialog, const QRect& mainForm, const QRect& screen);
