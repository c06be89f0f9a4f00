// The window's message boxes: caption, icon, buttons and answer of each kind, the owner
// chosen, and the place over the active window.
#include "ui/messageboxwindow.h"

#include "core/messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// What WhenTheBoxOpens copies out of a box while it is still on screen, so a test can compare the
// values after the blocking call has returned.
struct TSeenBox
{
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    // Taken from pos(), which counts the window frame, and the inner width and height, which do
    // not, so it lies slightly off the true centre of the frame.
    QPoint Centre;
    QWidget* Parent = nullptr;
};

// Looks at the box once it is open, then presses button.
void WhenTheBoxOpens(TSeenBox& seen, QMessageBox::StandardButton button)
{
    // The zero timer fires inside the event loop that the box itself runs, so this must be called
    // before the box is asked for. seen is held by reference and has to outlive the timer.
    QTimer::singleShot(0, [&seen, button] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                seen = {box->windowTitle(),
                        box->text(),
                        box->icon(),
                        box->standardButtons(),
                        box->pos() + QPoint(box->width() / 2, box->height() / 2),
                        box->parentWidget()};
                // Pressed only after everything is recorded, since the click ends the box. button
                // must be one the box has, or the lookup gives null.
                box->button(button)->click();
                return;
            }
    });
}

class MessageBoxWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallWindowMessageBoxes(); }
    void TearDown() override { RemoveWindowMessageBoxes(); }
};

TEST_F(MessageBoxWindowTest, EachKindHasItsCaptionIconAndButtons)
{
    TSeenBox seen;
    WhenTheBoxOpens(seen, QMessageBox::Ok);
    ErrorBox(QStringLiteral("Cannot open the cache.\r\nIt is locked."));
    EXPECT_EQ(seen.Caption, QStringLiteral("Error"));
    EXPECT_EQ(seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(seen.Buttons, QMessageBox::Ok);
    // The text went in with "\r\n" and has to come out with a plain "\n".
    EXPECT_EQ(seen.Text, QStringLiteral("Cannot open the cache.\nIt is locked."));

    WhenTheBoxOpens(seen, QMessageBox::Ok);
    WarningBox(QStringLiteral("Nothing to scan."));
    EXPECT_EQ(seen.Caption, QStringLiteral("Warning"));
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);

    WhenTheBoxOpens(seen, QMessageBox::Yes);
    EXPECT_TRUE(ConfirmBox(QStringLiteral("Stop?")));
    EXPECT_EQ(seen.Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
    EXPECT_EQ(seen.Buttons, QMessageBox::Yes | QMessageBox::No);

    WhenTheBoxOpens(seen, QMessageBox::No);
    EXPECT_FALSE(ConfirmBox(QStringLiteral("Stop?")));
}

TEST_F(MessageBoxWindowTest, ABoxAskedForOnAnotherThreadIsShownHere)
{
    TSeenBox seen;
    bool answer = false;
    std::thread worker([&answer] { answer = ConfirmBox(QStringLiteral("From the scan")); });
    // The box is shown by this thread's event loop; the worker waits for it.
    QTimer::singleShot(20, [&seen] { WhenTheBoxOpens(seen, QMessageBox::Yes); });
    // The caption doubles as the signal that the box was seen: it stays empty until the record is
    // filled, just before Yes is pressed.
    while (seen.Caption.isEmpty())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Read after join, so the worker's write to answer is complete.
    EXPECT_TRUE(answer);
    EXPECT_EQ(seen.Text, QStringLiteral("From the scan"));
}

TEST_F(MessageBoxWindowTest, TheOwnerIsTheGivenWidgetOrTheMainForm)
{
    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("MainForm"));
    QWidget other;
    EXPECT_EQ(DialogOwner(&other), &other);
    // Another active window could be chosen ahead of the main form, so the fallback is checked
    // only when none is active.
    if (QApplication::activeWindow() == nullptr) {
        EXPECT_EQ(DialogOwner(nullptr), &mainForm);
    }
    QObject notAWidget;
    EXPECT_NE(DialogOwner(&notAWidget), &notAWidget);
}

TEST_F(MessageBoxWindowTest, TheBoxIsCentredOverTheActiveWindow)
{
    QWidget form;
    form.setGeometry(300, 200, 900, 700);
    form.show();
    QApplication::setActiveWindow(&form);
    TSeenBox seen;
    WhenTheBoxOpens(seen, QMessageBox::Ok);
    ErrorBox(QStringLiteral("Centred"));
    // The form does not carry the name MainForm, so it can only have been chosen for being active.
    EXPECT_EQ(seen.Parent, &form);
    // The slack is the sum of both distances: 10 across and 25 down makes 35 and passes, 20 and 25
    // makes 45 and fails.
    EXPECT_LE((seen.Centre - form.frameGeometry().center()).manhattanLength(), 40);
}

} // namespace
