// The main window's commands open the dialogs, and what the dialogs set up reaches the window:
// the filter button's state, the folder list of a compare-folders scan and the scan itself.
#include "ui/dialogcommands.h"

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/scan_testtree.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "ui/autocheckpanel.h"
#include "ui/comparefoldersform.h"
#include "ui/folderlistmodel.h"
#include "ui/mainform.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// These tests press the window's real commands. A modal dialog keeps its command from returning
// until it is closed, so whatever fills in and closes the dialog has to be queued beforehand;
// RunWithDialog does that.
class DialogCommandsTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        // The base must run first, since form is used on the next line.
        TMainFormFixture::SetUp();
        // The window's own questions are answered here, so that only the dialogs under test open.
        form->AskCacheName = [](QString& name) {
            name = QStringLiteral("dialogs");
            return true;
        };
    }
    void TearDown() override
    {
        // A test may end while a scan it started is still running, so the window is not torn down
        // before the scan has ended.
        WaitUntil([this] { return !form->ScanRunning(); });
        TMainFormFixture::TearDown();
    }

    // Runs command and, once the modal dialog of that name is open, act on it (act must close it).
    QString RunWithDialog(const std::function<void()>& command, const char* name,
                          const std::function<void(QDialog&)>& act)
    {
        QString seen;
        std::function<void()> look;
        look = [&] {
            // No modal widget yet means the dialog is still on its way, so the look is repeated 10
            // ms later.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(10, look);
                return;
            }
            // The name is read before act runs, because act closes the dialog.
            seen = dialog->objectName();
            // A dialog of another name is rejected so that command can return; the caller then
            // fails on the returned name instead of hanging.
            if (seen == QLatin1String(name))
                act(*dialog);
            else
                dialog->reject();
        };
        // Queued before command, because command does not come back while the dialog is open; the
        // timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, look);
        command();
        return seen;
    }
};

TEST_F(DialogCommandsTest, EachCommandOpensItsDialog)
{
    // Rejecting must leave no trace, which the checks at the end of the test confirm.
    const auto reject = [](QDialog& dialog) { dialog.reject(); };
    const std::pair<QAction*, const char*> commands[] = {
        {form->ActionOptions, "OptionsForm"},
        {form->SearchAction, "SearchForm"},
        {form->ScanLightroomAction, "SelectCatalogForm"},
        {form->ActionCompareFolders, "CompareFoldersForm"},
    };
    for (const auto& [action, name] : commands)
        EXPECT_EQ(RunWithDialog([action] { action->trigger(); }, name, reject), QString::fromLatin1(name));
    // This dialog is opened by a button of the auto-check panel rather than by an action, hence
    // outside the table.
    EXPECT_EQ(RunWithDialog([this] { form->AutoCheckPanel->AutoAdvanced->click(); }, "ExcludeForm", reject),
              QStringLiteral("ExcludeForm"));
    EXPECT_FALSE(form->ScanRunning());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();
}

TEST_F(DialogCommandsTest, TheFilterButtonFollowsTheFilterDialog)
{
    // Esc keeps the filter on.
    RunWithDialog([this] { form->FilterAction->trigger(); }, "FilterForm", [](QDialog& d) { d.reject(); });
    // The trigger has switched the filter on, and rejecting the dialog does not take that back.
    EXPECT_TRUE(Settings->Filter.Enabled);
    EXPECT_TRUE(form->FilterAction->isChecked());
    EXPECT_EQ(form->FilterAction->iconText(), QStringLiteral("Filter is ON"));
    // Switched off by the button, no dialog.
    form->FilterAction->trigger();
    // The filter was on, so this trigger goes straight to off. It runs without RunWithDialog, so
    // nothing here would close a dialog.
    EXPECT_FALSE(Settings->Filter.Enabled);
    EXPECT_EQ(form->FilterAction->iconText(), QStringLiteral("Filter is OFF"));
    // On again; "Cancel" switches it off.
    RunWithDialog([this] { form->FilterAction->trigger(); }, "FilterForm",
                  [](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click(); });
    // The button differs from Esc: clicking it undoes the switching on, and the action's check
    // mark and text follow.
    EXPECT_FALSE(Settings->Filter.Enabled);
    EXPECT_FALSE(form->FilterAction->isChecked());
    EXPECT_EQ(form->FilterAction->iconText(), QStringLiteral("Filter is OFF"));
}

TEST_F(DialogCommandsTest, CompareFoldersReplacesTheFolderListStartsTheScanAndKeepsTheDialog)
{
    TScanTree tree;
    tree.Image(QStringLiteral("src/rose.png"), {"rose:", "-resize", "200%"});
    tree.Image(QStringLiteral("dst/rose_copy.jpg"), {"rose:", "-resize", "150%", "-quality", "92"});
    // A folder that has nothing to do with the comparison is listed first, to show later that it
    // was replaced.
    Finder->Folders = {{tree.Path(QStringLiteral("elsewhere/")), 0}};
    // Folders was written directly, so the model has to be told to read it again.
    form->FoldersModel->Reload();

    TCompareFoldersForm* first = nullptr;
    RunWithDialog([this] { form->ActionCompareFolders->trigger(); }, "CompareFoldersForm",
                  [&](QDialog& d) {
                      first = qobject_cast<TCompareFoldersForm*>(&d);
                      // Stands in for the folder picker, so that the browse button gets its answer
                      // at once.
                      first->PickFolders = [&tree](const QString&) {
                          return QStringList{tree.Path(QStringLiteral("dst"))};
                      };
                      d.findChild<QLineEdit*>(QStringLiteral("SourceFolder"))
                          ->setText(tree.Path(QStringLiteral("src")));
                      // Browsing comes before OK, because OK closes the dialog and starts the scan
                      // with the folders entered so far.
                      d.findChild<QPushButton*>(QStringLiteral("BrowseTarget"))->click();
                      d.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
                  });
    // Still null if no dialog of the expected name came up.
    ASSERT_NE(first, nullptr);
    // Source and target make 2 rows; had the list been extended, "elsewhere/" would make it 3.
    EXPECT_EQ(form->FoldersModel->rowCount(), 2);
    // The scan goes on after the dialog has closed, so the groups are read only once it has
    // stopped.
    ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning(); }));
    // Both files are made from the same picture at different scale and format, so they form one
    // group of two.
    ASSERT_EQ(Finder->Groups.size(), 1u) << boxes.join(" / ").toStdString();
    EXPECT_EQ(Finder->Groups[0]->Count(), 2);

    // The same dialog comes back with what the user left in it.
    QString source;
    RunWithDialog([this] { form->ActionCompareFolders->trigger(); }, "CompareFoldersForm",
                  [&](QDialog& d) {
                      // The same address shows that the dialog was kept, not built anew, which is
                      // why the source folder is still filled in.
                      EXPECT_EQ(&d, first);
                      source = d.findChild<QLineEdit*>(QStringLiteral("SourceFolder"))->text();
                      d.reject();
                  });
    EXPECT_EQ(source, tree.Path(QStringLiteral("src")));
}

TEST_F(DialogCommandsTest, CompareFoldersSelectsTheRowOfATargetListedTwice)
{
    TScanTree tree;
    for (const char* folder : {"src", "dst", "other"})
        tree.Dir(QString::fromLatin1(folder));
    RunWithDialog([this] { form->ActionCompareFolders->trigger(); }, "CompareFoldersForm",
                  [&](QDialog& d) {
                      // The second names the first folder again by another path.
                      qobject_cast<TCompareFoldersForm*>(&d)->PickFolders = [&tree](const QString&) {
                          // "other/../dst" resolves to "dst", so three picks name two folders.
                          // With the source that gives 3 rows: src, dst, other.
                          return QStringList{tree.Path(QStringLiteral("dst")),
                                             tree.Path(QStringLiteral("other")),
                                             tree.Path(QStringLiteral("other/../dst"))};
                      };
                      d.findChild<QLineEdit*>(QStringLiteral("SourceFolder"))
                          ->setText(tree.Path(QStringLiteral("src")));
                      d.findChild<QPushButton*>(QStringLiteral("BrowseTarget"))->click();
                      d.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
                  });
    ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning(); }));
    ASSERT_EQ(form->FoldersModel->rowCount(), 3);
    // The list holds the paths with a closing slash, though they were picked without one.
    EXPECT_EQ(Finder->Folders[1].Path, tree.Path(QStringLiteral("dst/")));
    EXPECT_EQ(Finder->Folders[2].Path, tree.Path(QStringLiteral("other/")));
    const QModelIndexList selected = form->FoldersGrid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // Row 1 is dst: naming it again selects its existing row instead of adding a fourth.
    EXPECT_EQ(selected[0].row(), 1);
}

} // namespace
