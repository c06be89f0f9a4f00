// The exclusion dialog on a private settings store: what it shows, the extension masks it
// takes, the rules it writes at once, and what only OK writes.
#include "ui/excludeform.h"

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

#include <cmath>

namespace {

// Each test writes rules into the shared Settings, opens the dialog, works its controls by object
// name, and then looks at Settings or at what Stored reads back. Settings must be filled before
// the dialog opens, since its controls take their first values from there. Two kinds of data take
// different paths: the size and date rules reach Settings as soon as a control changes, while the
// extension list and the file name words wait for OK. Comparing Settings with Stored tells what is
// in force from what has been saved.
class ExcludeFormTest : public TDialogTest
{
protected:
    // The form is shown with show() and not run with exec(), so the call returns at once and the
    // test can drive the controls itself. The caller owns the form, which can still be queried for
    // its result after it has closed.
    std::unique_ptr<TExcludeForm> Open()
    {
        auto form = std::make_unique<TExcludeForm>();
        form->show();
        return form;
    }
};

TEST_F(ExcludeFormTest, ShowsTheStoredRules)
{
    // SetExcludeExt supplies all masks shown in the list, and ExcludeExtList names the ones that
    // are ticked. The capitals in *.GIF check that a mask is matched without regard to case: the
    // *.gif item must come up checked.
    Settings->SetExcludeExt(QStringLiteral("*.png|*.gif"));
    Settings->ExcludeExtList = {QStringLiteral("*.GIF")};
    Settings->DoNotMarkSmallerFileSize = true;
    Settings->SmallerFileSize = 250;
    Settings->SmallerFileSizeType = 1;
    Settings->BiggerFileSize = std::int64_t(1) << 40; // more than the spin edit holds
    Settings->DoNotMarkOlderFiles = true;
    Settings->OlderFilesDate64 = 45000.75; // 2023-03-15, 18:00
    Settings->SetExcludeFileNameWords(QStringLiteral("DSC*|copy"));
    Settings->DoNotMarkFileNames = false;
    Settings->DoNotMarkFolders = true;

    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("ExcludeForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Exclude Files From Auto Check"));
    auto* list = Control<QListWidget>(*form, "ExtCheckListBox");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("*.png"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Control<QSpinBox>(*form, "SmallerFileSize")->value(), 250);
    EXPECT_TRUE(Control<QSpinBox>(*form, "SmallerFileSize")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*form, "SmallerFileSizeType")->currentText(), QStringLiteral("KBytes"));
    // The stored 2^40 does not fit an int, so the spin box shows its upper end, 2147483647, and
    // not a wrapped number. Its rule was not switched on, so number and unit are both disabled.
    EXPECT_EQ(Control<QSpinBox>(*form, "BiggerFileSize")->value(), 2147483647);
    EXPECT_FALSE(Control<QSpinBox>(*form, "BiggerFileSize")->isEnabled());
    EXPECT_FALSE(Control<QComboBox>(*form, "BiggerFileSizeType")->isEnabled());
    // The day fraction .75 must not push the date on to the next day.
    EXPECT_EQ(Control<QDateEdit>(*form, "OlderFilesDateTime")->date(), QDate(2023, 3, 15));
    EXPECT_TRUE(Control<QDateEdit>(*form, "OlderFilesDateTime")->isEnabled());
    EXPECT_FALSE(Control<QDateEdit>(*form, "NewerFilesDateTime")->isEnabled());
    // The words rule is off: its edit and "Match full path" are disabled, with their values.
    EXPECT_EQ(Control<QLineEdit>(*form, "ExcludeFileNameWords")->text(), QStringLiteral("DSC*|copy"));
    EXPECT_FALSE(Control<QLineEdit>(*form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(*form, "DoNotMarkFolders")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "DoNotMarkFolders")->isEnabled());
    // Ticking the rule enables its two dependent controls at once, without reopening the dialog.
    Control<QCheckBox>(*form, "DoNotMarkFileNames")->setChecked(true);
    EXPECT_TRUE(Control<QLineEdit>(*form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(*form, "DoNotMarkFolders")->isEnabled());
}

struct TMaskCase
{
    const char* Name;
    const char* Typed;
    QStringList Expected; // the list after typing into a list holding *.jpg
};

// GoogleTest finds this overload by argument type and uses it in its messages. Without it the
// parameter would be printed as raw bytes, which differ from run to run because they contain
// pointers.
void PrintTo(const TMaskCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ExcludeMaskTest : public ExcludeFormTest, public ::testing::WithParamInterface<TMaskCase>
{};

// The list starts with *.jpg alone, so each case shows either one added mask or an unchanged list.
// Refused text is dropped silently: no message box may appear.
TEST_P(ExcludeMaskTest, AddsOnlyNewMasksOfTheFormStarDotExt)
{
    Settings->SetExcludeExt(QStringLiteral("*.jpg"));
    auto form = Open();
    auto* edit = Control<QLineEdit>(*form, "ExtEdit");
    edit->setText(QString::fromUtf8(GetParam().Typed));
    // Enter in the edit adds, like the button, and does not close the dialog.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*form, "ExtCheckListBox")), GetParam().Expected);
    EXPECT_EQ(edit->text(), QString::fromUtf8(GetParam().Typed)); // the edit keeps its text
    EXPECT_TRUE(boxes.Boxes.empty());
}

// The blanks around *.tif are removed from the added mask but not from the edit. *.JPG counts as a
// duplicate of *.jpg, and "*." is refused because nothing follows the dot.
const TMaskCase MaskCases[] = {
    {"New", "*.png", {"*.jpg", "*.png"}}, {"BlanksTrimmed", "  *.tif ", {"*.jpg", "*.tif"}},
    {"SameMask", "*.jpg", {"*.jpg"}},     {"OtherCase", "*.JPG", {"*.jpg"}},
    {"BareExtension", "jpg", {"*.jpg"}},  {"DotExtension", ".jpg", {"*.jpg"}},
    {"StarDotOnly", "*.", {"*.jpg"}},     {"Empty", "", {"*.jpg"}},
};

INSTANTIATE_TEST_SUITE_P(Exclude, ExcludeMaskTest, ::testing::ValuesIn(MaskCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ExcludeFormTest, OKStoresTheCheckedMasksAndTheTrimmedWords)
{
    Settings->SetExcludeExt(QStringLiteral("*.png|*.gif|*.bmp"));
    Settings->ExcludeExtList = {QStringLiteral("*.png"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")};
    auto form = Open();
    auto* list = Control<QListWidget>(*form, "ExtCheckListBox");
    list->item(1)->setCheckState(Qt::Unchecked);
    Control<QLineEdit>(*form, "ExtEdit")->setText(QStringLiteral("*.tga"));
    // A mask added by the button starts out ticked: *.tga is stored below although the test never
    // checks it.
    Control<QPushButton>(*form, "AddButton")->click();
    Control<QLineEdit>(*form, "ExcludeFileNameWords")->setText(QStringLiteral("  DSC*|copy  "));
    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);

    const auto stored = Stored();
    // OK writes only the ticked masks, in list order, so *.gif drops out of the full list and not
    // just out of the ticked one. The words are trimmed at both ends before they are split at the
    // bar.
    EXPECT_EQ(stored->ExcludeExt, QStringLiteral("*.png|*.bmp|*.tga"));
    EXPECT_EQ(stored->ExcludeExtList.size(), 3);
    EXPECT_EQ(stored->ExcludeFileNameWords, QStringLiteral("DSC*|copy"));
    EXPECT_EQ(stored->ExcludeFileNameWordsList, QStringList({"DSC*", "copy"}));
    // The unchecked mask does not come back next time.
    auto again = Open();
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*again, "ExtCheckListBox")),
              QStringList({"*.png", "*.bmp", "*.tga"}));
}

TEST_F(ExcludeFormTest, RulesTakeEffectAtOnceAndStayAfterCancel)
{
    Settings->SetExcludeExt(QStringLiteral("*.png"));
    Settings->ExcludeExtList = {QStringLiteral("*.png")};
    // The fraction .25 is a time of day that the date edit cannot show. It is exact in binary, so
    // it can be followed through the edit.
    Settings->NewerFilesDate64 = 45000.25; // 06:00
    auto form = Open();
    Control<QCheckBox>(*form, "DoNotMarkBiggerFileSize")->setChecked(true);
    Control<QSpinBox>(*form, "BiggerFileSize")->setValue(3);
    Control<QComboBox>(*form, "BiggerFileSizeType")->setCurrentIndex(2);
    Control<QCheckBox>(*form, "DoNotMarkNewerFiles")->setChecked(true);
    Control<QDateEdit>(*form, "NewerFilesDateTime")->setDate(QDate(2024, 1, 2));
    EXPECT_TRUE(Settings->DoNotMarkBiggerFileSize);
    EXPECT_EQ(Settings->BiggerFileSize, 3);
    EXPECT_EQ(Settings->BiggerFileSizeType, 2);
    EXPECT_TRUE(Settings->DoNotMarkNewerFiles);
    EXPECT_EQ(DateOfDateTime(Settings->NewerFilesDate64), QDate(2024, 1, 2));
    // Picking a date replaces only the whole days: 45000.25 becomes 45293.25, and 06:00 survives.
    EXPECT_DOUBLE_EQ(Settings->NewerFilesDate64 - std::floor(Settings->NewerFilesDate64), 0.25);

    // These two edits are the kind that waits for OK. Escape rejects the dialog, so both must be
    // lost while the rules changed above remain.
    Control<QListWidget>(*form, "ExtCheckListBox")->item(0)->setCheckState(Qt::Unchecked);
    Control<QLineEdit>(*form, "ExcludeFileNameWords")->setText(QStringLiteral("tmp"));
    QTest::keyClick(Control<QLineEdit>(*form, "ExcludeFileNameWords"), Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // The rules stay in force for this run; the list, the words and the store are untouched.
    EXPECT_TRUE(Settings->DoNotMarkBiggerFileSize);
    EXPECT_EQ(Settings->ExcludeExt, QStringLiteral("*.png"));
    EXPECT_EQ(Settings->ExcludeFileNameWords, QString());
    // The rule is on in Settings but still off in the store, because cancelling saves nothing.
    EXPECT_FALSE(Stored()->DoNotMarkBiggerFileSize);
}

} // namespace
