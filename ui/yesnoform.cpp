// A question with a scrollable text and Yes and No.
#include "ui/yesnoform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TYesNoForm::TYesNoForm(const QString& text, QWidget* parent, const QString& dontAskText) : QDialog(parent)
{
    setObjectName(QStringLiteral("YesNoForm"));
    setWindowTitle(QStringLiteral("Confirm"));
    resize(566, 238);
    setMinimumSize(400, 100);
    // The form, as parent, owns the controls and deletes them with itself.
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Set as plain text, so characters that look like markup are shown as they are.
    Memo->setPlainText(text);
    YesButton = new QPushButton(QStringLiteral("Yes"), this);
    YesButton->setObjectName(QStringLiteral("YesButton"));
    NoButton = new QPushButton(QStringLiteral("No"), this);
    NoButton->setObjectName(QStringLiteral("NoButton"));
    // No is the safe answer to a question about removing files: Enter does not say Yes.
    NoButton->setDefault(true);
    // The two slots set the result that exec() returns in Ask; Escape also rejects and so counts
    // as No.
    connect(YesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(NoButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    // Without a caption DontAskAgain stays null, so it must be tested before use.
    if (!dontAskText.isEmpty()) {
        DontAskAgain = new QCheckBox(dontAskText, this);
        DontAskAgain->setObjectName(QStringLiteral("DontAskAgain"));
        buttons->addWidget(DontAskAgain);
    }
    // The stretch keeps the check box at the left and pushes Yes and No to the right.
    buttons->addStretch();
    buttons->addWidget(YesButton);
    buttons->addWidget(NoButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addLayout(buttons);
}

bool TYesNoForm::Ask(const QString& text, QWidget* parent, const QString& dontAskText, bool* dontAskAgain)
{
    TYesNoForm form(text, parent, dontAskText);
    const bool yes = form.exec() == QDialog::Accepted;
    // Without a check box the caller's value is left untouched. With one, a ticked box followed by
    // No writes false.
    if (dontAskAgain != nullptr && form.DontAskAgain != nullptr)
        *dontAskAgain = yes && form.DontAskAgain->isChecked();
    return yes;
}
