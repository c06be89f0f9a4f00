// Form helpers: resource pictures, the open-file dialog (driven while it is open), filters,
// dialog placement and silent check boxes.
#include "ui/formhelpers.h"

#include "tests/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Exercises the helpers on real widgets and compares exact results. Pure functions, such as the
// filter conversion and the dialog position, are checked by value. The file dialog blocks its
// caller, so those tests first queue an action with WhenTheDialogOpens and then call
// OpenFileDialog, whose event loop runs the action that accepts or rejects it.
TEST(FormHelpers, LoadsAPngFromTheResources)
{
    QLabel label;
    ASSERT_TRUE(LoadPngResource(QStringLiteral("TESTLOGO"), label));
    EXPECT_EQ(label.pixmap().size(), QSize(40, 30));

    QLabel untouched;
    EXPECT_FALSE(LoadPngResource(QStringLiteral("MISSING"), untouched));
    EXPECT_FALSE(LoadPngResource(QStringLiteral("NOTAPNG"), untouched));
    EXPECT_TRUE(untouched.pixmap().isNull());
}

// One filter in the description|pattern form and the Qt name filters expected from it. An empty
// filter gives the catch-all entry, semicolons between patterns become spaces, *.* becomes *, and
// a last description without a pattern is dropped.
struct TFilterCase
{
    const char* Name;
    const char* Filter;
    QStringList Wanted;
};

const TFilterCase FilterCases[] = {
    {"Default", "", {"All files (*)"}},
    {"DescriptionNamingItsPattern", "Lightroom catalogs (*.lrcat)|*.lrcat", {"Lightroom catalogs (*.lrcat)"}},
    {"SeveralPatterns", "Images|*.jpg;*.png", {"Images (*.jpg *.png)"}},
    {"TwoEntries", "Catalogs|*.lrcat|All files|*.*", {"Catalogs (*.lrcat)", "All files (*)"}},
    {"DanglingText", "Catalogs|*.lrcat|Broken", {"Catalogs (*.lrcat)"}},
};

class FilterTest : public ::testing::TestWithParam<TFilterCase>
{};

TEST_P(FilterTest, BecomesQtNameFilters)
{
    EXPECT_EQ(NameFiltersOf(QString::fromUtf8(GetParam().Filter)), GetParam().Wanted);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterTest, ::testing::ValuesIn(FilterCases), CaseName);

TEST(FormHelpers, DialogsCentreOnTheirTargetOrAtAThirdOfTheMonitor)
{
    // With an owner the free space is halved both ways: x = 100 + (800 - 400) / 2 = 300, y = 100 +
    // (600 - 300) / 2 = 250. Without one, a third of the height stays above: y = (1080 - 300) / 3
    // = 260. On the second monitor its left edge is added: 1920 + (1280 - 400) / 2 = 2360.
    const QRect owner(100, 100, 800, 600);
    EXPECT_EQ(CenteredDialogPosition(QSize(400, 300), &owner, QRect(0, 0, 1920, 1080)), QPoint(300, 250));
    EXPECT_EQ(CenteredDialogPosition(QSize(400, 300), nullptr, QRect(0, 0, 1920, 1080)), QPoint(760, 260));
    EXPECT_EQ(CenteredDialogPosition(QSize(400, 300), nullptr, QRect(1920, 0, 1280, 1024)),
              QPoint(2360, 241));
}

// Runs act on the file dialog once it is open.
void WhenTheDialogOpens(std::function<void(QFileDialog&)> act)
{
    // The zero timer fires once an event loop runs, which here is the dialog's own, so this has to
    // be called before OpenFileDialog.
    QTimer::singleShot(0, [act] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                act(*dialog);
                return;
            }
    });
}

class OpenFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestHomeDir() + QStringLiteral("catalogs/");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : {"a.lrcat", "b.lrcat"}) {
            QFile file(folder + QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString folder;
};

TEST_F(OpenFileDialogTest, ThePresetFileIsProposedAndReturned)
{
    QWidget owner;
    owner.setGeometry(200, 200, 900, 700);
    owner.show();
    QPoint placed;
    WhenTheDialogOpens([&placed](QFileDialog& dialog) {
        placed = dialog.pos() + QPoint(dialog.width() / 2, dialog.height() / 2);
        // accept is protected in QFileDialog but public in QDialog; the cast makes the call
        // possible, and being virtual it still runs the file dialog's version.
        static_cast<QDialog&>(dialog).accept();
    });
    // The preset lies in another folder; its file name is kept and the folder argument replaces
    // its path.
    QString name = QStringLiteral("/elsewhere/b.lrcat");
    ASSERT_TRUE(
        OpenFileDialog(name, &owner, QStringLiteral("Catalogs|*.lrcat"), QStringLiteral("Pick"), folder));
    EXPECT_EQ(name, folder + QStringLiteral("b.lrcat"));
    // Centred on its owner, give or take the frame.
    EXPECT_LE((placed - owner.frameGeometry().center()).manhattanLength(), 40);
}

TEST_F(OpenFileDialogTest, SeveralFilesComeBackInTheList)
{
    WhenTheDialogOpens([this](QFileDialog& dialog) {
        dialog.selectFile(QStringLiteral("\"a.lrcat\" \"b.lrcat\""));
        static_cast<QDialog&>(dialog).accept();
    });
    QString name;
    QStringList chosen;
    ASSERT_TRUE(OpenFileDialog(name, nullptr, QString(), QStringLiteral("Pick"), folder, &chosen));
    // The order in which the dialog returns the files is not relied on, hence the sort, and name
    // may be either of them.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({folder + QStringLiteral("a.lrcat"), folder + QStringLiteral("b.lrcat")}));
    EXPECT_TRUE(chosen.contains(name));
}

TEST_F(OpenFileDialogTest, CancelEmptiesTheFileName)
{
    WhenTheDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
    // A preset name is given so that the test can see it emptied on cancel.
    QString name = folder + QStringLiteral("a.lrcat");
    EXPECT_FALSE(OpenFileDialog(name, nullptr, QString(), QStringLiteral("Pick"), folder));
    EXPECT_TRUE(name.isEmpty());
}

TEST(FormHelpers, SetCheckedSilentlyFiresNoHandlerAndLeavesThemConnected)
{
    QCheckBox box;
    int heard = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&heard] { ++heard; });
    QObject::connect(&box, &QCheckBox::clicked, [&heard] { ++heard; });
    SetCheckedSilently(box, true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(heard, 0);
    // A real click must still reach both handlers, toggled and clicked, which makes two calls.
    box.click();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(heard, 2);
}

} // namespace
