// The folder lists of the filter, quick-check and compare-folders dialogs take their folders
// from the multi-folder picker: every folder checked in it is added at once.
#include "core/pyxfinder.h"
#include "tests/ui/dialogtest.h"
#include "tests/ui/folderpickeranswer.h"
#include "ui/comparefoldersform.h"
#include "ui/filterform.h"
#include "ui/quickcheckform.h"
#include "ui/ruleedits.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Checks one behaviour on three dialogs: the folders ticked in the multi-folder picker all land in
// the dialog's list. A table row gives the way to open a dialog and the object names of its add
// button and list, and the parameterised test runs once per row. The fixture supplies the
// settings, an engine and real folders, and the picker is answered by an object armed before the
// click.
struct TFolderPickingCase
{
    const char* Name;
    std::function<std::unique_ptr<QDialog>()> Open;
    const char* AddButton;
    const char* List;
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TFolderPickingCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TFolderPickingCase FolderPickingCases[] = {
    {"filter", [] { return std::unique_ptr<QDialog>(new TFilterForm); }, "AddFolderButton", "FoldersListBox"},
    {"quick_check", [] { return std::unique_ptr<QDialog>(new TQuickCheckForm); }, "AddFolderButton",
     "FoldersListBox"},
    {"compare_folders", [] { return std::unique_ptr<QDialog>(new TCompareFoldersForm); }, "BrowseTarget",
     "TargetFolders"},
};

class DialogFolderPickingTest : public TDialogTest, public ::testing::WithParamInterface<TFolderPickingCase>
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        // The engine is made after the base class has created the settings and is released before
        // the base class deletes them.
        Finder = std::make_unique<TPyxFinder>();
        root = dir.path() + QLatin1Char('/');
        for (const char* name : {"source", "b", "c", "d"})
            QDir().mkpath(root + QString::fromLatin1(name));
    }
    void TearDown() override
    {
        Finder.reset();
        TDialogTest::TearDown();
    }

    // Ends in a slash, which is the form in which the lists are expected to show a folder.
    QString Path(const char* name) const { return root + QString::fromLatin1(name) + QLatin1Char('/'); }

    QTemporaryDir dir;
    QString root;
};

TEST_P(DialogFolderPickingTest, EveryFolderCheckedInThePickerIsAdded)
{
    const TFolderPickingCase& c = GetParam();
    std::unique_ptr<QDialog> form = c.Open();
    form->show();
    // The compare-folders dialog takes targets only once it has its source.
    if (auto* source = form->findChild<QLineEdit*>(QStringLiteral("SourceFolder")))
        source->setText(Path("source"));

    // The answer names d before b, yet the list must read b, d, so its order does not follow the
    // answer. Folder c exists but is not ticked and must stay out.
    TFolderPickerAnswer answer({Path("d"), Path("b")});
    answer.Arm();
    QTest::mouseClick(Control<QPushButton>(*form, c.AddButton), Qt::LeftButton);
    ASSERT_TRUE(answer.Shown) << "the multi-folder picker was not shown";
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*form, c.List)), (QStringList{Path("b"), Path("d")}));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFolderPickingTest, ::testing::ValuesIn(FolderPickingCases), CaseName);

} // namespace
