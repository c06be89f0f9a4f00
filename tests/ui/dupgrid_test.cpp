// The results grid driven as a user drives it: filling with and without the auto-check, check
// boxes by click and Space, group navigation keys, sorting with and without keeping the groups
// together, the row commands of the popup menu and the stored column layout.
#include "ui/dupgrid.h"

#include "core/messageboxes.h"
#include "core/registryhelpers.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/dupgrid_fixture.h"
#include "ui/controls/messageform.h"
#include "ui/dupgridmodel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unordered_set>

namespace {

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order of opening, so a test can tell the file from the folder by position.
    QList<QUrl> Opened;
    // QDesktopServices calls its handler by method name through the meta-object, so the method
    // must be invokable and its name must match the string given to setUrlHandler.
    Q_INVOKABLE void Open(const QUrl& url) { Opened.append(url); }
};

// One message box as the hook saw it; the caption is not kept.
struct TSeenBox
{
    TMessageBoxKind Kind;
    QString Text;
};

// Runs a real, visible grid on an engine whose groups are filled in by hand, so no scan is needed.
// Tests change the engine or the settings directly, call DoAutoSelect2 to bring the rows up to
// date, then send clicks and keys. Message boxes that pass through the hook are recorded in
// m_boxes and answered with m_answer.
class DupGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        // Made after the store is emptied, so the settings start from their defaults.
        m_settings = std::make_unique<TSettings>();
        m_grid = std::make_unique<TDupGrid>();
        m_grid->SetEngine(&m_finder, m_settings.get());
        // Checks the model's consistency whenever it signals a change, and aborts the run on the
        // first violation.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_grid->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m_grid->resize(900, 500);
        m_grid->show();
        // Clicks are aimed at cell rectangles and keys need the focus, so the window has to be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_grid.get()));
        m_grid->activateWindow();
        m_grid->setFocus();
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            m_boxes.push_back({kind, text});
            return m_answer;
        });
    }
    // The hook captures this, so it is taken out before the fixture goes away.
    void TearDown() override { SetMessageBoxHook({}); }

    // Three groups: sizes make the default rule check the smaller copies.
    void BuildThreeGroups()
    {
        // Rows and Images share one order: group 1 is 0-2, group 2 is 3-4, group 3 is 5-8. The
        // largest of each group stays unchecked under the default rule: a1 (300), b2 (60) and c3
        // (30), which gives 011, 10 and 1101.
        BuildGroups(m_finder, {{{"/p/a1.jpg", 300}, {"/p/a2.jpg", 200}, {"/p/a3.jpg", 100}},
                               {{"/q/b1.jpg", 50}, {"/q/b2.jpg", 60}},
                               {{"/r/c1.jpg", 10}, {"/r/c2.jpg", 20}, {"/r/c3.jpg", 30}, {"/r/c4.jpg", 5}}});
    }

    // One digit for each row: 0 is unchecked, 1 checked by the rule, 2 checked by the user.
    std::string Checks() const { return RowChecks(*m_grid->Model()); }
    std::string Layout() const { return RowLayout(*m_grid->Model()); }
    int CurrentRow() const { return m_grid->currentIndex().row(); }

    // The check box sits in the middle of its cell.
    QPoint CheckBoxCentre(int row) const
    {
        // visualRect gives viewport coordinates, so clicks at this point must go to viewport(),
        // not to the grid.
        return m_grid->visualRect(m_grid->Model()->index(row, dgcCheck)).center();
    }

    // Members are destroyed in reverse order, so the tester goes before the grid, and the grid
    // before the settings and the engine it was given. Keep this order when adding members.
    TPyxFinder m_finder;
    std::unique_ptr<TSettings> m_settings;
    std::unique_ptr<TDupGrid> m_grid;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::vector<TSeenBox> m_boxes;
    // The answer to every box that reaches the hook; true accepts a question.
    bool m_answer = true;
};

TEST_F(DupGridTest, ObjectNameAndEmptyStart)
{
    EXPECT_EQ(m_grid->objectName(), QStringLiteral("DupGrid"));
    EXPECT_EQ(m_grid->Model()->rowCount(), 0);
    EXPECT_EQ(m_grid->CurrentImage(), nullptr);
    EXPECT_EQ(m_grid->CurrentGroup(), nullptr);
    ASSERT_NE(m_grid->PopupMenu(), nullptr);
}

TEST_F(DupGridTest, AutoCheckFillsAndRefillKeepsTheStates)
{
    BuildThreeGroups();
    QSignalSpy changes(m_grid.get(), &TDupGrid::CheckStatesChanged);
    // True runs the auto-check rule while filling; false only fills the rows and leaves the states
    // alone.
    m_grid->DoAutoSelect2(true);
    EXPECT_EQ(Layout(), "a1.jpg,a2.jpg,a3.jpg|b1.jpg,b2.jpg|c1.jpg,c2.jpg,c3.jpg,c4.jpg");
    EXPECT_EQ(Checks(), "011"
                        "10"
                        "1101");
    // One signal for the whole fill, not one for each checked row.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(m_boxes.empty());

    m_finder.Images[0]->CheckState = icsUserChecked;
    m_grid->DoAutoSelect2(false);
    // The 2 set by hand survives the refill, and so do the states the rule gave earlier.
    EXPECT_EQ(Checks(), "211"
                        "10"
                        "1101");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DupGridTest, ManualChecksAreOnlyUndoneAfterTheQuestion)
{
    BuildThreeGroups();
    // One manual check is enough to bring up the question when the button is used.
    m_finder.Images[0]->CheckState = icsUserChecked;
    m_grid->DoAutoSelect2(false);
    m_answer = false;
    // Declining returns false and must leave the states as they were: the 2 stays and the rule
    // adds nothing.
    EXPECT_FALSE(m_grid->DoAutoSelect2(assButton));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].Kind, mbkConfirm);
    EXPECT_TRUE(m_boxes[0].Text.startsWith(QStringLiteral("You have checked some images manually.")));
    EXPECT_EQ(Checks(), "200"
                        "00"
                        "0000");

    m_answer = true;
    // With no rule to check anything afterwards, the result shows the clearing alone: the manual
    // check is gone and no row has been checked in its place.
    m_settings->AutoCheckType = acNone;
    EXPECT_TRUE(m_grid->DoAutoSelect2(assButton));
    EXPECT_EQ(Checks(), "000"
                        "00"
                        "0000");
}

TEST_F(DupGridTest, EveryFolderSparedRefusesOnlyTheButton)
{
    BuildThreeGroups();
    // The two listed folders are both spared, and "/r/" is not in the list at all. The button
    // looks at the list, so it refuses although group 3 could still be checked.
    m_finder.Folders.push_back({QStringLiteral("/p/"), FolderFlagExcludeFromAutoCheck});
    m_finder.Folders.push_back({QStringLiteral("/q/"), FolderFlagExcludeFromAutoCheck});
    m_grid->DoAutoSelect2(false);
    EXPECT_FALSE(m_grid->DoAutoSelect2(assButton));
    ASSERT_EQ(m_boxes.size(), 1u);
    // An error box, not a question: m_answer is true here, yet the call returned false.
    EXPECT_EQ(m_boxes[0].Kind, mbkError);
    EXPECT_EQ(m_boxes[0].Text,
              QStringLiteral("There is nothing to select - you have disabled auto-check for all "
                             "folders in the folders list."));
    EXPECT_EQ(Checks(), "000"
                        "00"
                        "0000");

    // After a scan the rule runs, sparing what lies in the flagged folders.
    EXPECT_TRUE(m_grid->DoAutoSelect2(assOther));
    // Groups 1 and 2 lie in the flagged folders and stay at 0; group 3 gets the usual 1101.
    EXPECT_EQ(Checks(), "000"
                        "00"
                        "1101");
}

TEST_F(DupGridTest, SingleImageGroupsGoOnlyWhenTheSettingIsOn)
{
    // The single image stands in the middle, so that its removal shifts the group after it.
    BuildGroups(m_finder, {{{"/p/a.jpg"}, {"/p/b.jpg"}}, {{"/p/alone.jpg"}}, {{"/p/c.jpg"}, {"/p/d.jpg"}}});
    m_grid->DoAutoSelect2(false);
    EXPECT_EQ(Layout(), "a.jpg,b.jpg|alone.jpg|c.jpg,d.jpg");

    m_settings->RemoveSingleFileGroups = true;
    m_grid->DoAutoSelect2(false);
    EXPECT_EQ(Layout(), "a.jpg,b.jpg|c.jpg,d.jpg");
    EXPECT_EQ(m_finder.Groups.size(), 2u);
    // Images[2] is alone.jpg: the engine keeps the image record, but it no longer belongs to a
    // group.
    EXPECT_EQ(m_finder.Images[2]->Group.load(), nullptr);
    // The bands alternate over the groups that are shown.
    EXPECT_EQ(m_grid->Model()->RowColor(2, false), TDupGridModel::BandColor(1));
}

TEST_F(DupGridTest, ClickingTheCheckBoxWritesUserStates)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(true);
    QSignalSpy changes(m_grid.get(), &TDupGrid::CheckStatesChanged);
    // This signal reports a single toggled box, while CheckStatesChanged tells that states have
    // changed.
    QSignalSpy toggled(m_grid.get(), &TDupGrid::ImageCheckChanged);
    // Row 1 is a2.jpg, which the rule has checked, so the clicks start from the auto-checked
    // state.
    const QPoint box = CheckBoxCentre(1);
    // Beside the box the click only selects the row.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, QPoint(2, box.y()));
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsAutoChecked);
    EXPECT_EQ(CurrentRow(), 1);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, box);
    // A click on a box checked by the rule clears it; the next click checks it as the user's own
    // choice, never back to the rule's state.
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsUnchecked);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsUserChecked);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, CheckBoxCentre(0));
    EXPECT_EQ(m_finder.Images[0]->CheckState, icsUserChecked);
    // Three clicks hit a box. The one beside it selected the row without raising either signal.
    EXPECT_EQ(changes.count(), 3);
    ASSERT_EQ(toggled.count(), 3);
    // The third toggle was in the top row, so its argument is 0.
    EXPECT_EQ(toggled[2][0].toInt(), 0);
}

TEST_F(DupGridTest, SpaceTogglesOnceOnAnyColumn)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(true);
    // The current cell is away from the check column, yet Space must still reach the row's box.
    m_grid->setCurrentIndex(m_grid->Model()->index(1, dgcFolder));
    ASSERT_EQ(m_finder.Images[1]->CheckState, icsAutoChecked);
    QTest::keyClick(m_grid.get(), Qt::Key_Space);
    // Shows a single toggle: a second one for the same key press would already have led to the
    // user-checked state.
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsUnchecked);
    QTest::keyClick(m_grid.get(), Qt::Key_Space);
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsUserChecked);

    // In the check column itself Qt's item delegate may also react to Space. Starting from
    // unchecked, a double toggle would end at unchecked again.
    m_grid->setCurrentIndex(m_grid->Model()->index(0, dgcCheck));
    QTest::keyClick(m_grid.get(), Qt::Key_Space);
    EXPECT_EQ(m_finder.Images[0]->CheckState, icsUserChecked);
}

// One key press: the row it starts from and the row it must end on. Name becomes part of the
// test's name, where GoogleTest accepts only letters, digits and underscores.
struct TKeyCase
{
    const char* Name;
    Qt::Key Key;
    int From;
    int To;
};

class DupGridKeyTest : public DupGridTest, public ::testing::WithParamInterface<TKeyCase>
{};

// Rows: group 1 is 0-2, group 2 is 3-4, group 3 is 5-8.
TEST_P(DupGridKeyTest, MovesBetweenGroups)
{
    const TKeyCase& c = GetParam();
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    // The start row is set through the grid, so that the current and the selected row agree before
    // the key is pressed.
    m_grid->SelectRow(c.From);
    QTest::keyClick(m_grid.get(), c.Key);
    EXPECT_EQ(CurrentRow(), c.To);
    // The selection has to move along with the current row, as the row commands work on the
    // selection.
    EXPECT_EQ(m_grid->SelectedRow(), c.To);
}

// Left and B go to the first row of the group before: from 7 in group 3 to 3. Inside the first
// group they stop at row 0. Right and F go to the first row of the next group, so 1 leads to 3 and
// 3 to 5; inside the last group they stop at the last row, 8.
const TKeyCase KeyCases[] = {
    {"LeftFromMiddleOfThirdGroup", Qt::Key_Left, 7, 3}, {"LeftFromFirstRowOfAGroup", Qt::Key_B, 3, 0},
    {"LeftInsideFirstGroup", Qt::Key_Left, 2, 0},       {"LeftOnRowZero", Qt::Key_Left, 0, 0},
    {"RightToNextGroup", Qt::Key_Right, 1, 3},          {"FToNextGroup", Qt::Key_F, 3, 5},
    {"RightInsideLastGroup", Qt::Key_Right, 6, 8},      {"RightOnLastRow", Qt::Key_Right, 8, 8},
};

INSTANTIATE_TEST_SUITE_P(Keys, DupGridKeyTest, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<TKeyCase>& info) { return info.param.Name; });

TEST_F(DupGridTest, EnterAndDoubleClickAskForThePreview)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    QSignalSpy opened(m_grid.get(), &TDupGrid::ImageDoubleClicked);
    // A row other than the one double-clicked below, so the last checks can show that the
    // double-click moved the current row.
    m_grid->SelectRow(4);
    QTest::keyClick(m_grid.get(), Qt::Key_Return);
    EXPECT_EQ(opened.count(), 1);
    const QRect cell = m_grid->visualRect(m_grid->Model()->index(2, dgcFolder));
    QTest::mouseDClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    // One more request, not two, although a simulated double-click also contains single clicks.
    EXPECT_EQ(opened.count(), 2);
    // Row 2 is a3.jpg, the third image and a member of the first group.
    EXPECT_EQ(m_grid->CurrentImage(), m_finder.Images[2].get());
    EXPECT_EQ(m_grid->CurrentGroup(), m_finder.Groups[0].get());
}

TEST_F(DupGridTest, CtrlASelectsEveryRow)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    QTest::keyClick(m_grid.get(), Qt::Key_A, Qt::ControlModifier);
    // The rows of the three groups together: 3 + 2 + 4.
    EXPECT_EQ(m_grid->selectionModel()->selectedRows().size(), 9);
}

// Whether every group's rows lie together, and the images in each group's member order.
void ExpectGroupsContiguous(const TDupGridModel& model)
{
    // Groups already met while walking down the rows. Inserting one a second time fails, which
    // means other rows came between its own.
    std::set<const TPyxGroup*> seen;
    const TPyxGroup* previous = nullptr;
    int member = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const TPyxGroup* group = model.GroupAt(row);
        if (group != previous) {
            EXPECT_TRUE(seen.insert(group).second) << "group split at row " << row;
            previous = group;
            member = 0;
        }
        // The row must match the member at the same place in its group, so a sort that keeps
        // groups together also has to reorder the members inside each group.
        EXPECT_EQ(group->Item(member++), model.ImageAt(row));
    }
}

// Expected is written as RowLayout gives it: a comma inside a group, a bar between groups.
struct TGroupSortCase
{
    const char* Name;
    int Column;
    Qt::SortOrder Order;
    const char* Expected;
};

class DupGridSortTest : public DupGridTest, public ::testing::WithParamInterface<TGroupSortCase>
{};

TEST_P(DupGridSortTest, KeepsGroupsTogether)
{
    const TGroupSortCase& c = GetParam();
    // The values are chosen so that the columns give different orders. Similarity is left out for
    // echo.jpg and lima.jpg and is therefore 0.
    BuildGroups(m_finder,
                {{{"/z/Kilo.jpg", 40, 10, 10, TimeAt(4), 0.96f}, {"/a/echo.jpg", 10, 30, 30, TimeAt(1)}},
                 {{"/m/Bravo.jpg", 30, 20, 20, TimeAt(3), 0.99f}, {"/c/lima.jpg", 20, 5, 5, TimeAt(2)}}});
    m_grid->DoAutoSelect2(false);
    // Row 1 is echo.jpg. Several of the sorts move it, so the check further down must find it by
    // image and not by row number.
    m_grid->SelectRow(1);
    QSignalSpy busy(m_grid.get(), &TDupGrid::PreparingResults);
    m_grid->SortByColumn(c.Column, c.Order, true);
    EXPECT_EQ(Layout(), c.Expected);
    ExpectGroupsContiguous(*m_grid->Model());
    // The image selected before the sort is selected again.
    EXPECT_EQ(m_grid->CurrentImage()->FileName, QStringLiteral("echo.jpg"));
    // The signal comes as a pair around the sort: true at the start, false at the end.
    ASSERT_EQ(busy.count(), 2);
    EXPECT_TRUE(busy[0][0].toBool());
    EXPECT_FALSE(busy[1][0].toBool());
    EXPECT_EQ(m_grid->horizontalHeader()->sortIndicatorSection(), c.Column);
    EXPECT_TRUE(m_boxes.empty());
}

// Members are sorted first, then the groups by their leading member. By size, descending, the
// groups become 40,10 and 30,20, and 40 goes before 30. Names ignore case, or Kilo.jpg would come
// before echo.jpg. By similarity the images with 0 follow the others even in ascending order. By
// group, only the groups change places and the members keep their order.
const TGroupSortCase GroupSortCases[] = {
    {"FileName", dgcFileName, Qt::AscendingOrder, "Bravo.jpg,lima.jpg|echo.jpg,Kilo.jpg"},
    {"FileNameDescending", dgcFileName, Qt::DescendingOrder, "lima.jpg,Bravo.jpg|Kilo.jpg,echo.jpg"},
    {"Folder", dgcFolder, Qt::AscendingOrder, "echo.jpg,Kilo.jpg|lima.jpg,Bravo.jpg"},
    {"Dimensions", dgcDimensions, Qt::AscendingOrder, "lima.jpg,Bravo.jpg|Kilo.jpg,echo.jpg"},
    {"FileSizeDescending", dgcFileSize, Qt::DescendingOrder, "Kilo.jpg,echo.jpg|Bravo.jpg,lima.jpg"},
    {"Date", dgcDateTime, Qt::AscendingOrder, "echo.jpg,Kilo.jpg|lima.jpg,Bravo.jpg"},
    {"Similarity", dgcSimilarity, Qt::AscendingOrder, "Kilo.jpg,echo.jpg|Bravo.jpg,lima.jpg"},
    {"GroupDescending", dgcGroup, Qt::DescendingOrder, "Bravo.jpg,lima.jpg|Kilo.jpg,echo.jpg"},
};

INSTANTIATE_TEST_SUITE_P(Columns, DupGridSortTest, ::testing::ValuesIn(GroupSortCases),
                         [](const ::testing::TestParamInfo<TGroupSortCase>& info) {
                             return info.param.Name;
                         });

TEST_F(DupGridTest, WithoutGroupOrderRowsOfGroupsMix)
{
    // Rows are now ordered as one list, regardless of the group they belong to.
    m_settings->PreserveGroupOrder = false;
    m_finder.Phase = spDone;
    BuildGroups(m_finder, {{{"/z/a.jpg"}, {"/b/b.jpg"}}, {{"/c/c.jpg"}, {"/a/d.jpg"}}});
    m_grid->DoAutoSelect2(false);
    m_grid->SelectRow(0);
    m_grid->SortByColumn(dgcFolder, Qt::AscendingOrder, true);
    // Folders run /a/, /b/, /c/, /z/. Neighbouring rows belong to different groups each time,
    // hence a bar at every step.
    EXPECT_EQ(Layout(), "d.jpg|b.jpg|c.jpg|a.jpg");
    EXPECT_EQ(m_grid->CurrentImage()->FileName, QStringLiteral("a.jpg"));
    // Only the order of the rows changed. The group still has a.jpg as its first member, unlike
    // after a sort that keeps groups together.
    EXPECT_EQ(m_finder.Groups[0]->Item(0)->FileName, QStringLiteral("a.jpg"));
}

TEST_F(DupGridTest, HeaderClickSortsAndSkipsTheCheckColumn)
{
    m_settings->PreserveGroupOrder = false;
    BuildGroups(m_finder, {{{"/p/b.jpg", 2}, {"/p/a.jpg", 1}}});
    m_grid->DoAutoSelect2(false);
    QHeaderView* header = m_grid->horizontalHeader();
    const auto clickHeader = [&](int column) {
        // Aims at the middle of the section, since a press near its edge would start a resize
        // instead of a sort.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    clickHeader(dgcFileSize);
    EXPECT_EQ(Layout(), "a.jpg,b.jpg");
    // A second click on the same header turns the order round: sizes 2, 1 in place of 1, 2.
    clickHeader(dgcFileSize);
    EXPECT_EQ(Layout(), "b.jpg,a.jpg");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(dgcCheck);
    // A click on the check column changes neither the indicator nor the rows nor the model's sort
    // column.
    EXPECT_EQ(header->sortIndicatorSection(), dgcFileSize);
    EXPECT_EQ(Layout(), "b.jpg,a.jpg");
    EXPECT_EQ(m_grid->Model()->SortColumn(), dgcFileSize);
}

TEST_F(DupGridTest, SortNoticeUntilItsBoxIsTicked)
{
    ClearUserSettings();
    m_finder.Phase = spDone;
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    int shown = 0;
    // The notice is a modal form of its own and does not pass through the hook, so it has to be
    // answered by a timer. Call this before the sort, which does not return while the notice is
    // open.
    const auto answerNotice = [&](bool tick) {
        // tick is captured by value because the timer fires after this helper has returned; shown
        // lives as long as the test and can be shared.
        QTimer::singleShot(0, [&, tick] {
            auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            ++shown;
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Information"));
            EXPECT_TRUE(form->MessageLabel->text().startsWith(
                QStringLiteral("Items are sorted without breaking the groups.")));
            ASSERT_NE(form->DontShowCheckBox, nullptr);
            EXPECT_EQ(form->DontShowCheckBox->text(), QStringLiteral("&Don't show this message again."));
            form->DontShowCheckBox->setChecked(tick);
            form->findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
    };
    answerNotice(false);
    m_grid->SortByColumn(dgcFileSize, Qt::AscendingOrder, true);
    EXPECT_EQ(shown, 1);
    // Closed without the tick, so the next sort shows the notice again.
    EXPECT_FALSE(m_grid->HideSortNotice);
    answerNotice(true);
    m_grid->SortByColumn(dgcFileSize, Qt::DescendingOrder, true);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(m_grid->HideSortNotice);
    // No answer is queued for this sort: a notice appearing here would stay open.
    m_grid->SortByColumn(dgcFileName, Qt::DescendingOrder, true);
    QApplication::processEvents();
    EXPECT_EQ(shown, 2);
    // The tick lasts for the run, until the next scan: nothing of it reaches the store.
    EXPECT_FALSE(ReadRegBool(QString(), QStringLiteral("HidePreserveGroupsWarning"), false));
    // Resetting the flag by hand brings the notice back, as the third answer shows.
    m_grid->HideSortNotice = false;
    answerNotice(false);
    m_grid->SortByColumn(dgcFileName, Qt::AscendingOrder, true);
    EXPECT_EQ(shown, 3);
}

TEST_F(DupGridTest, PopupItemsNeedASelectedRow)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    // The rows stay; only the selection goes, so the disabled state comes from the selection and
    // not from an empty grid.
    m_grid->clearSelection();
    EXPECT_FALSE(m_grid->RemoveFromListMenu->isEnabled());
    EXPECT_FALSE(m_grid->CheckSelectedMenu->isEnabled());
    m_grid->SelectRow(2);
    for (QAction* action : m_grid->PopupMenu()->actions())
        EXPECT_EQ(action->isEnabled(), true) << action->text().toStdString();
    // The default action is the one a double-click stands for, and menus show it in bold.
    EXPECT_EQ(m_grid->PopupMenu()->defaultAction(), m_grid->OpenMenu);
    EXPECT_EQ(m_grid->RemoveFromListMenu->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(m_grid->CheckAllExceptExcludedMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
}

TEST_F(DupGridTest, RemoveGroupTakesEveryGroupOfTheSelection)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    QSignalSpy changes(m_grid.get(), &TDupGrid::CheckStatesChanged);
    QSignalSpy removing(m_grid.get(), &TDupGrid::ImagesAboutToBeRemoved);
    m_grid->SelectRow(1);
    // Adds row 6 to the selection without moving the current row. Rows 1 and 6 lie in groups 1 and
    // 3.
    m_grid->selectionModel()->select(m_grid->Model()->index(6, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_grid->RemoveGroupMenu->trigger();
    // One question covers both groups.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].Text,
              QStringLiteral("Do you want to remove the selected item's group from the list (no "
                             "files will be deleted)?"));
    EXPECT_EQ(Layout(), "b1.jpg,b2.jpg");
    EXPECT_EQ(m_finder.Groups.size(), 1u);
    // Groups 1 and 3 take their 3 and 4 images with them, leaving 2 of 9; the engine drops the
    // records, not just the rows.
    EXPECT_EQ(m_finder.Images.size(), 2u);
    // The current row keeps its number, which is now b2.jpg.
    EXPECT_EQ(CurrentRow(), 1);
    EXPECT_EQ(changes.count(), 1);
    // Announced once for the whole batch of seven images.
    EXPECT_EQ(removing.count(), 1);
}

TEST_F(DupGridTest, RemoveFromListKeepsRowsGroupsAndImagesConsistent)
{
    BuildThreeGroups();
    // What an equal-size scan leaves besides the groups: the count and the size index.
    m_finder.ImageCount = static_cast<std::int32_t>(m_finder.Images.size());
    for (const auto& image : m_finder.Images) {
        // The first access to a size creates an empty entry, which then gets its group. The sizes
        // are all different here, so there are nine entries with one image each.
        auto& sameSize = m_finder.SizeIndex[image->FileSize];
        if (!sameSize)
            sameSize = std::make_unique<TPyxGroup>();
        sameSize->Add(image.get());
    }
    m_grid->DoAutoSelect2(false);
    // Rows 3 and 4 are the whole of group 2 and row 0 is one member of group 1, so one removal
    // covers both a group that vanishes and a group that shrinks.
    m_grid->SelectRow(3);
    m_grid->selectionModel()->select(m_grid->Model()->index(4, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_grid->selectionModel()->select(m_grid->Model()->index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    m_answer = false;
    m_grid->RemoveFromList();
    // A declined question leaves every image in the engine.
    EXPECT_EQ(m_finder.Images.size(), 9u);

    m_answer = true;
    // The key takes the same path as RemoveFromList, question included.
    QTest::keyClick(m_grid.get(), Qt::Key_Delete);
    EXPECT_EQ(
        m_boxes.back().Text,
        QStringLiteral("Do you want to remove the selected items from the list (no files will be deleted)?"));
    EXPECT_EQ(Layout(), "a2.jpg,a3.jpg|c1.jpg,c2.jpg,c3.jpg,c4.jpg");
    EXPECT_EQ(m_finder.Images.size(), 6u);
    ASSERT_EQ(m_finder.Groups.size(), 2u);
    // Group 1 still has two members after losing a1.jpg, so it stays a group of duplicates.
    EXPECT_EQ(m_finder.Groups[0]->Count(), 2);
    EXPECT_EQ(m_finder.DuplicateFileCount(), m_grid->Model()->rowCount());
    // Row number 3 is kept; after the removal it holds c2.jpg.
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_EQ(m_finder.ImageCount, 6);
    // Compared by address alone, so an index entry left behind for a removed image is reported
    // without being read.
    std::unordered_set<const TPyxImage*> owned;
    for (const auto& image : m_finder.Images)
        owned.insert(image.get());
    int indexed = 0;
    for (const auto& [size, sameSize] : m_finder.SizeIndex)
        for (const TPyxImage* image : *sameSize) {
            ++indexed;
            EXPECT_EQ(owned.count(image), 1u) << "the size index keeps a removed image";
        }
    // Counts the other way: the index must not have lost an image that is still there.
    EXPECT_EQ(indexed, 6);
}

// The desktop opens the file, or shows its folder where no file manager answers; a file that is
// gone gives a message instead.
TEST_F(DupGridTest, OpenWithProgramAndLocateGoToTheDesktop)
{
    // No session bus: no file manager of the desktop running the tests may answer.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString folder = TestHomeDir() + QStringLiteral("located/");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("there.jpg"));
    // An empty file is enough, as it only has to exist.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // TImageSpec holds bare character pointers, so the two byte arrays must be named variables
    // that live until BuildGroups has copied the names.
    const QByteArray there = file.fileName().toUtf8();
    const QByteArray gone = (folder + QStringLiteral("gone.jpg")).toUtf8();
    BuildGroups(m_finder, {{{there.constData()}, {gone.constData()}}});
    m_grid->DoAutoSelect2(false);
    TUrlCatcher catcher;
    // From here on, file URLs opened through QDesktopServices go to the catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");

    m_grid->SelectRow(0);
    m_grid->OpenWithMenu->trigger();
    ASSERT_EQ(catcher.Opened.size(), 1);
    EXPECT_EQ(catcher.Opened[0], QUrl::fromLocalFile(file.fileName()));

    m_grid->LocateMenu->trigger();
    ASSERT_EQ(catcher.Opened.size(), 2);
    // With no file manager to select the file in, its folder is opened instead.
    EXPECT_EQ(catcher.Opened[1], QUrl::fromLocalFile(folder));

    m_grid->SelectRow(1);
    m_grid->OpenWithMenu->trigger();
    // The handler is a local object, so it is unregistered before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].Kind, mbkError);
    EXPECT_TRUE(m_boxes[0].Text.contains(QStringLiteral("gone.jpg")));
    // The missing file was reported in a box and no URL was opened for it.
    EXPECT_EQ(catcher.Opened.size(), 2);
}

TEST_F(DupGridTest, UncheckGroupClearsTheWholeGroup)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(true);
    // Images[5] is c1.jpg. It now carries a manual check next to the automatic ones of its group,
    // and both kinds must go.
    m_finder.Images[5]->CheckState = icsUserChecked;
    // Row 6 is another member of the same group: the command works on the group of the current
    // row, whichever member that is.
    m_grid->SelectRow(6);
    m_grid->UncheckCurrentGroup();
    EXPECT_EQ(Checks(), "011"
                        "10"
                        "0000");
}

// A new grid on the desktop's font: no caption is cut, and a date and time fit whole.
TEST_F(DupGridTest, InitialColumnsShowTheirCaptionsAndAWholeDate)
{
    BuildThreeGroups();
    // A grid of its own, without a restored layout, so the widths are the initial ones.
    TDupGrid fresh;
    fresh.SetEngine(&m_finder, m_settings.get());
    fresh.DoAutoSelect2(false);
    QHeaderView* header = fresh.horizontalHeader();
    for (int column = dgcFileName; column < DupGridColumnCount; ++column)
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "column " << column;
    const QString date = fresh.Model()->data(fresh.Model()->index(0, dgcDateTime)).toString();
    ASSERT_FALSE(date.isEmpty());
    // Strictly wider than the text, because the cell also needs its margins.
    EXPECT_GT(header->sectionSize(dgcDateTime), fresh.fontMetrics().horizontalAdvance(date));
    // Never narrower than the width made for the small face (the file name is sized to its
    // content).
    EXPECT_GE(header->sectionSize(dgcFolder), 124);
}

TEST_F(DupGridTest, ColumnVisibilityAndStoredLayout)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    // One bit for each column, set when the column is shown. The bits of the folder and the check
    // column are cleared.
    m_settings->Columns = 0x7FFFFFFF & ~(1u << dgcFolder) & ~(1u << dgcCheck);
    m_grid->ApplyColumnVisibility();
    // The check column stays visible whatever its bit says.
    EXPECT_FALSE(m_grid->isColumnHidden(dgcCheck));
    EXPECT_TRUE(m_grid->isColumnHidden(dgcFolder));
    EXPECT_FALSE(m_grid->isColumnHidden(dgcGroup));
    m_grid->horizontalHeader()->resizeSection(dgcDateTime, 222);
    m_grid->SortByColumn(dgcFileSize, Qt::DescendingOrder, false);
    m_grid->SaveLayout();

    TDupGrid other;
    // A second grid takes its widths and its sorting from what the first one saved.
    other.SetEngine(&m_finder, m_settings.get());
    other.RestoreLayout();
    EXPECT_TRUE(other.isColumnHidden(dgcFolder));
    EXPECT_EQ(other.horizontalHeader()->sectionSize(dgcDateTime), 222);
    EXPECT_EQ(other.horizontalHeader()->sortIndicatorSection(), dgcFileSize);
    // The sort column must reach the model too, not just the arrow in the header.
    EXPECT_EQ(other.Model()->SortColumn(), dgcFileSize);
}

TEST_F(DupGridTest, ClearDropsRowsBeforeTheEngineChanges)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(false);
    m_grid->SelectRow(2);
    m_grid->SortByColumn(dgcFileName, Qt::AscendingOrder, false);
    // The sort has left a plain pointer to an image of the engine in the grid.
    ASSERT_NE(m_grid->SortFocusImage, nullptr);
    // The grid has to let go first: m_finder.Clear() destroys the images that its rows and
    // SortFocusImage point to.
    m_grid->Clear();
    EXPECT_EQ(m_grid->SortFocusImage, nullptr);
    m_finder.Clear();
    // Lets pending events run, then forces a paint, so that any row still held would be drawn from
    // the emptied engine.
    QTest::qWait(1);
    m_grid->repaint();
    EXPECT_EQ(m_grid->Model()->rowCount(), 0);
}

TEST_F(DupGridTest, RowsPaintWithoutErrors)
{
    BuildThreeGroups();
    m_grid->DoAutoSelect2(true);
    m_grid->SelectRow(0);
    // Grabbing draws the grid at once, with checked, unchecked and selected rows in the picture.
    const QImage shot = m_grid->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    m_grid->SetSimilarityLowBound(99);
    EXPECT_EQ(m_grid->SimilarityLowBound(), 99);
}

} // namespace

#include "dupgrid_test.moc"
