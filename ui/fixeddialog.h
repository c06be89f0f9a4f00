// The frame the program's dialogs share: a fixed border, centred on the main window when
// shown, Esc closing like Cancel and F1 opening the dialog's help page.
#pragma once

#include <QDialog>

// The help topic of the main window, also used where a dialog has none of its own.
constexpr int MainHelpContext = 1000;

class TFixedDialog : public QDialog
{
    Q_OBJECT

public:
    // withCloseBox: keep the title bar's close box (the other dialogs have no border icons).
    TFixedDialog(QWidget* parent, int helpContext, bool withCloseBox = false);

    int HelpContext() const { return m_helpContext; }

signals:
    // F1 was pressed; the help page of HelpContext has been asked for.
    void HelpRequested(int context);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_helpContext;
};
