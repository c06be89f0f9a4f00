#include "ui/messageboxwindow.h"

#include "core/messageboxes.h"
#include "ui/formhelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

bool ShowWindowBox(TMessageBoxKind kind, const QString& caption, const QString& text, QObject* owner)
{
    QMessageBox box(kind == mbkError ? QMessageBox::Critical : QMessageBox::Warning, caption,
                    // The callers break lines with CR LF, which a label would show as two breaks.
                    QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                    kind == mbkConfirm ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    DialogOwner(owner));
    // Centred over the active window even when the caller named another owner; without one
    // the box stays where the window system puts it.
    if (QWidget* active = QApplication::activeWindow()) {
        box.adjustSize();
        const QRect target = active->frameGeometry();
        box.move(CenteredDialogPosition(box.size(), &target, QRect()));
    }
    return box.exec() == QMessageBox::Yes;
}

} // namespace

QWidget* DialogOwner(QObject* owner)
{
    if (auto* widget = qobject_cast<QWidget*>(owner))
        return widget;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("MainForm"))
            return top;
    return nullptr;
}

void InstallWindowMessageBoxes()
{
    SetMessageBoxHook(ShowWindowBox);
}

void RemoveWindowMessageBoxes()
{
    SetMessageBoxHook({});
}
