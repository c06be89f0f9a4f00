// The about box: its text, the page link and the ways it closes.
#include "core/apptexts.h"
#include "core/webpages.h"
#include "tests/ui/dialogtest.h"
#include "ui/aboutform.h"
#include "ui/helppages.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

TEST(AboutFormTest, ShowsTitleVersionAndPageLink)
{
    TAboutForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "About");
    EXPECT_EQ(form.size(), QSize(422, 235));
    const QStringList lines = form.InfoMemo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], AppTitle);
    EXPECT_TRUE(lines[0].startsWith(ProductTitle + " " + AppVersion));
    EXPECT_EQ(lines[0].endsWith(" (64-bit)"), sizeof(void*) == 8);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(form.WebPageLink->text().contains(AboutWebPageAddress()));
    EXPECT_EQ(form.Image1->size(), QSize(128, 128));

    // The link with no browser to hand the page to (the offscreen platform has none) says so.
    TBoxRecorder boxes;
    emit form.WebPageLink->linkActivated(AboutWebPageAddress());
    EXPECT_EQ(boxes.Texts(), QStringList{WebPageFailureText(AboutWebPageAddress())});
    // It says what is missing and gives the address to open by hand.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("No program to open web pages was found."))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].endsWith(AboutWebPageAddress())) << boxes.Texts()[0].toStdString();
}

TEST(AboutFormTest, CloseButtonAndEscClose)
{
    // Each way of closing gets a fresh form, because the first one hides its window.
    for (bool byEsc : {false, true}) {
        TAboutForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (byEsc)
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            QTest::mouseClick(form.findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible()) << byEsc;
    }
}

} // namespace
