// The window a TMessageDlg builds: laid out in code from the character size of its font.
#pragma once

#include <QDialog>
#include <QSize>

class QAbstractButton;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class TMessageDlg;

// UI thread only. The buttons carry their answer in the property "modalResult".
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMessageForm(TMessageDlg* dialog, QWidget* parent = nullptr);

    // Average character width and the character height of the window's font.
    QSize AverageCharSize() const;

    // Ends a modal window with an answer; an answer of none leaves it open.
    void SetModalResult(int result);
    int ModalResult() const { return m_modalResult; }

    QCheckBox* DontShowCheckBox = nullptr;
    QProgressBar* Gauge = nullptr;
    bool Modeless = false;
    TMessageDlg* Dialog = nullptr;
    QLabel* MessageLabel = nullptr;
    // The buttons Enter and Esc press; null when there is none.
    QPushButton* DefaultButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QString HelpFile;
    int HelpContext = 0;

    void HelpButtonClick();
    void ModelessButtonClick(QAbstractButton* button);
    void ModalButtonClick(QAbstractButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    int m_modalResult = 0;
};
