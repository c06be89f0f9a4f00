// The about box: the program's logo, title with version, the rights notice and the link to
// the product's page.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

// Made for one showing by the main window, UI thread only.
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    // The memo's lines: title with version, the platform line, an empty line and the rights
    // notice in two lines.
    static QStringList InfoLines();

    QLabel* Image1 = nullptr;
    QTextBrowser* InfoMemo = nullptr;
    QLabel* WebPageLink = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};
