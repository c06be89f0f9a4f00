// The main window's check commands on a table of hand-made groups: the states each command
// leaves, the question it asks, whether the project is marked modified, and the checked-files
// line after it; Select Checked, the quick-check rule commands and the Filter button.
#include "ui/mainform.h"

#include "core/fileutils.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/dupgrid_fixture.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the check commands of a real main window on five invented files, whose paths and sizes are
// all that the groups need. Rows are written as strings of digits: SetStates and Select put the
// start states and the selection in place, Run starts the command, and RowChecks and SelectedRows
// give the outcome in the same form. A message box hook answers the questions and records their
// text. The later tests use the same fixture for the status line, the quick-check rules, the
// Properties command and the Filter button, with the dialogs replaced by callbacks.
enum TCommand
{
    cmdUncheckAll,
    cmdCheckSelected,
    cmdCheckAll,
    cmdUncheckSelected,
    cmdInvertSelected,
    cmdAllExceptExcluded,
    cmdAllInFolder,
    cmdAllInFolderAndSubfolders,
};

// The questions are compared as whole strings, line breaks included, so a changed wording in the
// program has to be changed here too.
const char* const UncheckAllText =
    "You have checked some images manually.\r\nAre you sure you want to uncheck all images?";
const char* const UncheckSelectedText =
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to uncheck the selected images?";
const char* const InvertText =
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to invert the checked state of the selected images?";
const char* const ExceptExcludedText =
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to check all except the excluded images?";

// One run of a command. The digits are the CheckState values: 0 is clear, 1 checked automatically,
// 2 checked by the user. Inverting rows 0 and 1 of "01200", for example, gives "20200": clear
// becomes 2, the automatic check is cleared, and row 2 keeps its state because it is not selected.
struct TCheckCase
{
    const char* Name;
    // The digits follow the grid's row order, so there must be five of them.
    const char* Before;   // one state digit per row
    const char* Selected; // '1' for a selected row; the first selected row is the current one
    TCommand Command;
    bool Answer; // to the question, when one is asked
    const char* After;
    // Uncheck All asks about a user check in any row, the commands below it about one in a
    // selected row. From "00002", checking all except the excluded runs silently with row 0
    // selected and asks with row 4 selected.
    const char* Question; // null: no question
    // False also where the command ran but found nothing to change, as when rows already at 2 are
    // checked again.
    bool Modified;
};

// Rows: /r/a/1, /r/a/2, /r/a/sub/3 | /r/a2/4, /r/b/5 (the folder /r/b/ is excluded from the
// auto-check by its flag).
const TCheckCase CheckCases[] = {
    {"UncheckAllWithOnlyAutoChecksAsksNothing", "11010", "00000", cmdUncheckAll, false, "00000", nullptr,
     true},
    {"UncheckAllAsksWhenUserChecked_No", "21000", "00000", cmdUncheckAll, false, "21000", UncheckAllText,
     false},
    {"UncheckAllAsksWhenUserChecked_Yes", "21000", "00000", cmdUncheckAll, true, "00000", UncheckAllText,
     true},
    {"CheckSelectedUserChecks", "00100", "11000", cmdCheckSelected, false, "22100", nullptr, true},
    {"CheckSelectedWithNothingNewKeepsTheProject", "22000", "11000", cmdCheckSelected, false, "22000",
     nullptr, false},
    {"CheckAllTakesEveryRow", "01000", "10000", cmdCheckAll, false, "22222", nullptr, true},
    {"UncheckSelectedAsksNothingForAUserCheckElsewhere", "10002", "10000", cmdUncheckSelected, false, "00002",
     nullptr, true},
    {"UncheckSelectedAsks_No", "20000", "11000", cmdUncheckSelected, false, "20000", UncheckSelectedText,
     false},
    {"UncheckSelectedAsks_Yes", "20100", "11000", cmdUncheckSelected, true, "00100", UncheckSelectedText,
     true},
    {"UncheckSelectedWithNothingCheckedKeepsTheProject", "00100", "11000", cmdUncheckSelected, false, "00100",
     nullptr, false},
    {"InvertTurnsClearToUserAndAutoToClear", "01200", "11000", cmdInvertSelected, false, "20200", nullptr,
     true},
    {"InvertAsks_Yes", "20000", "11000", cmdInvertSelected, true, "02000", InvertText, true},
    {"InvertAsks_No", "20000", "11000", cmdInvertSelected, false, "20000", InvertText, false},
    {"AllExceptExcludedUnchecksTheExcluded", "00002", "10000", cmdAllExceptExcluded, false, "22220", nullptr,
     true},
    {"AllExceptExcludedAsks_No", "00002", "00001", cmdAllExceptExcluded, false, "00002", ExceptExcludedText,
     false},
    {"AllInThisFolderTakesThatFolderOnly", "00000", "10000", cmdAllInFolder, false, "22000", nullptr, true},
    {"AllInThisFolderAndSubfoldersStopsAtWholeNames", "00000", "10000", cmdAllInFolderAndSubfolders, false,
     "22200", nullptr, true},
    {"AllInThisFolderFromASubfolderRow", "00000", "00100", cmdAllInFolderAndSubfolders, false, "00200",
     nullptr, true},
    {"FolderCommandWithoutASelectedRowDoesNothing", "00000", "00000", cmdAllInFolder, false, "00000", nullptr,
     false},
};

class MainFormChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the form is created, so that it does not start with settings left by an
        // earlier test.
        ClearUserSettings();
        // Stands in for the message boxes, which would otherwise wait for a click. Only
        // confirmations are recorded; the answer member is read at the moment of the question, so
        // a test can set it after SetUp.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            if (kind == mbkConfirm)
                questions.push_back(text);
            return answer;
        });
        form = std::make_unique<TMainForm>();
        form->show();
        // Two groups fill rows 0 to 2 and 3 to 4. The folder /r/a2/ begins with the same letters
        // as /r/a, which catches a folder comparison that does not stop at whole names.
        BuildGroups(*Finder, {{{"/r/a/1.jpg", 1000}, {"/r/a/2.jpg", 2000}, {"/r/a/sub/3.jpg", 3000}},
                              {{"/r/a2/4.jpg", 4000}, {"/r/b/5.jpg", 5000}}});
        Finder->Folders.push_back({QStringLiteral("/r/b/"), FolderFlagExcludeFromAutoCheck});
        form->DupGrid->DoAutoSelect2(false);
    }

    void TearDown() override
    {
        // The form goes first, while the hook is still in place; the hook itself must not outlive
        // the test, since it holds a pointer to it.
        form.reset();
        SetMessageBoxHook({});
    }

    TDupGridModel& Model() { return *form->DupGrid->Model(); }

    // Writes the states straight into the images, without the commands and their questions, and
    // then has the grid show them. The string needs one digit per row, as nothing checks its
    // length. The status line is not brought up to date here; tests that read it call
    // UpdateCheckedStatus first.
    void SetStates(const std::string& states)
    {
        for (int row = 0; row < Model().rowCount(); ++row)
            Model().ImageAt(row)->CheckState = std::uint8_t(states[size_t(row)] - '0');
        form->DupGrid->RefreshCheckStates();
    }

    // Selects the rows marked '1'. The first goes through SelectRow, which makes it the current
    // row that the folder commands start from; the others are added to the selection without
    // moving it.
    void Select(const std::string& rows)
    {
        form->DupGrid->clearSelection();
        bool first = true;
        for (int row = 0; row < int(rows.size()); ++row) {
            if (rows[size_t(row)] != '1')
                continue;
            if (first)
                form->DupGrid->SelectRow(row);
            else
                form->DupGrid->selectionModel()->select(Model().index(row, 0), QItemSelectionModel::Select |
                                                                                   QItemSelectionModel::Rows);
            first = false;
        }
        // Unlike clearSelection, clear also drops the current index, so that no row is left for a
        // folder command to work on.
        if (first)
            form->DupGrid->selectionModel()->clear();
    }

    // Gives the selection in the form Select takes, so both can be compared as strings.
    std::string SelectedRows() const
    {
        std::string rows;
        for (int row = 0; row < form->DupGrid->Model()->rowCount(); ++row)
            rows += form->DupGrid->selectionModel()->isRowSelected(row, QModelIndex()) ? '1' : '0';
        return rows;
    }

    // Builds the line from the finder's own statistics, so it proves that the label is up to date
    // but not that the sums are right; StatusLineCountsCheckedAndGroupedFiles checks those against
    // fixed numbers.
    QString ExpectedStatus() const
    {
        std::int64_t checkedSize = 0, checkedCount = 0, totalSize = 0, totalCount = 0;
        Finder->GetStats(checkedSize, checkedCount, totalSize, totalCount);
        return QStringLiteral(
                   "Check the files to be moved/deleted: %1 files checked (%2) / Duplicated files: %3 (%4)")
            .arg(checkedCount)
            .arg(ByteSizeText(checkedSize))
            .arg(totalCount)
            .arg(ByteSizeText(totalSize));
    }

    // Starts a command by the route a user would take where there is one, a button or a menu
    // action, so the connection to its handler is tested as well.
    void Run(TCommand command)
    {
        TDupGrid& grid = *form->DupGrid;
        switch (command) {
        case cmdUncheckAll:
            QTest::mouseClick(form->ClearButton, Qt::LeftButton);
            break;
        case cmdCheckSelected:
            grid.CheckSelectedMenu->trigger();
            break;
        case cmdCheckAll:
            // Called directly with a null sender, the handler takes every row and not just the
            // selected ones: with row 0 selected, "01000" becomes "22222".
            form->CheckSelectedMenuClick(nullptr);
            break;
        case cmdUncheckSelected:
            grid.UncheckSelectedMenu->trigger();
            break;
        case cmdInvertSelected:
            grid.InvertSelectedMenu->trigger();
            break;
        case cmdAllExceptExcluded:
            grid.CheckAllExceptExcludedMenu->trigger();
            break;
        case cmdAllInFolder:
            grid.CheckAllInFolderMenu->trigger();
            break;
        case cmdAllInFolderAndSubfolders:
            grid.CheckAllInFolderAndSubfoldersMenu->trigger();
            break;
        }
    }

    std::unique_ptr<TMainForm> form;
    std::vector<QString> questions;
    // No is the default, so a question nobody expected does not let the command go on.
    bool answer = false;
};

class MainFormCheckCommandTest : public MainFormChecksTest, public ::testing::WithParamInterface<TCheckCase>
{};

TEST_P(MainFormCheckCommandTest, GivesTheStatesAndQuestion)
{
    const TCheckCase& c = GetParam();
    ASSERT_EQ(Model().rowCount(), 5);
    SetStates(c.Before);
    Select(c.Selected);
    // Resets the modified mark after the preparation, so that what is read at the end comes from
    // the command alone.
    form->UpdateTitle(false);
    answer = c.Answer;
    int previewSignals = 0;
    // Connected after the states are set, so signals from the preparation are not counted.
    QObject::connect(form.get(), &TMainForm::CheckStatesChanged, [&] { ++previewSignals; });

    // The answer has to be set by now, because the question comes up inside this call.
    Run(c.Command);

    EXPECT_EQ(RowChecks(Model()), c.After);
    if (c.Question) {
        // Fatal, as the next line reads the first question and there must be one.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], QString::fromLatin1(c.Question));
    } else {
        EXPECT_TRUE(questions.empty());
    }
    EXPECT_EQ(form->Project()->Modified, c.Modified);
    EXPECT_EQ(SelectedRows(), c.Selected) << "a check command never changes the selection";
    // A command that changed states keeps the line and the previews in step.
    if (c.Modified) {
        EXPECT_EQ(form->DupListPanel->text(), ExpectedStatus());
        // How often a command signals is left open; it has to do so at least once.
        EXPECT_GE(previewSignals, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, MainFormCheckCommandTest, ::testing::ValuesIn(CheckCases),
                         [](const ::testing::TestParamInfo<TCheckCase>& info) { return info.param.Name; });

TEST_F(MainFormChecksTest, PopupHasTheCommandsWithTheirKeys)
{
    const TDupGrid& grid = *form->DupGrid;
    EXPECT_EQ(grid.CheckAllExceptExcludedMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(grid.CheckSelectedMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
    EXPECT_EQ(grid.UncheckSelectedMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_EQ(grid.InvertSelectedMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(form->ClearButton->text(), QStringLiteral("Uncheck All"));
}

TEST_F(MainFormChecksTest, SelectCheckedSelectsAutoAndUserChecked)
{
    SetStates("10200");
    // Rows 3 and 4 are selected but not checked, so the command has to replace the selection and
    // not add to it.
    Select("00011");
    form->DupGrid->SelectCheckedMenu->trigger();
    EXPECT_EQ(SelectedRows(), "10100");
    EXPECT_EQ(RowChecks(Model()), "10200");

    SetStates("00000");
    // With nothing checked the command still clears the selection left by the step before.
    form->DupGrid->SelectCheckedMenu->trigger();
    EXPECT_EQ(SelectedRows(), "00000");
}

TEST_F(MainFormChecksTest, StatusLineCountsCheckedAndGroupedFiles)
{
    // Fixed numbers, worked out from the sizes given in SetUp, keep this check independent of
    // GetStats.
    SetStates("22020");
    form->UpdateCheckedStatus();
    // 1000 + 2000 + 4000 bytes checked out of 15000.
    EXPECT_EQ(
        form->DupListPanel->text(),
        QStringLiteral("Check the files to be moved/deleted: 3 files checked (%1) / Duplicated files: 5 (%2)")
            .arg(ByteSizeText(7000), ByteSizeText(15000)));
}

TEST_F(MainFormChecksTest, GridCheckBoxClickUpdatesTheStatusLine)
{
    SetStates("00000");
    form->UpdateCheckedStatus();
    // Goes through the model as a click on the check box does. The state becomes 2, a user check,
    // and the line has to follow without another call to UpdateCheckedStatus.
    Model().setData(Model().index(1, dgcCheck), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(RowChecks(Model()), "02000");
    EXPECT_TRUE(form->DupListPanel->text().contains(QStringLiteral(": 1 files checked (")));
}

TEST_F(MainFormChecksTest, QuickCheckRulesCheckUncheckAndSelectTheMatchingRows)
{
    // The two folders match row 2, /r/a/sub/3.jpg, and row 4, /r/b/5.jpg. Checking by rule
    // therefore turns "10000" into "10202", where row 0 keeps its automatic check and makes the
    // third checked file, and unchecking turns "11111" into "11010".
    Settings->QuickCheckFolders = QStringList{QStringLiteral("/r/a/sub/"), QStringLiteral("/r/b/")};
    SetStates("10000");
    form->UpdateTitle(false);
    form->QuickCheckSetStates(icsUserChecked);
    EXPECT_EQ(RowChecks(Model()), "10202");
    EXPECT_TRUE(form->Project()->Modified);
    EXPECT_TRUE(form->DupListPanel->text().contains(QStringLiteral(": 3 files checked (")));

    SetStates("11111");
    form->QuickCheckSetStates(icsUnchecked);
    EXPECT_EQ(RowChecks(Model()), "11010");

    // The commands before have marked the project modified; the mark is reset to show that
    // selecting by rule does not set it again.
    form->UpdateTitle(false);
    form->QuickCheckSelect();
    EXPECT_EQ(SelectedRows(), "00101");
    EXPECT_EQ(RowChecks(Model()), "11010");
    EXPECT_FALSE(form->Project()->Modified);
}

TEST_F(MainFormChecksTest, ChangesMadeElsewhereReachTheLineAndTheTitle)
{
    SetStates("00000");
    form->UpdateCheckedStatus();
    form->UpdateTitle(false);
    int previewSignals = 0;
    QObject::connect(form.get(), &TMainForm::CheckStatesChanged, [&] { ++previewSignals; });
    // Written past the model and the commands, so the form cannot know of it until
    // CheckStatesChangedElsewhere is called.
    Model().ImageAt(4)->CheckState = icsUserChecked;
    form->CheckStatesChangedElsewhere();
    EXPECT_EQ(form->DupListPanel->text(), ExpectedStatus());
    EXPECT_TRUE(form->DupListPanel->text().contains(QStringLiteral(": 1 files checked (")));
    EXPECT_TRUE(form->Project()->Modified);
    // Exactly one signal: the single call must not refresh the previews twice.
    EXPECT_EQ(previewSignals, 1);
}

TEST_F(MainFormChecksTest, QuickCheckWithoutRulesMatchesNothing)
{
    SetStates("00000");
    form->QuickCheckSetStates(icsUserChecked);
    EXPECT_EQ(RowChecks(Model()), "00000");
    // A row is selected first to show that a rule selection without a match ends with no row
    // selected, not with the old one.
    Select("10000");
    form->QuickCheckSelect();
    EXPECT_EQ(SelectedRows(), "00000");
}

TEST_F(MainFormChecksTest, QuickCheckButtonOpensTheDialogOnlyWithResults)
{
    int shown = 0;
    // The callback takes the dialog's place and just counts, so no modal loop is entered.
    form->ShowQuickCheckDialog = [&] { ++shown; };
    form->QuickCheckToolButtonClick();
    EXPECT_EQ(shown, 1);
    // Without groups the button must leave the dialog closed, so the count stays at 1.
    form->DupGrid->Clear();
    form->QuickCheckToolButtonClick();
    EXPECT_EQ(shown, 1);
}

TEST_F(MainFormChecksTest, PropertiesShowsTheSelectedFile)
{
    QString shown;
    form->ShowProperties = [&](const QString& file) { shown = file; };
    // No row is selected yet, so no file name may reach the callback.
    form->DupGrid->PropertiesMenu->trigger();
    EXPECT_TRUE(shown.isEmpty());
    Select("00010");
    form->DupGrid->PropertiesMenu->trigger();
    EXPECT_EQ(shown, QStringLiteral("/r/a2/4.jpg"));
}

// One click on the Filter button: the state before it, the dialog's answer, whether the dialog is
// expected at all, and the state after. Switching on has to be confirmed in the dialog; switching
// off happens at once, whatever the answer would be.
struct TFilterCase
{
    const char* Name;
    bool InitiallyOn;
    bool DialogAnswer;
    bool DialogShown;
    bool On;
};

class MainFormFilterTest : public MainFormChecksTest, public ::testing::WithParamInterface<TFilterCase>
{};

TEST_P(MainFormFilterTest, ButtonFollowsTheFilterSwitch)
{
    const TFilterCase& c = GetParam();
    // The form exists already when the setting is changed, so the action and the caption are
    // brought to the same state by hand before the click.
    Settings->Filter.Enabled = c.InitiallyOn;
    form->FilterAction->setChecked(c.InitiallyOn);
    form->UpdateFilterCaption();
    bool shown = false;
    form->ShowFilterDialog = [&] {
        shown = true;
        return c.DialogAnswer;
    };
    QTest::mouseClick(form->FilterToolButton, Qt::LeftButton);
    EXPECT_EQ(shown, c.DialogShown);
    EXPECT_EQ(Settings->Filter.Enabled, c.On);
    // A click flips a checkable button by itself, so after a cancelled dialog the form has to set
    // it back to match the setting.
    EXPECT_EQ(form->FilterToolButton->isChecked(), c.On);
    EXPECT_EQ(form->FilterToolButton->text(),
              c.On ? QStringLiteral("Filter is ON") : QStringLiteral("Filter is OFF"));
}

const TFilterCase FilterCases[] = {
    {"OffToOnConfirmed", false, true, true, true},
    {"OffToOnCancelled", false, false, true, false},
    {"OnToOffWithoutADialog", true, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Clicks, MainFormFilterTest, ::testing::ValuesIn(FilterCases),
                         [](const ::testing::TestParamInfo<TFilterCase>& info) { return info.param.Name; });

} // namespace
