// The progress and messages window of a file action: the file in hand, the progress, one
// line per failure, Stop, and afterwards the log to save.
#pragma once

#include "core/types.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TFileAction;

// UI thread only. Starts the action when shown and polls it; the action's worker never
// reaches this window. The window cannot be closed while the action runs.
class TDeleteFilesForm : public QDialog
{
    Q_OBJECT
public:
    TDeleteFilesForm(TFileAction& action, TPerformAction kind, QWidget* parent = nullptr);
    ~TDeleteFilesForm() override;

    // The summary shown when the run has ended.
    QString SummaryText() const;
    // The same for the main window's status line, which still shows it once this window has
    // gone: "3 files moved.", with the failures and the files a Stop left.
    QString StatusLineText() const;
    bool Running() const;

    QLabel* StatusLabel = nullptr;
    QPlainTextEdit* ErrorMemo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* SaveLogButton = nullptr;
    QPushButton* ErrorCodesInfoButton = nullptr;
    QPushButton* StopButton = nullptr;

    // The system errors the messages may name, with what each means here.
    static QString ErrorCodesText();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void Poll();
    void Finish();
    void StopButtonClick();
    void SaveLogButtonClick();
    void ErrorCodesInfoButtonClick();

    TFileAction& m_action;
    TPerformAction m_kind;
    QTimer* m_timer = nullptr;
    bool m_started = false;
    bool m_ended = false;
    int m_shownMessages = 0;
};
