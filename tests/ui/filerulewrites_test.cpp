// The file rules of the exclusion and quick-check dialogs write their own settings fields, each
// control its own field, at once: a control wired to the other rule's field is caught here.
#include "core/pyxfinder.h"
#include "tests/ui/dialogtest.h"
#include "ui/excludeform.h"
#include "ui/quickcheckform.h"
#include "ui/ruleedits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QSpinBox>

#include <functional>

namespace {

// Runs one test over two dialogs whose file rules have the same shape but are stored in different
// settings fields. A table entry opens its dialog, names its check boxes and maps its settings
// into a common snapshot. The test changes the controls and compares whole snapshots, so a value
// that lands in a wrong rule field shows up along with the one that is missing.
struct TRuleFields
{
    bool Smaller;
    std::int64_t SmallerSize;
    int SmallerType;
    bool Bigger;
    std::int64_t BiggerSize;
    int BiggerType;
    bool Older;
    QDate OlderDate;
    bool Newer;
    QDate NewerDate;
    bool FileNames;

    // The defaulted comparison covers every member, so a field added to the struct is compared
    // without further work.
    bool operator==(const TRuleFields&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and prints readable values when
// a comparison fails.
void PrintTo(const TRuleFields& f, std::ostream* os)
{
    *os << "smaller " << f.Smaller << " " << f.SmallerSize << "/" << f.SmallerType << ", bigger " << f.Bigger
        << " " << f.BiggerSize << "/" << f.BiggerType << ", older " << f.Older << " "
        << f.OlderDate.toString(Qt::ISODate).toStdString() << ", newer " << f.Newer << " "
        << f.NewerDate.toString(Qt::ISODate).toStdString() << ", names " << f.FileNames;
}

// What differs between the dialogs is kept here. The size, unit and date controls have the same
// names in both, so the test spells those out itself.
struct TRuleDialogCase
{
    const char* Name;
    // A function rather than a dialog, because the table is built during static initialisation,
    // before a widget may exist and before SetUp has run.
    std::function<std::unique_ptr<QDialog>()> Open;
    const char* SmallerBox;
    const char* BiggerBox;
    const char* OlderBox;
    const char* NewerBox;
    const char* FileNamesBox;
    std::function<TRuleFields(const TSettings&)> Fields;
};

void PrintTo(const TRuleDialogCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TRuleDialogCase RuleDialogCases[] = {
    {"exclusion", [] { return std::unique_ptr<QDialog>(new TExcludeForm); }, "DoNotMarkSmallerFileSize",
     "DoNotMarkBiggerFileSize", "DoNotMarkOlderFiles", "DoNotMarkNewerFiles", "DoNotMarkFileNames",
     [](const TSettings& s) {
         // The values are matched to TRuleFields by position, so both lists must keep its order.
         // The stored date-times are cut to their dates, which leaves the time of day out of the
         // comparison.
         return TRuleFields{s.DoNotMarkSmallerFileSize, s.SmallerFileSize,
                            s.SmallerFileSizeType,      s.DoNotMarkBiggerFileSize,
                            s.BiggerFileSize,           s.BiggerFileSizeType,
                            s.DoNotMarkOlderFiles,      DateOfDateTime(s.OlderFilesDate64),
                            s.DoNotMarkNewerFiles,      DateOfDateTime(s.NewerFilesDate64),
                            s.DoNotMarkFileNames};
     }},
    {"quick_check", [] { return std::unique_ptr<QDialog>(new TQuickCheckForm); }, "QuickCheckSmallerFiles",
     "QuickCheckBiggerFiles", "QuickCheckOlderFiles", "QuickCheckNewerFiles", "QuickCheckFileNamesBool",
     [](const TSettings& s) {
         // The same positions are filled from the quick-check fields, so the expected values can
         // be shared by both dialogs.
         return TRuleFields{s.QuickCheckSmallerFiles,        s.QuickCheckSmallerFileSize,
                            s.QuickCheckSmallerFileSizeType, s.QuickCheckBiggerFiles,
                            s.QuickCheckBiggerFileSize,      s.QuickCheckBiggerFileSizeType,
                            s.QuickCheckOlderFiles,          DateOfDateTime(s.QuickCheckOlderFilesDate64),
                            s.QuickCheckNewerFiles,          DateOfDateTime(s.QuickCheckNewerFilesDate64),
                            s.QuickCheckFileNamesBool};
     }},
};

class FileRuleWritesTest : public TDialogTest, public ::testing::WithParamInterface<TRuleDialogCase>
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        // The finder is created after the base set-up and released before the base tear-down, so
        // it lives entirely within the base fixture's environment.
        Finder = std::make_unique<TPyxFinder>();
    }
    void TearDown() override
    {
        Finder.reset();
        TDialogTest::TearDown();
    }
};

TEST_P(FileRuleWritesTest, EachControlWritesItsOwnFieldAtOnce)
{
    const TRuleDialogCase& c = GetParam();
    std::unique_ptr<QDialog> form = c.Open();
    form->show();
    // Taken before any change, because the bigger and newer boxes are left alone in the first
    // round and their state must come out as it was.
    const TRuleFields before = c.Fields(*Settings);

    // Every value differs from its neighbour rule's, so no two fields can be mixed up unseen.
    Control<QCheckBox>(*form, c.SmallerBox)->setChecked(true);
    Control<QSpinBox>(*form, "SmallerFileSize")->setValue(11);
    Control<QComboBox>(*form, "SmallerFileSizeType")->setCurrentIndex(1);
    // This rule's box has not been touched, yet its size and unit must still be stored: writing a
    // value does not depend on switching the rule on.
    Control<QSpinBox>(*form, "BiggerFileSize")->setValue(22);
    Control<QComboBox>(*form, "BiggerFileSizeType")->setCurrentIndex(2);
    Control<QCheckBox>(*form, c.OlderBox)->setChecked(true);
    Control<QDateEdit>(*form, "OlderFilesDateTime")->setDate(QDate(2021, 3, 4));
    Control<QDateEdit>(*form, "NewerFilesDateTime")->setDate(QDate(2022, 5, 6));
    Control<QCheckBox>(*form, c.FileNamesBox)->setChecked(true);

    // The smaller rule must read on, 11, unit 1 and the bigger one 22, unit 2. Had both size
    // controls written the same field, one of the two numbers would be missing here.
    EXPECT_EQ(c.Fields(*Settings), (TRuleFields{true, 11, 1, before.Bigger, 22, 2, true, QDate(2021, 3, 4),
                                                before.Newer, QDate(2022, 5, 6), true}));

    // The second round moves the boxes in opposite directions: smaller goes off while bigger and
    // newer go on. Older is not touched and must stay on from the first round.
    Control<QCheckBox>(*form, c.SmallerBox)->setChecked(false);
    Control<QCheckBox>(*form, c.BiggerBox)->setChecked(true);
    Control<QCheckBox>(*form, c.NewerBox)->setChecked(true);
    const TRuleFields after = c.Fields(*Settings);
    EXPECT_FALSE(after.Smaller);
    EXPECT_TRUE(after.Bigger);
    EXPECT_TRUE(after.Older);
    EXPECT_TRUE(after.Newer);
    // The value controls follow their rules' check boxes.
    EXPECT_FALSE(Control<QSpinBox>(*form, "SmallerFileSize")->isEnabled());
    // Together with the check above, this shows that each size control follows its own box, since
    // the two boxes now differ.
    EXPECT_TRUE(Control<QSpinBox>(*form, "BiggerFileSize")->isEnabled());
}

// Each table entry becomes a separate test, so a failure in one dialog does not hide the other.
INSTANTIATE_TEST_SUITE_P(Dialogs, FileRuleWritesTest, ::testing::ValuesIn(RuleDialogCases), CaseName);

} // namespace
