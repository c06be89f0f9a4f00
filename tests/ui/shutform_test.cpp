// The countdown before the after-scan action: its text, the count down to 0, Cancel, and an
// action that is not possible here keeping the window open at 0.
#include "ui/shutform.h"

#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/dialogtest.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ShutFormTest : public TDialogTest
{};

TEST_F(ShutFormTest, TextNamesTheActionAndTheSecondsLeft)
{
    Settings->AfterScan = asSaveAndClose;
    TShutForm form(asSaveAndClose);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(form.Count, 30);
    EXPECT_EQ(
        form.ShutLabel->text(),
        QStringLiteral("You have set the 'After scan' option to \n'Save project and close application'\n\n"
                       "Program will close after 30 sec...\n\nPress Cancel button to abort."));
    EXPECT_TRUE(form.ShutTimer->isActive());
    form.ShutTimerTimer();
    EXPECT_EQ(form.Count, 29);
    EXPECT_TRUE(form.ShutLabel->text().contains(QStringLiteral("after 29 sec...")));
    EXPECT_EQ(TShutForm::ActionText(asSaveAndShutDown), QStringLiteral("Save project and Shutdown Computer"));
}

TEST_F(ShutFormTest, RunningOutClosesWithOk)
{
    Settings->AfterScan = asSaveAndClose;
    TShutForm form(asSaveAndClose);
    form.show();
    for (int i = 0; i < 30; ++i)
        form.ShutTimerTimer();
    EXPECT_EQ(form.Count, 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.ShutTimer->isActive());
}

TEST_F(ShutFormTest, CancelStopsTheCountdown)
{
    TShutForm form(asSaveAndClose);
    form.show();
    form.CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.ShutTimer->isActive());
}

TEST_F(ShutFormTest, AnImpossibleActionWaitsAtZero)
{
    // Hibernation is never offered to a test process without a power manager that allows it.
    Settings->AfterScan = asSaveAndHibernate;
    if (Settings->CheckAfterScanAction(true))
        GTEST_SKIP() << "this machine would really hibernate";
    TShutForm form(asSaveAndHibernate);
    form.show();
    for (int i = 0; i < 30; ++i)
        form.ShutTimerTimer();
    EXPECT_EQ(form.Count, 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ShutTimer->isActive());
}

} // namespace
