// The quick-check dialog over a small set of results: what it shows, the rule commands, the
// commands that ignore the rules, and the rules it stores.
#include "ui/quickcheckform.h"

#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "tests/ui/dialogtest.h"
#include "ui/ruleedits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Puts four images in two groups into the global finder and opens the dialog with host callbacks
// that record what it asks for. The tests set the rules in Settings before Open(), click the
// dialog's buttons, then compare States() and the recorded selection and counts with what should
// have happened.
class QuickCheckFormTest : public TDialogTest
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        Finder = std::make_unique<TPyxFinder>();
        // Two groups: /r/a/ holds a jpg and a png, /r/b/ a jpg and a gif; sizes 100 .. 400.
        const char* names[] = {"/r/a/one.jpg", "/r/a/two.png", "/r/b/three.jpg", "/r/b/four.gif"};
        for (int i = 0; i < 4; ++i) {
            // The finder owns the images and this fixture keeps raw pointers in the same order, so
            // images[i] is names[i] with 100 * (i + 1) bytes: images[1] is two.png with 200.
            Finder->Images.push_back(
                std::make_unique<TPyxImage>(QString::fromLatin1(names[i]), 100 * (i + 1), 1));
            images.push_back(Finder->Images.back().get());
        }
        for (int g = 0; g < 2; ++g) {
            Finder->Groups.push_back(std::make_unique<TPyxGroup>());
            Finder->Groups.back()->ID = g + 1;
            // Group g takes images 2g and 2g + 1, so group 1 holds images 0 and 1 and group 2
            // holds 2 and 3. The order within a group matters to the test of "all except first".
            Finder->Groups.back()->Add(images[2 * g]);
            Finder->Groups.back()->Add(images[2 * g + 1]);
        }
    }
    void TearDown() override
    {
        // This destroys the images, so the pointers left in the fixture dangle from here on and
        // must not be read.
        Finder.reset();
        TDialogTest::TearDown();
    }

    // Sets the callbacks before the dialog is shown. They capture this fixture, so the returned
    // form must not outlive the test. CheckAll and UncheckAll are left unset, for the test that
    // needs them to supply.
    std::unique_ptr<TQuickCheckForm> Open()
    {
        auto form = std::make_unique<TQuickCheckForm>();
        form->Host.CheckStatesChanged = [this] { ++changes; };
        form->Host.SelectImages = [this](const std::vector<TPyxImage*>& chosen) { selected = chosen; };
        form->Host.Refill = [this] { ++refills; };
        form->show();
        return form;
    }

    // Check states as plain numbers in the order of creation: 0 is unchecked, 1 auto-checked and 2
    // checked by the user.
    std::vector<int> States() const
    {
        std::vector<int> states;
        for (const TPyxImage* image : images)
            states.push_back(image->CheckState);
        return states;
    }

    std::vector<TPyxImage*> images;
    // Replaced as a whole by each SelectImages call, so a call without matches empties it.
    std::vector<TPyxImage*> selected;
    int changes = 0;
    int refills = 0;
};

TEST_F(QuickCheckFormTest, ShowsTheStoredRules)
{
    Settings->SetQuickCheckExt(QStringLiteral("*.jpg|*.png"));
    Settings->QuickCheckFolders = {QStringLiteral("/r/a/")};
    Settings->QuickCheckBiggerFiles = true;
    Settings->QuickCheckBiggerFileSize = 7;
    Settings->QuickCheckBiggerFileSizeType = 1;
    // The date is a count of days from 30 December 1899: 45000 is 15 March 2023, and the .5 is
    // noon, which the date field leaves out.
    Settings->QuickCheckOlderFilesDate64 = 45000.5;
    Settings->SetQuickCheckFileNameWords(QStringLiteral("one|two"));
    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("QuickCheckForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quick Check/Uncheck"));
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*form, "ExtCheckListBox")), QStringList({"*.jpg", "*.png"}));
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*form, "FoldersListBox")), QStringList({"/r/a/"}));
    EXPECT_EQ(Control<QSpinBox>(*form, "BiggerFileSize")->value(), 7);
    EXPECT_TRUE(Control<QSpinBox>(*form, "BiggerFileSize")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*form, "BiggerFileSizeType")->currentIndex(), 1);
    // A rule that is off still shows its stored value, but its field is disabled. The date and the
    // words below follow the same pattern.
    EXPECT_FALSE(Control<QSpinBox>(*form, "SmallerFileSize")->isEnabled());
    EXPECT_EQ(Control<QDateEdit>(*form, "OlderFilesDateTime")->date(), QDate(2023, 3, 15));
    EXPECT_FALSE(Control<QDateEdit>(*form, "OlderFilesDateTime")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(*form, "ExcludeFileNameWords")->text(), QStringLiteral("one|two"));
    EXPECT_FALSE(Control<QLineEdit>(*form, "ExcludeFileNameWords")->isEnabled());
    // Switching a rule on writes it at once.
    Control<QCheckBox>(*form, "QuickCheckSmallerFiles")->setChecked(true);
    // No button or close comes between this change and the read of Settings, so the number too
    // must be written as it is entered.
    Control<QSpinBox>(*form, "SmallerFileSize")->setValue(250);
    EXPECT_TRUE(Settings->QuickCheckSmallerFiles);
    EXPECT_EQ(Settings->QuickCheckSmallerFileSize, 250);
    EXPECT_TRUE(Control<QSpinBox>(*form, "SmallerFileSize")->isEnabled());
}

TEST_F(QuickCheckFormTest, CheckAndUncheckChangeOnlyTheMatchingRows)
{
    Settings->QuickCheckFolders = {QStringLiteral("/r/a/")};
    // One auto-checked image lies inside the rule's folder and one outside. The states start as 0,
    // 1, 0, 1, and Check must raise the first two to 2 without touching the last.
    images[1]->CheckState = icsAutoChecked;
    images[3]->CheckState = icsAutoChecked;
    auto form = Open();
    Control<QPushButton>(*form, "CheckButton")->click();
    EXPECT_EQ(States(), std::vector<int>({2, 2, 0, 1}));
    // One notification covers the whole command, although two images changed.
    EXPECT_EQ(changes, 1);
    Control<QPushButton>(*form, "CheckButton")->click();
    EXPECT_EQ(States(), std::vector<int>({2, 2, 0, 1}));
    // Uncheck restores the matching rows to 0, the auto-checked one among them; /r/b/ keeps its states.
    images[1]->CheckState = icsAutoChecked;
    Control<QPushButton>(*form, "UncheckButton")->click();
    EXPECT_EQ(States(), std::vector<int>({0, 0, 0, 1}));

    // Every enabled rule must hold: folder /r/a/ and bigger than 150 bytes leaves two.png.
    Control<QCheckBox>(*form, "QuickCheckBiggerFiles")->setChecked(true);
    // Of the sizes 100, 200, 300 and 400, the last three pass 150, but the 300 and 400 byte files
    // lie in /r/b/ and fail the folder rule.
    Control<QSpinBox>(*form, "BiggerFileSize")->setValue(150);
    Control<QPushButton>(*form, "CheckButton")->click();
    EXPECT_EQ(States(), std::vector<int>({0, 2, 0, 1}));
    // Unchecking by rule cleared a manual check above without asking, unlike Uncheck All.
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(QuickCheckFormTest, WithoutRulesNothingMatches)
{
    auto form = Open();
    // Filled beforehand so that an empty list at the end proves the Select command did report its
    // empty result, rather than never calling back.
    selected = {images[0]};
    for (const char* command : {"CheckButton", "UncheckButton", "SelectButton"})
        Control<QPushButton>(*form, command)->click();
    EXPECT_EQ(States(), std::vector<int>({0, 0, 0, 0}));
    EXPECT_TRUE(selected.empty());
}

TEST_F(QuickCheckFormTest, SelectSelectsTheMatchesAndChangesNoState)
{
    // The rules as the dialog shows them count: the mask unchecked there no longer matches.
    Settings->SetQuickCheckExt(QStringLiteral("*.jpg|*.gif"));
    images[2]->CheckState = icsUserChecked;
    auto form = Open();
    auto* masks = Control<QListWidget>(*form, "ExtCheckListBox");
    // The next step edits the mask by position, so a different order would make the rest
    // meaningless.
    ASSERT_EQ(masks->item(1)->text(), QStringLiteral("*.gif"));
    masks->item(1)->setCheckState(Qt::Unchecked);
    Control<QPushButton>(*form, "SelectButton")->click();
    // With *.gif unchecked, *.jpg remains and matches one.jpg and three.jpg; four.gif drops out.
    EXPECT_EQ(selected, std::vector<TPyxImage*>({images[0], images[2]}));
    EXPECT_EQ(States(), std::vector<int>({0, 0, 2, 0}));
    EXPECT_EQ(changes, 0); // nothing marked modified
}

TEST_F(QuickCheckFormTest, CheckAllExceptFirstLeavesOneUncheckedImagePerGroup)
{
    images[0]->CheckState = icsUserChecked;
    auto form = Open();
    Control<QPushButton>(*form, "CheckAllExceptFirstButton")->click();
    // The first image of a group ends unchecked even if the user had checked it, as image 0 was;
    // the second goes to 2.
    EXPECT_EQ(States(), std::vector<int>({0, 2, 0, 2}));
    EXPECT_EQ(refills, 1);
}

TEST_F(QuickCheckFormTest, CheckAllAndUncheckAllGoToTheMainWindowsCommands)
{
    int checkAll = 0;
    int uncheckAll = 0;
    auto form = Open();
    form->Host.CheckAll = [&checkAll] { ++checkAll; };
    form->Host.UncheckAll = [&uncheckAll] { ++uncheckAll; };
    Control<QPushButton>(*form, "CheckAllButton")->click();
    Control<QPushButton>(*form, "UncheckAllButton")->click();
    EXPECT_EQ(checkAll, 1);
    EXPECT_EQ(uncheckAll, 1);
    // The handlers above only count, so unchanged states show that the dialog leaves the work to
    // them.
    EXPECT_EQ(States(), std::vector<int>({0, 0, 0, 0}));

    // Without them the dialog does the same on the results, asking before it undoes manual checks.
    form->Host.CheckAll = {};
    form->Host.UncheckAll = {};
    Control<QPushButton>(*form, "CheckAllButton")->click();
    EXPECT_EQ(States(), std::vector<int>({2, 2, 2, 2}));
    // Check All has just set every state to 2, which counts as manual, so Uncheck All must ask.
    // Refusing keeps the checks; the later true clears them.
    boxes.Answers = {false};
    Control<QPushButton>(*form, "UncheckAllButton")->click();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(QStringLiteral("You have checked some images manually.")));
    EXPECT_EQ(States(), std::vector<int>({2, 2, 2, 2}));
    boxes.Answers = {true};
    Control<QPushButton>(*form, "UncheckAllButton")->click();
    EXPECT_EQ(States(), std::vector<int>({0, 0, 0, 0}));
}

TEST_F(QuickCheckFormTest, ClosingStoresTheMasksWordsAndFolders)
{
    Settings->SetQuickCheckExt(QStringLiteral("*.jpg|*.png"));
    Settings->QuickCheckFolders = {QStringLiteral("/r/a/")};
    // Pass 0 closes by button, pass 1 by Escape. The second dialog starts from what the first
    // left: "*.jpg|*.png" becomes "*.png", and unchecking that one leaves an empty string.
    for (const int way : {0, 1}) {
        auto form = Open();
        auto* masks = Control<QListWidget>(*form, "ExtCheckListBox");
        masks->item(0)->setCheckState(Qt::Unchecked);
        // The blanks at both ends must be gone in the stored words, while the wildcard stays.
        Control<QLineEdit>(*form, "ExcludeFileNameWords")->setText(QStringLiteral("  DSC*  "));
        // Stands in for the folder picker. It returns the path without a closing slash, yet the
        // list ends up with "/r/b/", and only once although both passes add it.
        form->PickFolders = [](const QString&) { return QStringList{QStringLiteral("/r/b")}; };
        Control<QPushButton>(*form, "AddFolderButton")->click();
        if (way == 0)
            Control<QPushButton>(*form, "CloselButton")->click();
        else
            QTest::keyClick(masks, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
        const auto stored = Stored();
        EXPECT_EQ(stored->QuickCheckExt, way == 0 ? QStringLiteral("*.png") : QString()) << way;
        EXPECT_EQ(stored->QuickCheckFileNameWords, QStringLiteral("DSC*"));
    }
    // Folders of the store are kept only while they exist, so the settings object is looked at.
    EXPECT_EQ(Settings->QuickCheckFolders, QStringList({"/r/a/", "/r/b/"}));
}

} // namespace
