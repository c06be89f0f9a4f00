/*
 * Asks the system for the modifier keys, and sets one widget property on a control and its
 * descendants at every depth.
 */
#include "ui/widgetutils.h"

#include <QGuiApplication>
#include <QWidget>

bool IsAltKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void SetDoubleBufferedDeep(QWidget& control)
{
    control.setAttribute(Qt::WA_PaintOnScreen, false);
    // The search is recursive by default, so grandchildren are included.
    for (QWidget* child : control.findChildren<QWidget*>())
        child->setAttribute(Qt::WA_PaintOnScreen, false);
}

void SetEnabledDeep(QWidget& control, bool enabled)
{
    control.setEnabled(enabled);
    for (QWidget* child : control.findChildren<QWidget*>())
        child->setEnabled(enabled);
}
