// A question with a scrollable text (a list of files or groups) and Yes and No.
#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// Made for one question, UI thread only.
class TYesNoForm : public QDialog
{
    Q_OBJECT
public:
    // With a dontAskText, a check box of that caption sits beside the buttons.
    explicit TYesNoForm(const QString& text, QWidget* parent = nullptr, const QString& dontAskText = {});

    // Yes (true) or No; dontAskAgain, when given, gets the check box's state after a Yes.
    static bool Ask(const QString& text, QWidget* parent, const QString& dontAskText = {},
                    bool* dontAskAgain = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* NoButton = nullptr;
    QCheckBox* DontAskAgain = nullptr;
};
