// The summary shown when a scan has finished.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// UI thread only; created for one showing.
class TResultForm : public QDialog
{
    Q_OBJECT
public:
    explicit TResultForm(QWidget* parent = nullptr);
    void SetLines(const QStringList& lines);

    QPlainTextEdit* ResultMemo = nullptr;
    QPushButton* OKButton = nullptr;
};
