// What every dialog shares: its name and caption, a size the user cannot change, its place
// centred on the main window, Esc closing like Cancel, F1 opening its help topic.
#include "ui/fixeddialog.h"

#include "core/pyxfinder.h"
#include "tests/ui/dialogtest.h"
#include "ui/comparefoldersform.h"
#include "ui/excludeform.h"
#include "ui/filterform.h"
#include "ui/helppages.h"
#include "ui/optionsform.h"
#include "ui/quickcheckform.h"
#include "ui/searchform.h"
#include "ui/selectcatalogform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLayout>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Takes the pages the dialogs ask the desktop to open, so that no browser starts.
class TOpenedPages : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices calls the handler by its slot name, so "Open" has to match a public slot
    // below. That lookup needs Q_OBJECT and the .moc include at the end.
    TOpenedPages() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Qt keeps a pointer to the handler object, so it must be unregistered before the object goes.
    ~TOpenedPages() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> Pages;

public slots:
    void Open(const QUrl& url) { Pages.append(url); }
};

struct TDialogCase
{
    // Serves as the gtest case name and as the expected objectName, so it may hold only characters
    // that gtest allows in names.
    const char* Name;
    // Returns a new dialog that the caller must delete.
    std::function<TFixedDialog*(QWidget* owner)> Make;
    const char* Caption;
    int HelpContext;
};

// gtest finds this function by argument lookup and prints the case name on a failure instead of
// the raw bytes of the struct.
void PrintTo(const TDialogCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TDialogCase DialogCases[] = {
    {"OptionsForm", [](QWidget* o) { return new TOptionsForm(o); }, "Options", 1011},
    {"ExcludeForm", [](QWidget* o) { return new TExcludeForm(o); }, "Exclude Files From Auto Check", 1102},
    {"FilterForm", [](QWidget* o) { return new TFilterForm(o); }, "Filter Files And Folders", 1102},
    {"QuickCheckForm", [](QWidget* o) { return new TQuickCheckForm(o); }, "Quick Check/Uncheck", 1103},
    {"SearchForm", [](QWidget* o) { return new TSearchForm(o); }, "Search For Images", 1301},
    {"CompareFoldersForm", [](QWidget* o) { return new TCompareFoldersForm(o); }, "Compare Folders",
     MainHelpContext},
    {"SelectCatalogForm", [](QWidget* o) { return new TSelectCatalogForm(o); }, "Scan Lightroom Catalog",
     MainHelpContext},
};

class DialogFrameTest : public TDialogTest, public ::testing::WithParamInterface<TDialogCase>
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last; the finder lives between the two.
        TDialogTest::SetUp();
        Finder = std::make_unique<TPyxFinder>();
        mainForm.setObjectName(QStringLiteral("MainForm"));
        // A fixed place and size give the centring check a known window to measure against.
        mainForm.setGeometry(200, 150, 1000, 760);
        mainForm.show();
    }
    void TearDown() override
    {
        Finder.reset();
        TDialogTest::TearDown();
    }

    QMainWindow mainForm;
};

TEST_P(DialogFrameTest, HasTheSharedFrame)
{
    // The dialog has mainForm as its parent but is deleted here first, which takes it off the
    // parent's child list, so it is not deleted twice.
    std::unique_ptr<TFixedDialog> dialog(GetParam().Make(&mainForm));
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    EXPECT_EQ(dialog->objectName(), QString::fromLatin1(GetParam().Name));
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(GetParam().Caption));
    EXPECT_EQ(dialog->HelpContext(), GetParam().HelpContext);
    ASSERT_NE(dialog->layout(), nullptr);
    // With SetFixedSize the layout pins the minimum and maximum size to its size hint, which is
    // why the two are equal in the next check.
    EXPECT_EQ(dialog->layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The dialog is measured without its frame and the main window with it, and centres are
    // rounded to whole pixels, so a small offset is allowed: (2, -2) adds up to 4 and passes, (3,
    // 2) adds up to 5 and fails.
    const QPoint offset = dialog->geometry().center() - mainForm.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << ", " << offset.y();

    // Must exist before F1 is pressed, or the page would go to the real desktop.
    TOpenedPages opened;
    QSignalSpy help(dialog.get(), &TFixedDialog::HelpRequested);
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    // F1 has two effects to check: the signal carrying the help context, and the page opened for
    // that same context.
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toInt(), GetParam().HelpContext);
    ASSERT_EQ(opened.Pages.size(), 1);
    EXPECT_EQ(opened.Pages[0], HelpPageUrl(GetParam().HelpContext));
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();
    // Without a desktop that opens pages (the offscreen platform has none), F1 says so.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QTest::keyClick(dialog.get(), Qt::Key_F1);
    EXPECT_EQ(boxes.Texts(), QStringList{HelpPagesFailureText(HelpPageUrl(GetParam().HelpContext))});
    // The box names the page, so that it can be opened by hand.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("No program to open web pages was found.")))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].endsWith(HelpPageUrl(GetParam().HelpContext).toLocalFile()))
        << boxes.Texts()[0].toStdString();
    // Emptied so that the last check sees only boxes that Esc brings up.
    boxes.Boxes.clear();

    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Rejected is the result that Cancel gives as well, so callers need not tell the two apart.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();
}

// The case name becomes the end of the test name, so one dialog can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFrameTest, ::testing::ValuesIn(DialogCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

#include "fixeddialog_test.moc"
