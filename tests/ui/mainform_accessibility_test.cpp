// The main window through its accessibility tree, as a screen reader or a test robot sees it:
// the names of its tables, and the Toggle action of a check cell, which must do what a click
// or Space does.
#include "ui/mainform.h"

#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "tests/ui/mainformfixture.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/folderlistmodel.h"
#include "ui/mainpreviews.h"
#include "ui/thumbnailmodel.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// Drives the main window through QAccessible instead of mouse and keyboard, then checks that the
// finder's records, the status caption and the thumbnails agree with what was done. The fixture
// switches accessibility on before the base fixture sets the window up. Tests get a cell with
// CheckCell, act on it with Toggle, and read the result back from the grid model or from Finder.
// The two tests of the results grid first scan a folder with copies, because they need at least
// four rows.
class MainFormAccessibilityTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        // As an assistive technology would: on before the window is made.
        QAccessible::setActive(true);
        TMainFormFixture::SetUp();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture is torn down while accessibility is still on.
        TMainFormFixture::TearDown();
        QAccessible::setActive(false);
    }

    // Gives null when the view has no accessible table, so a caller checks the result before using
    // it. Column 0 is the check column of the results grid and the first flag column of the folder
    // list.
    static QAccessibleInterface* CheckCell(QTableView* view, int row, int column = 0)
    {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
        if (!table || !table->tableInterface())
            return nullptr;
        return table->tableInterface()->cellAt(row, column);
    }

    // An ASSERT returns only from the function it stands in, and that function must return void.
    // After a failed one here the calling test is marked failed but still runs its next lines.
    static void Toggle(QAccessibleInterface* cell)
    {
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->actionInterface(), nullptr);
        // The action has to be advertised as well as work, since a client looks for it in this
        // list before it calls doAction.
        ASSERT_TRUE(
            cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }

    // Only the beginning of the panel's caption, so the tests compare it with startsWith.
    QString CheckedLine(std::int64_t count) const
    {
        return QStringLiteral("Check the files to be moved/deleted: %1 files checked").arg(count);
    }
    // Takes the count from the finder's own statistics, independent of what the grid or the
    // caption shows. GetStats fills four values and the other three are dropped.
    std::int64_t CheckedCount() const
    {
        std::int64_t checkedSize = 0, checkedCount = 0, totalSize = 0, totalCount = 0;
        Finder->GetStats(checkedSize, checkedCount, totalSize, totalCount);
        return checkedCount;
    }
};

TEST_F(MainFormAccessibilityTest, TablesAreNamedByTheCaptionsOfTheirPanels)
{
    struct TNamed
    {
        QTableView* View;
        const char* Name;
    };
    // The first is the results grid; the names of the other two must equal the tab captions
    // checked at the end of this test.
    const TNamed tables[] = {{form->DupGrid, "Duplicates"},
                             {form->FoldersGrid, "Folders to Scan"},
                             {form->InfoGrid, "Image Information"}};
    for (const TNamed& table : tables) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table.View);
        ASSERT_NE(iface, nullptr) << table.Name;
        EXPECT_EQ(iface->role(), QAccessible::Table) << table.Name;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(table.Name));
        EXPECT_NE(iface->tableInterface(), nullptr) << table.Name;
    }
    // The captions they carry are those the window shows.
    EXPECT_EQ(form->RightPageControl->tabText(0), QStringLiteral("Folders to Scan"));
    EXPECT_EQ(form->RightPageControl->tabText(1), QStringLiteral("Image Information"));
}

TEST_F(MainFormAccessibilityTest, ToggleOnAResultsCheckCellChecksTheRowAsSpaceDoes)
{
    // The macro ends the test if the helper fails fatally; without it the test would go on with no
    // results.
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(TestHomeDir() + QStringLiteral("toggled/"), 1, 700));
    TDupGridModel* model = form->DupGrid->Model();
    ASSERT_GE(model->rowCount(), 4);
    // Start from nothing checked: the scan's auto-check may have checked some rows.
    for (int row = 0; row < model->rowCount(); ++row)
        model->ImageAt(row)->CheckState = icsUnchecked;
    // The loop wrote to the records directly, past the model, so the model is told to bring its
    // check states up to date.
    model->RefreshCheckStates();

    // Row 1 is the row under test. This same interface is used again after the toggles, so its
    // state must be read live from the record, not fixed when the cell was made.
    QAccessibleInterface* cell = CheckCell(form->DupGrid, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_TRUE(cell->state().checkable);
    EXPECT_FALSE(cell->state().checked);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(form->DupGrid);
    // A client walks the tree by child index, so the index given for a cell must lead back to that
    // same cell.
    EXPECT_EQ(table->child(table->indexOfChild(cell)), cell);
    // Taken before the action, to compare with afterwards.
    const QList<int> selectedBefore = table->tableInterface()->selectedRows();

    Toggle(cell);
    EXPECT_EQ(model->ImageAt(1)->CheckState, icsUserChecked);
    EXPECT_TRUE(cell->state().checked);
    // Exactly one, because every row was unchecked above.
    EXPECT_EQ(CheckedCount(), 1);
    EXPECT_TRUE(form->DupListPanel->text().startsWith(CheckedLine(1)))
        << form->DupListPanel->text().toStdString();
    // The selection is left as it was: the action checks, it does not select.
    EXPECT_EQ(table->tableInterface()->selectedRows(), selectedBefore);
    // The row's thumbnail, when the multi-preview shows its group, follows the record.
    const auto* thumbnails = qobject_cast<const TThumbnailModel*>(form->Previews->MultiPreview()->model());
    ASSERT_NE(thumbnails, nullptr);
    // Finds the thumbnail by full file name, as its row in the preview is not the row in the grid.
    // Gives -1 when the preview does not hold that image.
    const auto thumbnailOf = [&](int gridRow) {
        for (int row = 0; row < thumbnails->rowCount(); ++row)
            if (thumbnails->FullName(row) == model->ImageAt(gridRow)->FullName())
                return row;
        return -1;
    };
    // The preview may fill later than the grid, so this waits for the thumbnail to appear; going
    // on with -1 would ask the model for a row that does not exist.
    ASSERT_TRUE(WaitFor([&] { return thumbnailOf(1) >= 0; }, 5000))
        << "the multi-preview shows another group";
    EXPECT_TRUE(thumbnails->Checked(thumbnailOf(1)));

    // Space on the next row does the same, and Toggle undoes both the same way.
    form->DupGrid->SelectRow(2);
    QTest::keyClick(form->DupGrid, Qt::Key_Space);
    // Row 1 is still checked from the Toggle above, which is why the caption next counts 2.
    EXPECT_EQ(model->ImageAt(2)->CheckState, icsUserChecked);
    EXPECT_TRUE(form->DupListPanel->text().startsWith(CheckedLine(2)));
    Toggle(CheckCell(form->DupGrid, 2));
    Toggle(cell);
    EXPECT_EQ(model->ImageAt(1)->CheckState, icsUnchecked);
    EXPECT_EQ(model->ImageAt(2)->CheckState, icsUnchecked);
    EXPECT_TRUE(form->DupListPanel->text().startsWith(CheckedLine(0)));

    // An auto-checked row is cleared by it, as by Space.
    model->ImageAt(3)->CheckState = icsAutoChecked;
    // Any checked state goes to unchecked; an automatic check is not first turned into a user's
    // check.
    Toggle(CheckCell(form->DupGrid, 3));
    EXPECT_EQ(model->ImageAt(3)->CheckState, icsUnchecked);

    // Other cells keep toggling their row's selection.
    form->DupGrid->SelectRow(0);
    // A cell outside the check column: row 3 becomes selected, while its record stays unchecked as
    // the step above left it.
    Toggle(CheckCell(form->DupGrid, 3, dgcFileName));
    EXPECT_TRUE(table->tableInterface()->isRowSelected(3));
    EXPECT_EQ(model->ImageAt(3)->CheckState, icsUnchecked);
}

TEST_F(MainFormAccessibilityTest, CellsFollowTheRowsAfterTheGridIsRefilled)
{
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(TestHomeDir() + QStringLiteral("refilled/"), 1, 800));
    TDupGridModel* model = form->DupGrid->Model();
    ASSERT_GE(model->rowCount(), 4);
    // Asked for before the sort so that the table has already handed out a cell interface for the
    // old order. The pointer is not used after the sort; each row's cell is fetched again.
    QAccessibleInterface* before = CheckCell(form->DupGrid, 0, dgcFileName);
    ASSERT_NE(before, nullptr);
    form->DupGrid->SortByColumn(dgcFileName, Qt::DescendingOrder, false);
    for (int row = 0; row < model->rowCount(); ++row) {
        QAccessibleInterface* cell = CheckCell(form->DupGrid, row, dgcFileName);
        ASSERT_NE(cell, nullptr);
        // A cell kept from the old order would still give the name of the file that stood in this
        // row before.
        EXPECT_EQ(cell->text(QAccessible::Name), model->ImageAt(row)->FileName) << row;
    }
}

TEST_F(MainFormAccessibilityTest, ToggleOnAFolderFlagCellSetsTheFlagAsAClickDoes)
{
    const QString folder = TestHomeDir() + QStringLiteral("flags/");
    QDir().mkpath(folder);
    // Replaces the folder dialog with a fixed answer. The folder is captured by value because the
    // function stays in the form.
    form->PickFolders = [folder](const QString&) { return QStringList{folder}; };
    QTest::mouseClick(form->findChild<QPushButton*>("AddFolderButton"), Qt::LeftButton);
    ASSERT_EQ(Finder->Folders.size(), 1u);
    Toggle(CheckCell(form->FoldersGrid, 0, 0));
    EXPECT_EQ(Finder->Folders[0].Flags, FolderFlagExcludeFromAutoCheck);
    Toggle(CheckCell(form->FoldersGrid, 0, 1));
    // The flags are separate bits, so the second is added to the first. With bits 0 and 1 the
    // value goes 1, then 3, and the last toggle takes away only bit 0 and leaves 2.
    EXPECT_EQ(Finder->Folders[0].Flags, FolderFlagExcludeFromAutoCheck | FolderFlagDisableSelfScan);
    Toggle(CheckCell(form->FoldersGrid, 0, 0));
    EXPECT_EQ(Finder->Folders[0].Flags, FolderFlagDisableSelfScan);
}

} // namespace
