// The summary shown when a scan has finished.
#include "ui/resultform.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the fixed parts only; the memo stays empty until SetLines is called.
TResultForm::TResultForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResultForm"));
    setWindowTitle(QStringLiteral("Scan Finished"));
    // Without title-bar buttons; Esc or OK closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setMinimumSize(400, 100);
    resize(566, 238);
    auto* layout = new QVBoxLayout(this);
    ResultMemo = new QPlainTextEdit(this);
    ResultMemo->setObjectName(QStringLiteral("ResultMemo"));
    ResultMemo->setReadOnly(true);
    ResultMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo takes the extra height when the dialog grows, and the button row keeps its own.
    layout->addWidget(ResultMemo, 1);
    auto* buttons = new QHBoxLayout;
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // Equal stretches on both sides of the button keep it centred.
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TResultForm::SetLines(const QStringList& lines)
{
    // Replaces whatever was shown before. As plain text, characters such as "<" in a line appear
    // as they are, and an empty list leaves the memo blank.
    ResultMemo->setPlainText(lines.join(QLatin1Char('\n')));
}
