// The main window's keys: the shortcuts that act on the results grid and the preview tabs.
#include "ui/mainform.h"

#include "core/messageboxes.h"
#include "core/pyxfinderthread.h"
#include "ui/dialogcommands.h"
#include "ui/dupgrid.h"
#include "ui/formplacement.h"
#include "ui/mainpreviews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FoldersGrid && key->key() == Qt::Key_Delete) {
            RemoveFolderButtonClick();
            return true;
        }
        if (watched->isWidgetType() && HandleGridKey(key))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::HandleGridKey(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    // "U" unchecks the focused row's group, only while the results grid has the focus.
    if (event->key() == Qt::Key_U && (focus == DupGrid || DupGrid->isAncestorOf(focus))) {
        if (DupGrid->SelectedRow() >= 0) {
            DupGrid->UncheckCurrentGroup();
            UpdateTitle(true);
        }
        return true;
    }
    // Only the preview page's own controls hear Q, W and E; an edit anywhere keeps its letters.
    QWidget* previewPage = BottomPageControl->findChild<QWidget*>(QStringLiteral("PreviewTabSheet"));
    const bool inPreview = previewPage && BottomPageControl->currentWidget() == previewPage &&
                           (focus == previewPage || previewPage->isAncestorOf(focus)) &&
                           !qobject_cast<QLineEdit*>(focus) && !qobject_cast<QAbstractSpinBox*>(focus);
    if (!inPreview)
        return false;
    const QString suffix = event->key() == Qt::Key_Q   ? QStringLiteral("(Q)")
                           : event->key() == Qt::Key_W ? QStringLiteral("(W)")
                           : event->key() == Qt::Key_E ? QStringLiteral("(E)")
                                                       : QString();
    if (suffix.isEmpty())
        return false;
    for (QAbstractButton* button : previewPage->findChildren<QAbstractButton*>())
        if (button->text().endsWith(suffix) && button->isEnabled()) {
            button->click();
            return true;
        }
    return false;
}
