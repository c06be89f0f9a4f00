// The main window's folder list and scan options: folders added by the picker and by a drop of
// file URLs, flagged by popup, check box and header, removed; the controls each compare method
// sets.
#include "ui/mainform.h"

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/folderpickeranswer.h"
#include "tests/ui/mainformfixture.h"
#include "ui/browseforfoldersform.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/folderlistmodel.h"
#include "ui/foldertreemodel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Boxes are answered No.
class MainFormFoldersTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that it already holds while the window is being made.
        answer = false;
        TMainFormFixture::SetUp();
        // Ends in a slash, so names can be appended directly.
        root = dir.path() + QLatin1Char('/');
        // "a" and "A" are two folders only where file names are case-sensitive, which the picker
        // test relies on. "a/sub" serves the test of nested folders.
        for (const char* name : {"a", "a/sub", "b", "c", "d", "e", "A"})
            QDir().mkpath(root + QString::fromLatin1(name));
        // An empty file is enough: it only has to exist as something that is not a folder.
        QFile file(root + QStringLiteral("file.jpg"));
        file.open(QIODevice::WriteOnly);
    }

    // Gives the form in which the list keeps a folder, with a trailing slash. Tests chop the last
    // character to offer the same folder without it.
    QString Path(const char* name) const { return root + QString::fromLatin1(name) + QLatin1Char('/'); }

    // Adds folders the way a user does, through the button, with the dialog replaced by a fixed
    // answer. An empty list stands for a cancelled dialog.
    void Add(const QStringList& folders)
    {
        // The list is captured by value because this function stays in the form after Add has
        // returned; starts is a member of the fixture and outlives the call.
        form->PickFolders = [&, folders](const QString& start) {
            starts << start;
            return folders;
        };
        QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
    }

    QStringList Listed() const
    {
        QStringList paths;
        for (const TFolderEntry& entry : Finder->Folders)
            paths << entry.Path;
        return paths;
    }

    // One character per folder in list order, so "101" means that the first and third folders have
    // the bit. Bit 0 belongs to column 0 and bit 1 to column 1.
    std::string Flags(int bit) const
    {
        std::string text;
        // Shifts the wanted bit down to the lowest place: flags of 2 give '1' for bit 1 and '0'
        // for bit 0.
        for (const TFolderEntry& entry : Finder->Folders)
            text += (entry.Flags >> bit) & 1 ? '1' : '0';
        return text;
    }

    // The same text as Flags, but read from the check boxes the model shows. Comparing both proves
    // that the view and the finder's list agree.
    std::string GridFlags(int column) const
    {
        std::string text;
        for (int row = 0; row < form->FoldersModel->rowCount(); ++row)
            text += form->FoldersModel->data(form->FoldersModel->index(row, column), Qt::CheckStateRole)
                                .toInt() == Qt::Checked
                        ? '1'
                        : '0';
        return text;
    }

    std::string SelectedRows() const
    {
        std::string rows;
        for (int row = 0; row < form->FoldersModel->rowCount(); ++row)
            rows += form->FoldersGrid->selectionModel()->isRowSelected(row, QModelIndex()) ? '1' : '0';
        return rows;
    }

    // Replaces the selection with the rows marked '1': "101" selects rows 0 and 2. Rows beyond the
    // end of the text stay unselected.
    void Select(const std::string& rows)
    {
        form->FoldersGrid->clearSelection();
        for (int row = 0; row < int(rows.size()); ++row)
            if (rows[size_t(row)] == '1')
                form->FoldersGrid->selectionModel()->select(form->FoldersModel->index(row, 0),
                                                            QItemSelectionModel::Select |
                                                                QItemSelectionModel::Rows);
    }

    QAction* Item(const char* caption) const
    {
        for (QAction* action : form->FoldersGridPopupMenu->actions())
            if (action->text() == QLatin1String(caption))
                return action;
        // An unknown caption fails the test, yet the caller still gets a real action, owned by the
        // form, so that chained calls such as trigger() do not meet a null pointer.
        ADD_FAILURE() << "no popup item " << caption;
        return new QAction(form.get());
    }

    // The popup as a right click opens it, closed again at once.
    void OpenPopup()
    {
        emit form->FoldersGrid->customContextMenuRequested(QPoint(5, 5));
        form->FoldersGridPopupMenu->hide();
    }

    // Hands the URLs straight to the form's drop code without any drag events. The result tells
    // whether the drop was taken.
    bool Drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        return form->DropFolders(&data);
    }

    QTemporaryDir dir;
    QString root;
    // The start folder the picker was given at each Add, in order.
    QStringList starts;
};

TEST_F(MainFormFoldersTest, ListModelPassesTheModelTester)
{
    // Must exist before the first change, since it checks the model by following its signals. In
    // Fatal mode a broken model rule stops the whole test program.
    QAbstractItemModelTester tester(form->FoldersModel,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    Add({Path("a"), Path("b"), Path("c")});
    // Rows 0 and 2 are not adjacent, so the removal below cannot be done as one range of rows.
    Select("101");
    Item("Exclude from Auto-check")->trigger();
    form->RemoveFolderButtonClick();
    EXPECT_EQ(Listed(), QStringList{Path("b")});
}

TEST_F(MainFormFoldersTest, PickerAddsEachFolderOnceAndRemembersTheLast)
{
    // The first folder comes without its slash and must be listed with it; the last one picked
    // becomes the remembered folder.
    Add({Path("a").chopped(1), Path("b")});
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("b")}));
    EXPECT_EQ(Settings->LastFolder, Path("b"));

    // Listed already, given without the trailing "/": no new row, the row is selected.
    Add({Path("a").chopped(1)});
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("b")}));
    // The new request leads the user to the existing row 0 instead of adding a second one.
    EXPECT_EQ(SelectedRows(), "10");
    // The picker starts at the remembered folder.
    EXPECT_EQ(starts.last(), Path("b"));

    // Names differ by case on this file system: both are folders of their own.
    Add({Path("A")});
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("b"), Path("A")}));
}

TEST_F(MainFormFoldersTest, AddFolderOpensTheFolderPicker)
{
    Settings->LastFolder = Path("a");
    // This local variable hides the fixture's member of the same name, which answers message
    // boxes.
    TFolderPickerAnswer answer({Path("c"), Path("b")});
    // Armed before the click, because the click returns only when the dialog has been closed.
    answer.Arm();
    QTest::mouseClick(form->AddFolderButton, Qt::LeftButton);
    ASSERT_TRUE(answer.Shown);
    EXPECT_EQ(answer.StartedAt, Path("a"));
    // The folders were asked for as c, b but arrive as b, c, so the remembered folder is c, the
    // last in the order of arrival.
    EXPECT_EQ(Listed(), (QStringList{Path("b"), Path("c")}));
    EXPECT_EQ(Settings->LastFolder, Path("c"));
}

TEST_F(MainFormFoldersTest, CancelledPickerChangesNothing)
{
    Settings->LastFolder = Path("c");
    Add({});
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(Settings->LastFolder, Path("c"));
}

TEST_F(MainFormFoldersTest, FolderAndItsSubfolderAreBothListed)
{
    Add({Path("a"), Path("a/sub")});
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("a/sub")}));
    // Names folder "a" by another spelling. Duplicates are found by text, not by resolving the
    // path, so it becomes a third row.
    Add({root + QStringLiteral("a/sub/..")});
    EXPECT_EQ(Listed().size(), 3) << "the picker's text is taken as it comes";
}

TEST_F(MainFormFoldersTest, DropTakesLocalFoldersOnlyEachOnce)
{
    // Listed beforehand, so that the drop below also meets a folder that is already there.
    Add({Path("a")});
    Settings->LastFolder = Path("e");
    // Refused as a whole, because neither item is a local folder.
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(root + QStringLiteral("file.jpg")),
                       QUrl(QStringLiteral("https://example.org/photos/"))}));
    // Of seven items only c is added: a is listed already, one is a file, two are remote and one
    // does not exist. The sftp URL carries the path of the real folder b, so taking the path
    // without looking at the scheme would add it. The second c differs only by its slash.
    EXPECT_TRUE(Drop({QUrl::fromLocalFile(root + QStringLiteral("a")),
                      QUrl::fromLocalFile(root + QStringLiteral("file.jpg")),
                      QUrl(QStringLiteral("https://example.org/photos/")),
                      QUrl(QStringLiteral("sftp://host") + Path("b")),
                      QUrl::fromLocalFile(root + QStringLiteral("missing")),
                      QUrl::fromLocalFile(root + QStringLiteral("c")), QUrl::fromLocalFile(Path("c"))}));
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("c")}));
    EXPECT_EQ(Settings->LastFolder, Path("e")) << "a drop does not move the picker's start";
}

TEST_F(MainFormFoldersTest, DropIsRefusedDuringAScan)
{
    // Puts the controls in the state they have during a scan without starting one; they are
    // enabled again at the end.
    form->EnableScanControls(false);
    EXPECT_FALSE(Drop({QUrl::fromLocalFile(Path("a"))}));
    EXPECT_TRUE(Listed().isEmpty());
    form->EnableScanControls(true);
}

TEST_F(MainFormFoldersTest, PopupCommandsFlagTheSelectedRows)
{
    Add({Path("a"), Path("b"), Path("c")});
    Select("000");
    OpenPopup();
    // Without a selection every entry must be disabled, the separators included.
    for (QAction* action : form->FoldersGridPopupMenu->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    Select("101");
    // Opened again after the selection has changed, so the items can be enabled for it. A disabled
    // action ignores trigger().
    OpenPopup();
    EXPECT_TRUE(Item("Exclude from Auto-check")->isEnabled());
    Item("Exclude from Auto-check")->trigger();
    EXPECT_EQ(Flags(0), "101");
    EXPECT_EQ(GridFlags(0), "101");
    Item("Disable Self-scan")->trigger();
    // The two commands act on different bits, so both flags now stand on rows 0 and 2.
    EXPECT_EQ(Flags(1), "101");
    EXPECT_EQ(GridFlags(1), "101");
    Select("100");
    Item("Include in Auto-check")->trigger();
    Item("Enable Self-scan")->trigger();
    // Only the selected row 0 loses its flags; row 2 keeps both, which turns "101" into "001".
    EXPECT_EQ(Flags(0), "001");
    EXPECT_EQ(Flags(1), "001");

    // Separators are written as "-", so the comparison covers the grouping and order as well as
    // the captions.
    const QStringList captions = [&] {
        QStringList list;
        for (QAction* action : form->FoldersGridPopupMenu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    }();
    EXPECT_EQ(captions, (QStringList{"Include in Auto-check", "Exclude from Auto-check", "-",
                                     "Enable Self-scan", "Disable Self-scan", "-", "Remove from List"}));
}

TEST_F(MainFormFoldersTest, CheckBoxEditSetsTheFlagBit)
{
    Add({Path("a"), Path("b")});
    auto* model = form->FoldersModel;
    // Columns 0 and 1 hold the flags. Column 2 has no check box, and setData must refuse a check
    // state there.
    EXPECT_TRUE(model->flags(model->index(1, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(1, 2)) & Qt::ItemIsEditable);
    model->setData(model->index(1, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(Flags(1), "01");
    model->setData(model->index(1, 1), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(Flags(1), "00");
    EXPECT_FALSE(model->setData(model->index(1, 2), Qt::Checked, Qt::CheckStateRole));
}

TEST_F(MainFormFoldersTest, ClickOnTheCentredBoxTogglesTheFlag)
{
    Add({Path("a"), Path("b")});
    const QRect cell = form->FoldersGrid->visualRect(form->FoldersModel->index(1, 0));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // grid.
    QTest::mouseClick(form->FoldersGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(Flags(0), "01");
    // Beside the box the click only selects.
    QTest::mouseClick(form->FoldersGrid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      cell.topLeft() + QPoint(1, 1));
    EXPECT_EQ(Flags(0), "01");
    const QRect other = form->FoldersGrid->visualRect(form->FoldersModel->index(0, 1));
    QTest::mouseClick(form->FoldersGrid->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
    // Row 0 of column 1: the other bit and the other folder, so a mix-up of row and column would
    // show.
    EXPECT_EQ(Flags(1), "10");
}

// Before and After use the notation of Flags; the length of Before also decides how many folders
// are added.
struct THeaderCase
{
    const char* Name;
    const char* Before;
    const char* After;
};

// With several rows, those after the first decide: if all of them are set the column is cleared,
// otherwise it is filled. So "011" gives "000" although row 0 is clear, and "100" gives "111"
// although row 0 is set. A single row is just inverted.
const THeaderCase HeaderCases[] = {
    {"RestClearFillsAll", "100", "111"}, {"RestSetClearsAll", "011", "000"},
    {"MixedRestFillsAll", "010", "111"}, {"OneSetRowToggles", "1", "0"},
    {"OneClearRowToggles", "0", "1"},
};

class MainFormFolderHeaderTest : public MainFormFoldersTest, public ::testing::WithParamInterface<THeaderCase>
{};

TEST_P(MainFormFolderHeaderTest, HeaderClickSetsTheColumnForEveryRow)
{
    const THeaderCase& c = GetParam();
    const std::string before = c.Before;
    QStringList folders;
    const char* const names[] = {"a", "b", "c"};
    for (size_t i = 0; i < before.size(); ++i)
        folders << Path(names[i]);
    Add(folders);
    for (int column = 0; column < 2; ++column) {
        // Sets every row, not only those marked '1', so nothing is left over from an earlier state
        // of this column.
        for (int row = 0; row < int(before.size()); ++row)
            form->FoldersModel->SetFlag(
                row, column == 0 ? FolderFlagExcludeFromAutoCheck : FolderFlagDisableSelfScan,
                before[size_t(row)] == '1');
        // Turns "000" into "100", or "0" into "1": row 0 is selected, so that the clearing of the
        // selection can be seen afterwards.
        Select(std::string(before.size(), '0').replace(0, 1, "1"));
        QHeaderView* header = form->FoldersGrid->horizontalHeader();
        // Five pixels inside the section and at half its height, in the coordinates of the
        // header's viewport.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        EXPECT_EQ(Flags(column), c.After) << "column " << column;
        EXPECT_EQ(GridFlags(column), c.After) << "column " << column;
        EXPECT_EQ(SelectedRows(), std::string(before.size(), '0')) << "the click clears the selection";
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Values, MainFormFolderHeaderTest, ::testing::ValuesIn(HeaderCases),
                         [](const ::testing::TestParamInfo<THeaderCase>& info) { return info.param.Name; });

TEST_F(MainFormFoldersTest, RemovingSelectsTheRowAtTheSmallestGap)
{
    Add({Path("a"), Path("b"), Path("c"), Path("d"), Path("e")});
    Select("00011");
    QTest::mouseClick(form->RemoveFolderButton, Qt::LeftButton);
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("b"), Path("c")}));
    // Rows 3 and 4 are gone, so nothing is left at the place of the first removed row and the last
    // remaining row, 2, is selected.
    EXPECT_EQ(SelectedRows(), "001");

    Select("010");
    form->FoldersGrid->setFocus();
    QTest::keyClick(form->FoldersGrid, Qt::Key_Delete);
    EXPECT_EQ(Listed(), (QStringList{Path("a"), Path("c")}));
    // Row 1 was removed and c moved up into its place, so the same index is selected again.
    EXPECT_EQ(SelectedRows(), "01");

    Select("11");
    Item("Remove from List")->trigger();
    EXPECT_TRUE(Listed().isEmpty());
    // An emptied list has no row to select, and none may be left in the selection.
    EXPECT_TRUE(form->FoldersGrid->selectionModel()->selectedRows().isEmpty());
}

struct TMethodCase
{
    const char* Name;
    // Both the index in the combo box and the value expected in Settings->FindMode.
    int Method;
    double Minimum;
    double Maximum;
    double Step;
    int Decimals;
    // What the spin box must show when the stored similarity is 87.5 and the stored duration is 1.
    double Value;
    const char* Label;
    const char* Unit;
    bool SpinEnabled;
    bool TagsEnabled;
    bool CacheEnabled;
    const char* DateCaption;
};

// Only ExifDate edits the duration, in whole seconds from 0 to 60. The others show the similarity,
// even where the spin box is disabled. Only Visual can use the cache, and only ExifTag the tag
// list.
const TMethodCase MethodCases[] = {
    {"Visual", 0, 50, 100, 0.1, 1, 87.5, "Similarity:", "% (or above)", true, false, true, "Date/Time"},
    {"Identical", 1, 50, 100, 0.1, 1, 87.5, "Similarity:", "% (or above)", false, false, false, "Date/Time"},
    {"FileSize", 2, 50, 100, 0.1, 1, 87.5, "Similarity:", "% (or above)", false, false, false, "Date/Time"},
    {"ExifDate", 3, 0, 60, 1, 0, 1, "Difference:", "second(s)", true, false, false, "EXIF Date/Time"},
    {"ExifTag", 4, 50, 100, 0.1, 1, 87.5, "Similarity:", "% (or above)", true, true, false, "Date/Time"},
};

class MainFormCompareMethodTest : public MainFormFoldersTest,
                                  public ::testing::WithParamInterface<TMethodCase>
{};

TEST_P(MainFormCompareMethodTest, MethodSetsItsControls)
{
    const TMethodCase& c = GetParam();
    // Stored before the method changes, because the switch loads the spin box from the settings.
    // 87.5 is exact in a float, so the later comparison as a double holds.
    Settings->Similarity = 87.5f;
    Settings->Duration = 1;
    // From another method, so that the switch really reconfigures the controls.
    form->CompareMethod->setCurrentIndex(c.Method == 3 ? 0 : 3);
    // The combo box signals only a real change of index: ExifDate is reached from 0, the others
    // from 3.
    form->CompareMethod->setCurrentIndex(c.Method);
    EXPECT_EQ(Settings->FindMode, c.Method);
    const QDoubleSpinBox* spin = form->SimilaritySpinEdit;
    EXPECT_DOUBLE_EQ(spin->minimum(), c.Minimum);
    EXPECT_DOUBLE_EQ(spin->maximum(), c.Maximum);
    EXPECT_DOUBLE_EQ(spin->singleStep(), c.Step);
    EXPECT_EQ(spin->decimals(), c.Decimals);
    EXPECT_DOUBLE_EQ(spin->value(), c.Value);
    EXPECT_EQ(form->SimilarityLabel->text(), QString::fromLatin1(c.Label));
    EXPECT_EQ(form->SimilarityUnitLabel->text(), QString::fromLatin1(c.Unit));
    EXPECT_EQ(spin->isEnabled(), c.SpinEnabled);
    EXPECT_EQ(form->TagNames->isEnabled(), c.TagsEnabled);
    EXPECT_EQ(form->DBComboBox->isEnabled(), c.CacheEnabled);
    EXPECT_EQ(form->DeleteCacheButton->isEnabled(), c.CacheEnabled);
    EXPECT_EQ(form->DupGrid->model()->headerData(dgcDateTime, Qt::Horizontal).toString(),
              QString::fromLatin1(c.DateCaption));
    // Asked again through the header's own model, so that the caption the header draws is known to
    // follow too.
    EXPECT_EQ(form->DupGrid->horizontalHeader()->model()->headerData(dgcDateTime, Qt::Horizontal).toString(),
              QString::fromLatin1(c.DateCaption));
}

INSTANTIATE_TEST_SUITE_P(Methods, MainFormCompareMethodTest, ::testing::ValuesIn(MethodCases),
                         [](const ::testing::TestParamInfo<TMethodCase>& info) { return info.param.Name; });

TEST_F(MainFormFoldersTest, SpinEditWritesTheSettingOfItsMethod)
{
    form->CompareMethod->setCurrentIndex(4);
    // Methods 0 and 4 share the similarity setting, so this value must be back when method 0 is
    // chosen at the end.
    form->SimilaritySpinEdit->setValue(77.5);
    EXPECT_FLOAT_EQ(Settings->Similarity, 77.5f);
    form->CompareMethod->setCurrentIndex(3);
    form->SimilaritySpinEdit->setValue(12);
    EXPECT_EQ(Settings->Duration, 12);
    // The range 0 to 60 would cut 77.5 down to 60. Changing the range must not write such a cut
    // value back to the similarity.
    EXPECT_FLOAT_EQ(Settings->Similarity, 77.5f);
    form->CompareMethod->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(form->SimilaritySpinEdit->value(), 77.5);
}

TEST_F(MainFormFoldersTest, ExifTagMethodSelectsTheStoredTag)
{
    // With two tags or more the last one differs from the first, so both selections below are real
    // changes.
    ASSERT_GT(form->TagNames->count(), 1);
    // The setting holds the item's data and not its row in the combo box.
    const int wanted = form->TagNames->itemData(form->TagNames->count() - 1).toInt();
    Settings->EXIFTagIndex = wanted;
    form->CompareMethod->setCurrentIndex(4);
    EXPECT_EQ(form->TagNames->currentData().toInt(), wanted);
    form->TagNames->setCurrentIndex(0);
    EXPECT_EQ(Settings->EXIFTagIndex, form->TagNames->itemData(0).toInt());
}

struct TRuleCase
{
    const char* Name;
    TAutoCheckType Before;
    TAutoCheckType After;
};

// The two rules on paths and dimensions are replaced by the one on older dates; the rules on names
// and dates, and no rule at all, are kept.
const TRuleCase RuleCases[] = {
    {"ShorterPathsBecomesOlderDates", acShorterPaths, acOlderDates},
    {"SmallerDimensionsBecomesOlderDates", acSmallerDimensions, acOlderDates},
    {"LongerFileNamesStays", acLongerFileNames, acLongerFileNames},
    {"NoneStays", acNone, acNone},
    {"NewerDatesStays", acNewerDates, acNewerDates},
};

class MainFormIdenticalRuleTest : public MainFormFoldersTest, public ::testing::WithParamInterface<TRuleCase>
{};

TEST_P(MainFormIdenticalRuleTest, IdenticalFilesKeepsOnlyDateAndNameRules)
{
    // Comes first so that the later switch to method 1 is a real change; the rule is stored in
    // between, directly in the settings.
    form->CompareMethod->setCurrentIndex(0);
    Settings->AutoCheckType = GetParam().Before;
    form->CompareMethod->setCurrentIndex(1);
    EXPECT_EQ(Settings->AutoCheckType, GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(Rules, MainFormIdenticalRuleTest, ::testing::ValuesIn(RuleCases),
                         [](const ::testing::TestParamInfo<TRuleCase>& info) { return info.param.Name; });

TEST_F(MainFormFoldersTest, ScanSubfoldersWritesRecurse)
{
    // Goes both ways, so the result does not depend on the state the box starts in.
    form->ScanSubFolders->setChecked(false);
    EXPECT_FALSE(Settings->Recurse);
    form->ScanSubFolders->setChecked(true);
    EXPECT_TRUE(Settings->Recurse);
}

} // namespace
