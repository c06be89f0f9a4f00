// The window of the program's message box component.
#include "ui/controls/messageform.h"

#include "ui/controls/messagedlg.h"
#include "ui/helppages.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

TMessageForm::TMessageForm(TMessageDlg* dialog, QWidget* parent) : QDialog(parent), Dialog(dialog)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QSize TMessageForm::AverageCharSize() const
{
    const QFontMetrics metrics(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The sum over the 52 letters is divided as integers, so the fraction is dropped: an advance
    // of 390 gives a width of 7.
    return QSize(metrics.horizontalAdvance(letters) / 52, metrics.height());
}

void TMessageForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone)
        done(result);
}

void TMessageForm::HelpButtonClick()
{
    // Listeners are told even when HelpFile is empty; only opening the page needs a file.
    if (Dialog)
        emit Dialog->HelpRequested(HelpFile, HelpContext);
    if (!HelpFile.isEmpty())
        OpenHelpPageOrSay(QUrl::fromLocalFile(HelpFile), this);
}

void TMessageForm::ModelessButtonClick(QAbstractButton* button)
{
    const int result = button->property("modalResult").toInt();
    m_modalResult = result;
    close();
    if (Dialog)
        Dialog->StoreAnswer(result);
}

void TMessageForm::ModalButtonClick(QAbstractButton* button)
{
    // A button without the property reads as 0, which is mrNone, so the window stays open.
    SetModalResult(button->property("modalResult").toInt());
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad arrives with KeypadModifier; with other modifiers, such as Shift,
    // the key goes to QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        QPushButton* target = nullptr;
        if (event->key() == Qt::Key_Escape)
            target = CancelButton;
        else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter presses the focused button, else the default one.
            target = qobject_cast<QPushButton*>(focusWidget());
            // The cast gives null when the focus is on something else, such as a check box.
            if (!target)
                target = DefaultButton;
        }
        if (target) {
            target->click();
            return;
        }
        // Without a Cancel button Esc is swallowed here, since QDialog would call reject() and so
        // answer Cancel.
        if (event->key() == Qt::Key_Escape)
            return;
    }
    QDialog::keyPressEvent(event);
}

// Closing the window by its frame answers Cancel.
void TMessageForm::reject()
{
    if (Modeless) {
        m_modalResult = mrCancel;
        QDialog::reject();
        return;
    }
    // The base reject() would end the dialog with 0, which reads as mrNone; this ends it with 2.
    SetModalResult(mrCancel);
}
