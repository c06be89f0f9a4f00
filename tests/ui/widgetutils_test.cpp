// Control helpers: the deep enable and double-buffer switches, and the folder
// dialog's place on the screen.
#include "ui/folderbrowser.h"
#include "ui/widgetutils.h"

#include "tests/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks helpers that act on a whole tree of widgets, the arithmetic that places the folder
// dialog, and the folder dialog itself. The tree tests nest one widget in another to show that the
// helpers go deeper than the direct children. The dialog test queues its answer before the call,
// because that call returns only when the dialog has closed.
TEST(WidgetUtils, SetEnabledDeepReachesEveryWidgetInside)
{
    QWidget panel;
    auto* inner = new QWidget(&panel);
    auto* button = new QPushButton(inner);
    auto* edit = new QLineEdit(&panel);
    edit->setEnabled(false);
    SetEnabledDeep(panel, true);
    EXPECT_TRUE(edit->isEnabled());
    SetEnabledDeep(panel, false);
    for (QWidget* widget : {static_cast<QWidget*>(&panel), inner, static_cast<QWidget*>(button)})
        EXPECT_TRUE(widget->testAttribute(Qt::WA_Disabled));
    // Each is disabled by its own flag, so enabling the panel alone leaves them disabled.
    panel.setEnabled(true);
    EXPECT_FALSE(button->isEnabled());
}

TEST(WidgetUtils, SetDoubleBufferedDeepClearsPaintingOnScreen)
{
    QWidget panel;
    auto* inner = new QWidget(&panel);
    panel.setAttribute(Qt::WA_PaintOnScreen);
    inner->setAttribute(Qt::WA_PaintOnScreen);
    SetDoubleBufferedDeep(panel);
    EXPECT_FALSE(panel.testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_FALSE(inner->testAttribute(Qt::WA_PaintOnScreen));
}

struct TBrowsePlaceCase
{
    const char* Name;
    QRect MainForm;
    QPoint Wanted; // a 400 x 300 dialog on a 1920 x 1080 screen
};

// The dialog is centred and then held on the screen. "Centred" gives 100 + (800 - 400) / 2 = 300
// and 100 + (600 - 300) / 2 = 250. "OffTheRightAndBottom" gives 1800 and 1000, which are pulled
// back to 1920 - 400 = 1520 and 1080 - 300 = 780.
const TBrowsePlaceCase BrowsePlaceCases[] = {
    {"Centred", QRect(100, 100, 800, 600), QPoint(300, 250)},
    {"OffTheLeftAndTop", QRect(-500, -400, 200, 100), QPoint(0, 0)},
    {"OffTheRightAndBottom", QRect(1800, 1000, 400, 300), QPoint(1520, 780)},
    // Integer division truncates toward zero: (-1 - 400) / 2 = -200, then -200 + 50 -> 0.
    {"DialogWiderThanTheForm", QRect(50, 50, 1, 1), QPoint(0, 0)},
};

class BrowsePlaceTest : public ::testing::TestWithParam<TBrowsePlaceCase>
{};

TEST_P(BrowsePlaceTest, CentredOverTheMainFormAndKeptOnTheScreen)
{
    EXPECT_EQ(BrowseDialogPosition(QSize(400, 300), GetParam().MainForm, QRect(0, 0, 1920, 1080)),
              GetParam().Wanted);
}

INSTANTIATE_TEST_SUITE_P(Places, BrowsePlaceTest, ::testing::ValuesIn(BrowsePlaceCases), CaseName);

TEST(FolderBrowser, ReturnsTheChosenFolderWithATrailingSlashOrEmptyOnCancel)
{
    const QString folder = TestHomeDir() + QStringLiteral("pick/inner");
    ASSERT_TRUE(QDir().mkpath(folder));
    auto answer = [](bool accept) {
        // The timer fires in the dialog's own event loop, so it must be set before BrowseForFolder
        // is called. The flag is copied because the outer call has returned by then.
        QTimer::singleShot(0, [accept] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                    // QFileDialog makes accept() protected, while it is public in QDialog; the
                    // cast reaches the same virtual method.
                    if (accept)
                        static_cast<QDialog*>(dialog)->accept();
                    else
                        dialog->reject();
                    return;
                }
        });
    };
    answer(true);
    EXPECT_EQ(BrowseForFolder(QStringLiteral("Pick"), 0, folder), folder + QLatin1Char('/'));
    answer(false);
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Pick"), 0, folder).isEmpty());
}

} // namespace
