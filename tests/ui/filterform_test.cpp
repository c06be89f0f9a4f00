// The scan-filter dialog on a private settings store: what it shows, what OK saves, Cancel
// switching the filter off, the folder list and Reset.
#include "ui/filterform.h"

#include "tests/ui/dialogtest.h"
#include "ui/ruleedits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Opens the filter dialog on settings prepared by each test, drives its controls by name and
// compares the live settings with what was saved. The live filter has to be filled before Open,
// since the controls are loaded from it. From then on edits stay in the dialog until OK, and tests
// check both sides of that boundary. The folder picker is replaced by a function that hands back a
// prepared list and notes where it was asked to start.
class FilterFormTest : public TDialogTest
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        Settings->Filter.Enabled = true; // the main window switches it on before opening
    }

    std::unique_ptr<TFilterForm> Open()
    {
        auto form = std::make_unique<TFilterForm>();
        // Stands in for the system's folder dialog, which would block the test. It reads picked at
        // the time of the click, so a test may change the list between two clicks. It captures the
        // fixture, which the forms must not outlive.
        form->PickFolders = [this](const QString& start) {
            pickerStarts.append(start);
            return picked;
        };
        form->show();
        return form;
    }

    // What the next pick returns; an empty list acts as a cancelled picker.
    QStringList picked;
    QStringList pickerStarts;
};

TEST_F(FilterFormTest, ShowsTheStoredFilter)
{
    TFilter& f = Settings->Filter;
    f.FilterMode = 1;
    f.SetExcludeExt(QStringLiteral("*.png|*.tmp"));
    // The list set here holds the ticked masks, while the call above gives all of them. So *.png
    // is shown without a tick and *.tmp with one.
    f.ExcludeExtList = {QStringLiteral("*.tmp")};
    f.FiltDoNotMarkBiggerFileSize = true;
    f.FiltBiggerFileSize = 12;
    f.FiltBiggerFileSizeType = 2;
    // The fraction is a time of day: 45000.5 is noon on 15 March 2023, and the date edit shows the
    // date alone.
    f.FiltNewerFilesDate64 = 45000.5;
    // Only the bigger-size and folder-name rules are switched on, so the other rules' edits must
    // be disabled though they show their stored values.
    f.FiltDoNotMarkFolderNames = true;
    f.FiltExcludeFolderNameWords = QStringLiteral("thumbs|.cache");
    f.FiltExcludeFileNameWords = QStringLiteral("IMG_*");
    f.Folders = {QStringLiteral("/data/a/"), QStringLiteral("/data/b/")};

    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("FilterForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Filter Files And Folders"));
    // Filter mode 1 is the include button; mode 0 is the exclude button, as the Reset test shows.
    EXPECT_TRUE(Control<QRadioButton>(*form, "IncludeRadioButton")->isChecked());
    auto* masks = Control<QListWidget>(*form, "ExtCheckListBox");
    ASSERT_EQ(masks->count(), 2);
    EXPECT_EQ(masks->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(masks->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(Control<QSpinBox>(*form, "BiggerFileSize")->value(), 12);
    EXPECT_TRUE(Control<QSpinBox>(*form, "BiggerFileSize")->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*form, "BiggerFileSizeType")->currentText(), QStringLiteral("MBytes"));
    EXPECT_FALSE(Control<QSpinBox>(*form, "SmallerFileSize")->isEnabled());
    EXPECT_EQ(Control<QDateEdit>(*form, "NewerFilesDateTime")->date(), QDate(2023, 3, 15));
    EXPECT_FALSE(Control<QDateEdit>(*form, "NewerFilesDateTime")->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(*form, "ExcludeFileNameWords")->text(), QStringLiteral("IMG_*"));
    EXPECT_FALSE(Control<QLineEdit>(*form, "ExcludeFileNameWords")->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(*form, "ExcludeFolderNameWords")->isEnabled());
    EXPECT_EQ(ItemTexts(*Control<QListWidget>(*form, "FoldersListBox")),
              QStringList({"/data/a/", "/data/b/"}));
    // A box switched off disables its value controls, which keep their values.
    Control<QCheckBox>(*form, "DoNotMarkBiggerFileSize")->setChecked(false);
    EXPECT_FALSE(Control<QSpinBox>(*form, "BiggerFileSize")->isEnabled());
    EXPECT_EQ(Control<QSpinBox>(*form, "BiggerFileSize")->value(), 12);
    EXPECT_TRUE(Settings->Filter.FiltDoNotMarkBiggerFileSize); // check boxes write nothing
}

TEST_F(FilterFormTest, OKTakesEveryControlOverAndSavesTheFilter)
{
    auto form = Open();
    Control<QRadioButton>(*form, "IncludeRadioButton")->setChecked(true);
    Control<QLineEdit>(*form, "ExtEdit")->setText(QStringLiteral("*.raw"));
    // Return has to add the mask and must not reach the dialog's default button, which would end
    // the test's editing early.
    QTest::keyClick(Control<QLineEdit>(*form, "ExtEdit"), Qt::Key_Return);
    // A bare "png" is not a mask of the "*.raw" form, and the saved list below contains no trace
    // of it.
    Control<QLineEdit>(*form, "ExtEdit")->setText(QStringLiteral("png"));
    Control<QPushButton>(*form, "AddButton")->click();
    Control<QCheckBox>(*form, "DoNotMarkSmallerFileSize")->setChecked(true);
    Control<QSpinBox>(*form, "SmallerFileSize")->setValue(40);
    Control<QComboBox>(*form, "SmallerFileSizeType")->setCurrentIndex(1);
    Control<QCheckBox>(*form, "DoNotMarkOlderFiles")->setChecked(true);
    Control<QDateEdit>(*form, "OlderFilesDateTime")->setDate(QDate(2020, 6, 1));
    Control<QCheckBox>(*form, "DoNotMarkFileNames")->setChecked(true);
    // The outer spaces are to be trimmed and the rest split at the bar, giving the two words IMG_*
    // and copy.
    Control<QLineEdit>(*form, "ExcludeFileNameWords")->setText(QStringLiteral(" IMG_*|copy "));
    Control<QLineEdit>(*form, "ExcludeFolderNameWords")->setText(QStringLiteral(" thumbs "));
    const QString photos = TestHomeDir() + QStringLiteral("photos");
    QDir().mkpath(photos);
    // Given without a trailing slash, which the saved folder must have gained.
    picked = {photos};
    Control<QPushButton>(*form, "AddFolderButton")->click();
    EXPECT_TRUE(form->isVisible()); // Enter in the mask edit did not close the dialog
    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(Settings->Filter.Enabled);

    // The checks read the stored settings, so a dialog that changed only the live object would
    // fail. The pointer is kept in a variable because f refers into the object it owns.
    const auto stored = Stored();
    const TFilter& f = stored->Filter;
    EXPECT_EQ(f.FilterMode, 1);
    EXPECT_EQ(f.FiltExcludeExt, QStringLiteral("*.raw"));
    EXPECT_TRUE(f.FiltDoNotMarkSmallerFileSize);
    EXPECT_EQ(f.FiltSmallerFileSize, 40);
    EXPECT_EQ(f.FiltSmallerFileSizeType, 1);
    EXPECT_TRUE(f.FiltDoNotMarkOlderFiles);
    EXPECT_EQ(DateOfDateTime(f.FiltOlderFilesDate64), QDate(2020, 6, 1));
    EXPECT_TRUE(f.FiltDoNotMarkFileNames);
    EXPECT_EQ(f.FiltExcludeFileNameWords, QStringLiteral("IMG_*|copy"));
    EXPECT_EQ(f.FileNameWordsList, QStringList({"IMG_*", "copy"}));
    EXPECT_EQ(f.FiltExcludeFolderNameWords, QStringLiteral("thumbs"));
    EXPECT_EQ(f.Folders, QStringList({photos + QLatin1Char('/')}));
}

TEST_F(FilterFormTest, CancelSwitchesTheFilterOffAndEscOnlyCloses)
{
    {
        auto form = Open();
        Control<QCheckBox>(*form, "DoNotMarkFileNames")->setChecked(true);
        // Escape throws the edit away and leaves the filter on, unlike the Cancel button in the
        // next block.
        QTest::keyClick(Control<QCheckBox>(*form, "DoNotMarkFileNames"), Qt::Key_Escape);
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_TRUE(Settings->Filter.Enabled);
        EXPECT_FALSE(Settings->Filter.FiltDoNotMarkFileNames);
    }
    {
        // The first form is already destroyed by its block. This one starts with the filter still
        // enabled, so the change below can come only from Cancel.
        auto form = Open();
        Control<QCheckBox>(*form, "DoNotMarkFileNames")->setChecked(true);
        Control<QPushButton>(*form, "CancelButton")->click();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(Settings->Filter.Enabled);
        EXPECT_FALSE(Settings->Filter.FiltDoNotMarkFileNames);
        // The stored copy is checked too, since the discarded edit must not have been saved on the
        // way out.
        EXPECT_FALSE(Stored()->Filter.FiltDoNotMarkFileNames);
    }
}

TEST_F(FilterFormTest, FoldersAreAddedOnceWithTheirDelimiterAndRemovedBySelection)
{
    const QString last = TestHomeDir() + QStringLiteral("last/");
    // The folder has to exist on disk, or the dialog would not use it as the picker's start.
    QDir().mkpath(last);
    Settings->LastFolder = last;
    Settings->Filter.Folders = {QStringLiteral("/p/a/"), QStringLiteral("/p/b/")};
    auto form = Open();
    auto* list = Control<QListWidget>(*form, "FoldersListBox");

    // "/p/a" becomes "/p/a/", which is already listed and is skipped. The other three are new, so
    // two folders grow to five.
    picked = {QStringLiteral("/p/a"), QStringLiteral("/p/A/"), QStringLiteral("/p/c"),
              QStringLiteral("/p/d/")};
    Control<QPushButton>(*form, "AddFolderButton")->click();
    EXPECT_EQ(pickerStarts, QStringList({last})); // an existing last folder is the start
    // Folders compare as the file system does: /p/A/ is another folder than /p/a/.
    EXPECT_EQ(ItemTexts(*list), QStringList({"/p/a/", "/p/b/", "/p/A/", "/p/c/", "/p/d/"}));
    // The last pick is remembered. No such folder is made on disk, which sets up the fallback
    // tested next.
    EXPECT_EQ(Settings->LastFolder, QStringLiteral("/p/d/"));

    // Without an existing last folder, the selected item is the start.
    list->setCurrentRow(1);
    // Nothing is picked, so the list must keep its five entries, yet the start folder is still
    // recorded.
    picked.clear();
    Control<QPushButton>(*form, "AddFolderButton")->click();
    EXPECT_EQ(pickerStarts.last(), QStringLiteral("/p/b/"));
    EXPECT_EQ(list->count(), 5);

    // Removing the last two items selects the new last one.
    list->clearSelection();
    // Rows 3 and 4 are /p/c/ and /p/d/. Once they are gone, row 3 no longer exists and the
    // selection falls back to row 2.
    list->item(3)->setSelected(true);
    list->item(4)->setSelected(true);
    Control<QPushButton>(*form, "RemoveFolderButton")->click();
    EXPECT_EQ(ItemTexts(*list), QStringList({"/p/a/", "/p/b/", "/p/A/"}));
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), QStringLiteral("/p/A/"));
    // The Delete key removes the selection too; a middle deletion selects the item now there.
    list->clearSelection();
    // Row 1 is /p/b/; after its removal /p/A/ moves up into row 1 and must be selected.
    list->item(1)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(ItemTexts(*list), QStringList({"/p/a/", "/p/A/"}));
    EXPECT_EQ(list->selectedItems().first()->text(), QStringLiteral("/p/A/"));
}

TEST_F(FilterFormTest, ALongFolderShowsItselfAsTheHint)
{
    // The path is 304 characters long, far wider than the list, while the other entry fits easily.
    const QString longFolder = QStringLiteral("/p/") + QString(300, QLatin1Char('x')) + QLatin1Char('/');
    Settings->Filter.Folders = {QStringLiteral("/p/a/"), longFolder};
    auto form = Open();
    auto* list = Control<QListWidget>(*form, "FoldersListBox");
    // Sends a mouse move with no button pressed to the middle of a row. It goes to the viewport
    // because that is the widget in which an item view receives its mouse events.
    const auto moveTo = [list](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    };
    moveTo(1);
    EXPECT_EQ(list->toolTip(), longFolder);
    // Going back to the short entry must clear the hint, or the long path would stay on show for
    // the wrong row.
    moveTo(0);
    EXPECT_EQ(list->toolTip(), QString());
}

TEST_F(FilterFormTest, DeleteRemovesTheFocusedMask)
{
    Settings->Filter.SetExcludeExt(QStringLiteral("*.a|*.b|*.c"));
    auto form = Open();
    auto* masks = Control<QListWidget>(*form, "ExtCheckListBox");
    // Makes *.b the current row, so its neighbours on both sides must survive the key press.
    masks->setCurrentRow(1);
    QTest::keyClick(masks, Qt::Key_Delete);
    EXPECT_EQ(ItemTexts(*masks), QStringList({"*.a", "*.c"}));
}

TEST_F(FilterFormTest, ResetPutsTheDefaultsIntoTheControls)
{
    // These values all differ from the defaults, so a control that Reset forgets is noticed.
    TFilter& f = Settings->Filter;
    f.FilterMode = 1;
    f.SetExcludeExt(QStringLiteral("*.png"));
    f.FiltDoNotMarkNewerFiles = true;
    f.Folders = {QStringLiteral("/p/a/")};
    f.FiltExcludeFileNameWords = QStringLiteral("x");
    auto form = Open();
    Control<QPushButton>(*form, "ResetButton")->click();
    EXPECT_TRUE(Control<QRadioButton>(*form, "ExcludeRadioButton")->isChecked());
    EXPECT_EQ(Control<QListWidget>(*form, "ExtCheckListBox")->count(), 0);
    EXPECT_EQ(Control<QListWidget>(*form, "FoldersListBox")->count(), 0);
    EXPECT_FALSE(Control<QCheckBox>(*form, "DoNotMarkNewerFiles")->isChecked());
    // The default date is today, not an empty or fixed one.
    EXPECT_EQ(Control<QDateEdit>(*form, "NewerFilesDateTime")->date(), QDate::currentDate());
    EXPECT_EQ(f.FilterMode, 1); // nothing taken over before OK
    // OK is what carries the reset controls into the filter and the store, after which the saved
    // values must be the defaults.
    Control<QPushButton>(*form, "OKButton")->click();
    const auto stored = Stored();
    EXPECT_EQ(stored->Filter.FilterMode, 0);
    EXPECT_TRUE(stored->Filter.Folders.isEmpty());
    EXPECT_EQ(stored->Filter.FiltExcludeExt, QString());
    EXPECT_FALSE(stored->Filter.FiltDoNotMarkNewerFiles);
}

} // namespace
