// Small helpers the forms share: pictures from the program's resources, the taskbar alert,
// an open-file dialog centred on its owner, and changing a check box without its handlers.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QWidget;

// Loads the PNG picture stored under name (":/png/" + name in the program's resources) into
// the label. False, label unchanged, when there is none or it does not decode.
bool LoadPngResource(const QString& name, QLabel& picture);

// Asks the desktop to draw attention to the window (its taskbar entry) until it comes to the
// foreground.
void FlashWindowUntilForeground(QWidget* window);

// Lets the user pick an existing file. fileName: in, a proposed file whose name part is
// preset; out, the file chosen, or empty on cancel. filter in the "Text|*.ext;*.ex2|..." form
// (empty: "All files (*.*)|*.*"). With chosen, several files may be picked and all are
// returned there. The dialog opens centred on its owner.
bool OpenFileDialog(QString& fileName, QWidget* owner, const QString& filter, const QString& title,
                    const QString& initialFolder, QStringList* chosen = nullptr);

// The "Text|*.a;*.b|Text 2|*.c" filter form as the name filters of a Qt file dialog.
QStringList NameFiltersOf(const QString& filter);

// Where a dialog of size goes: centred on target when there is one, else centred across the
// monitor with its top at one third of the free height.
QPoint CenteredDialogPosition(const QSize& dialog, const QRect* target, const QRect& monitor);

// Sets the check state without any handler of the box hearing of it.
void SetCheckedSilently(QAbstractButton& box, bool checked);
