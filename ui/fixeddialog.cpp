/*
 * Gives derived dialogs a fixed frame, an F1 action that emits HelpRequested and opens the help
 * page, and a size and position worked out anew at each show from the contents and the owner's
 * window.
 */
#include "ui/fixeddialog.h"

#include "ui/formhelpers.h"
#include "ui/helppages.h"

#include <QAction>
#include <QLayout>
#include <QScreen>

TFixedDialog::TFixedDialog(QWidget* parent, int helpContext, bool withCloseBox)
    : QDialog(parent), m_helpContext(helpContext)
{
    // CustomizeWindowHint turns off the default title bar buttons, so the close box appears only
    // when its flag is added.
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (withCloseBox)
        flags |= Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    setSizeGripEnabled(false);

    // A window shortcut: F1 works whichever control has the focus.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, [this] {
        emit HelpRequested(m_helpContext);
        OpenHelpPageOrSay(HelpPageUrl(m_helpContext), this);
    });
}

void TFixedDialog::showEvent(QShowEvent* event)
{
    // Done at show, since a derived class adds its layout after the base constructor. The size
    // must be settled before the move, which centres by size().
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = owner ? owner->screen() : this->screen();
    const QRect monitor = screen ? screen->availableGeometry() : QRect();
    if (owner) {
        const QRect target = owner->frameGeometry();
        move(CenteredDialogPosition(size(), &target, monitor));
    } else {
        move(CenteredDialogPosition(size(), nullptr, monitor));
    }
    QDialog::showEvent(event);
}
