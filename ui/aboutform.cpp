// The about box.
#include "ui/aboutform.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "core/webpages.h"
#include "ui/appicons.h"
#include "ui/formhelpers.h"
#include "ui/helppages.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    // CustomizeWindowHint drops the default title bar buttons, leaving only the title; the dialog
    // is closed with its button or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(422, 235);

    auto* box = new QGroupBox(this);
    Image1 = new QLabel(box);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(128, 128);
    Image1->setScaledContents(true);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    // Without the logo resource the program icon is drawn at the same 128 pixels.
    if (!LoadPngResource(QStringLiteral("LOGO128"), *Image1))
        Image1->setPixmap(ProgramIcon().pixmap(128, 128));

    InfoMemo = new QTextBrowser(box);
    InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
    InfoMemo->setFrameShape(QFrame::NoFrame);
    InfoMemo->setFixedSize(249, 105);
    InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    InfoMemo->setAlignment(Qt::AlignCenter);
    InfoMemo->viewport()->setAutoFillBackground(false);
    InfoMemo->setStyleSheet(QStringLiteral("background: transparent"));

    WebPageLink = new QLabel(box);
    WebPageLink->setObjectName(QStringLiteral("WebPageLink"));
    // The address is escaped because it goes into HTML twice, as the target and as the visible
    // text.
    WebPageLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(AboutWebPageAddress().toHtmlEscaped()));
    WebPageLink->setTextFormat(Qt::RichText);
    WebPageLink->setAlignment(Qt::AlignCenter);
    // With true, QLabel would open the link itself and not emit linkActivated, and the handler
    // below could not report a failure.
    WebPageLink->setOpenExternalLinks(false);
    connect(WebPageLink, &QLabel::linkActivated, this, [this] {
        if (!OpenAboutWebPage())
            ErrorBox(WebPageFailureText(AboutWebPageAddress()), this);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignVCenter);
    top->addWidget(InfoMemo, 0, Qt::AlignVCenter);
    auto* rule = new QFrame(box);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    CloseButton = new QPushButton(QStringLiteral("Close"), box);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    auto* inner = new QVBoxLayout(box);
    inner->addLayout(top);
    inner->addWidget(WebPageLink);
    inner->addWidget(rule);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(box);
}

QStringList TAboutForm::InfoLines()
{
    return {AppTitle, QStringLiteral("For Linux"), QString(), QStringLiteral("Copyright \u00A9 Quorvane."),
            QStringLiteral("All rights reserved.")};
}

void TAboutForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at each show; setPlainText replaces the whole text, so showing the dialog again doesn't
// double it.
void TAboutForm::FormShow()
{
    InfoMemo->setPlainText(InfoLines().join(QLatin1Char('\n')));
    // Alignment belongs to each paragraph, and every line of the new text is one. The whole
    // document is therefore selected and centred after the text is set; the setAlignment call in
    // the constructor reached only the paragraph current at that time. Merging changes the
    // alignment alone and keeps the other paragraph properties.
    QTextCursor cursor(InfoMemo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    cursor.mergeBlockFormat(centred);
}
