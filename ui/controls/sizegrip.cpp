// The size grip in the bottom-right corner of a resizable dialog.
#include "ui/controls/sizegrip.h"

#include <QEvent>

// Watches the parent through an event filter and moves the grip back into the corner whenever the
// parent is resized or shown.
TSizeGrip::TSizeGrip(QWidget* parent) : QSizeGrip(parent)
{
    setObjectName(QStringLiteral("SizeGrip"));
    setFixedSize(sizeHint());
    setCursor(Qt::SizeFDiagCursor);
    setAutoFillBackground(true);
    if (parent)
        parent->installEventFilter(this);
    PlaceInCorner();
}

bool TSizeGrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        PlaceInCorner();
    // The event still goes on to QSizeGrip, which has a filter of its own.
    return QSizeGrip::eventFilter(watched, event);
}

void TSizeGrip::PlaceInCorner()
{
    if (QWidget* parent = parentWidget()) {
        move(parent->width() - width(), parent->height() - height());
        // Keeps siblings from covering the grip.
        raise();
    }
}
