// The main window's notices with a "don't show again" box, on real scans: the warning after a
// scan of a real Lightroom catalog, the sort notice with its flag that a new scan resets, and
// the status bar while a sort keeps the groups together.
#include "tests/ui/closeform.h"
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/registryhelpers.h"
#include "core/settings.h"
#include "tests/ui/mainformfixture.h"
#include "tests/ui/uitestutils.h"
#include "ui/controls/messageform.h"
#include "ui/controls/progressbar.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/selectcatalogform.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>

namespace {

// Builds small SQLite catalogs, scans them or plain folders through the main window, and checks
// which notices come up and what the status bar shows. A catalog is made from the pictures that
// already lie in a folder, so these have to be saved first. A timer handler in the fixture answers
// notices while the window is blocked in them and adds each to a list that the tests count. That
// handler has to be armed before the scan or sort that may raise a notice.
bool Execute(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A catalog whose one root folder holds every picture of folder.
QString MakeCatalog(const QString& folder, const QString& catalog)
{
    // The checks here are EXPECT, as gtest's ASSERT macros return without a value and this
    // function returns a string. The catalog file must be new: CREATE TABLE fails on a table that
    // already exists.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(catalog.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_TRUE(Execute(
        db,
        QStringLiteral("CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, absolutePath TEXT);"
                       "CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, rootFolder INTEGER, "
                       "pathFromRoot TEXT);"
                       "CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, folder INTEGER, "
                       "baseName TEXT, extension TEXT);"
                       "CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, rootFile INTEGER, "
                       "touchCount INTEGER);"
                       "INSERT INTO AgLibraryRootFolder VALUES (1, '%1');"
                       "INSERT INTO AgLibraryFolder VALUES (2, 1, '');")
            .arg(folder)));
    // Ids start at 10 for files, and an image row takes its file's id plus 1000. The first
    // picture, say "a copy.png", gives file (10, 2, 'a copy', 'png') and image (1010, 10, 1). The
    // 2 is the folder row, which points to root 1.
    int id = 10;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files)) {
        // arg() fills the lowest marker left, at each place it stands: the first call sets both
        // %1, the two-string call %2 and %3, the last %4. The order of the calls therefore
        // matters. completeBaseName() cuts at the last dot, so "x.y.png" splits into "x.y" and
        // "png".
        EXPECT_TRUE(Execute(db, QStringLiteral("INSERT INTO AgLibraryFile VALUES (%1, 2, '%2', '%3');"
                                               "INSERT INTO Adobe_images VALUES (%4, %1, 1);")
                                    .arg(id)
                                    .arg(file.completeBaseName(), file.suffix())
                                    .arg(id + 1000)));
        ++id;
    }
    sqlite3_close(db);
    return catalog;
}

// What a shown notice said, and how it was answered.
struct TNotice
{
    QString Title;
    QString Text;
    // Empty when the notice has no box to tick.
    QString BoxCaption;
};

// Gives each test its own notice list and the timer that answers. The list is never cleared, so
// the sizes tested are running totals over a test's scans and sorts.
class MainFormNoticesTest : public TMainFormFixture
{
protected:
    // Answers the next notice: records it, ticks its box or not, presses OK.
    void AnswerNotices(bool tick)
    {
        m_tick = tick;
        // The timer is a member because the notice comes up after this method has returned. Other
        // modals, such as the catalog dialog, get false and are left to their own handler.
        WhenModal(m_noticeTimer, [this](QWidget* modal) {
            auto* notice = qobject_cast<TMessageForm*>(modal);
            if (!notice || !notice->isVisible())
                return false;
            // Texts and tick are dealt with before the click, since OK ends the dialog.
            notices.push_back({notice->windowTitle(), notice->MessageLabel->text(),
                               notice->DontShowCheckBox ? notice->DontShowCheckBox->text() : QString()});
            if (notice->DontShowCheckBox)
                notice->DontShowCheckBox->setChecked(m_tick);
            notice->findChild<QPushButton*>(QStringLiteral("OK"))->click();
            return true;
        });
    }

    // Scans the catalog through the Lightroom dialog, the way the tool button does.
    void ScanCatalog(const QString& catalog)
    {
        auto* combo = form->findChild<QComboBox*>("DBComboBox");
        // The text must match the entry exactly: findText() gives -1 for an unknown one, which
        // would leave the combo box with no choice.
        combo->setCurrentIndex(combo->findText("< No Cache >"));
        // Local, but it lives until the scan is over, so it can still serve a dialog that opens
        // late.
        QTimer dialogTimer;
        WhenModal(dialogTimer, [&catalog](QWidget* modal) {
            auto* dialog = qobject_cast<TSelectCatalogForm*>(modal);
            if (!dialog || !dialog->isVisible())
                return false;
            dialog->findChild<QLineEdit*>(QStringLiteral("CatalogFileName"))->setText(catalog);
            dialog->findChild<QPushButton*>(QStringLiteral("ScanButton"))->click();
            return true;
        });
        form->ScanLightroomAction->trigger();
        ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
        QApplication::processEvents();
    }

    // Sorts as a click on the header would: a column already sorted ascending turns descending,
    // any other starts ascending. Two calls for dgcFileName in a row thus sort up, then down.
    void SortByUser(int column)
    {
        QHeaderView* header = form->DupGrid->horizontalHeader();
        const Qt::SortOrder order =
            header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        // Qt signals only a changed indicator; the flip above makes sure that a repeated column is
        // a change too.
        header->setSortIndicator(column, order);
        QApplication::processEvents();
    }

    std::vector<TNotice> notices;
    QTimer m_noticeTimer;
    bool m_tick = false;
};

// Compared in full with the notice's label, so a new wording in the window has to be made here as
// well.
const char* const LightroomText =
    "After completing your move/delete operations, perform the following actions in order to refresh the "
    "missing entries:\n\n- Start Adobe Lightroom\n- Select all catalog folders\n- Select \"Synchronize "
    "Folder...\" from the popup menu";

TEST_F(MainFormNoticesTest, ALightroomScanWarnsUntilTheBoxIsTicked)
{
    const QString folder = TestHomeDir() + QStringLiteral("catalogued/");
    // Only the pictures: the catalog lies elsewhere.
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(folder, 2, 300));
    ASSERT_TRUE(notices.empty()) << "a folder scan warned";
    const QString catalog = MakeCatalog(folder, TestHomeDir() + QStringLiteral("photos.lrcat"));

    AnswerNotices(false);
    ASSERT_NO_FATAL_FAILURE(ScanCatalog(catalog));
    // Rows are needed first: a scan without results raises no warning, as the next test shows.
    ASSERT_GT(form->DupGrid->Model()->rowCount(), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Title, QStringLiteral("Warning"));
    EXPECT_EQ(notices[0].Text, QString::fromLatin1(LightroomText));
    EXPECT_EQ(notices[0].BoxCaption, QStringLiteral("&Don't show this message again."));
    EXPECT_TRUE(Settings->ShowLightroomWarning);

    // The first answer left the box unticked, so the warning comes once more. Ticked now, it stays
    // away on the third scan: the totals go 1, 2, 2.
    AnswerNotices(true);
    ASSERT_NO_FATAL_FAILURE(ScanCatalog(catalog));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(Settings->ShowLightroomWarning);

    ASSERT_NO_FATAL_FAILURE(ScanCatalog(catalog));
    EXPECT_EQ(notices.size(), 2u);
    // Kept in the settings store from the window's closing on.
    CloseWhenPreviewsIdle(*form);
    EXPECT_FALSE(TSettings().ShowLightroomWarning);
}

TEST_F(MainFormNoticesTest, ALightroomScanWithoutResultsDoesNotWarn)
{
    const QString folder = TestHomeDir() + QStringLiteral("distinct/");
    QDir().mkpath(folder);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ShapesImage(quint32(500 + i)).save(folder + QStringLiteral("p%1.png").arg(i)));
    // Armed though no notice is expected: one that did come would be recorded and fail the test
    // instead of blocking it.
    AnswerNotices(false);
    ASSERT_NO_FATAL_FAILURE(ScanCatalog(MakeCatalog(folder, TestHomeDir() + QStringLiteral("few.lrcat"))));
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(MainFormNoticesTest, TheSortNoticeIsHeldOffForTheRunUntilTheNextScan)
{
    const QString folder = TestHomeDir() + QStringLiteral("sorted/");
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(folder, 2, 400));
    // The scan's own sort never shows it.
    ASSERT_TRUE(notices.empty());
    ASSERT_GT(Finder->Groups.size(), 1u);

    AnswerNotices(false);
    SortByUser(dgcFileSize);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Title, QStringLiteral("Information"));
    EXPECT_TRUE(notices[0].Text.startsWith(QStringLiteral("Items are sorted without breaking the groups.")));
    EXPECT_EQ(notices[0].BoxCaption, QStringLiteral("&Don't show this message again."));

    // The unticked answer lets the next sort ask again. After the tick, a reversed sort and one by
    // another column stay silent, so the total holds at 2 until the sort after the new scan makes
    // it 3.
    AnswerNotices(true);
    SortByUser(dgcFileName);
    ASSERT_EQ(notices.size(), 2u);
    SortByUser(dgcFileName);
    SortByUser(dgcFolder);
    EXPECT_EQ(notices.size(), 2u);

    // A new scan asks again at the next sort; nothing was kept in the store.
    ASSERT_NO_FATAL_FAILURE(ScanFolder(folder));
    EXPECT_EQ(notices.size(), 2u);
    AnswerNotices(false);
    SortByUser(dgcFileSize);
    EXPECT_EQ(notices.size(), 3u);
    CloseWhenPreviewsIdle(*form);
    EXPECT_FALSE(ReadRegBool(QString(), QStringLiteral("HidePreserveGroupsWarning"), false));
    EXPECT_FALSE(ReadRegBool(RegistryPath, QStringLiteral("HidePreserveGroupsWarning"), false));
}

TEST_F(MainFormNoticesTest, AGroupKeepingSortShowsPreparingResultsInTheStatusBar)
{
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(TestHomeDir() + QStringLiteral("busy/"), 2, 600));
    ASSERT_TRUE(Settings->PreserveGroupOrder);
    QString duringText;
    // Both start values differ from what is expected during the sort, so a signal that never comes
    // fails the test.
    TProgressBarStyle duringStyle = pbstNormal;
    // Connected after the window's own handler, so it sees what that handler set.
    QObject::connect(form->DupGrid, &TDupGrid::PreparingResults, form.get(), [&](bool busy) {
        if (busy) {
            duringText = form->StatusText->text();
            duringStyle = form->ProgressBar->Style();
        }
    });
    // Moved off zero so that the 0 checked at the end shows a real reset.
    form->ProgressBar->SetPosition(40);
    AnswerNotices(true);
    SortByUser(dgcFileSize);
    EXPECT_EQ(duringText, QStringLiteral("Preparing results..."));
    EXPECT_EQ(duringStyle, pbstMarquee);
    EXPECT_EQ(form->StatusText->text(), QString());
    EXPECT_EQ(form->ProgressBar->Style(), pbstNormal);
    EXPECT_EQ(form->ProgressBar->value(), 0);
}

} // namespace
