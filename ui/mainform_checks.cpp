// The main window's check commands: checking, unchecking, inverting and selecting result rows by
// hand, by folder and by the quick-check rules, the checked-files line and the Filter button.
#include "ui/mainform.h"

#include "core/fileutils.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/autocheckpanel.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"

#include <QAction>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <unordered_set>

namespace {

// Checks, unchecks and selects result rows in bulk. The commands that change states share one
// shape: some ask first when the user's own checks could be lost, then a TBulkCheckChange spans
// the loop over the records, and after it has ended UpdateTitle marks the project as modified. The
// end of that scope brings the grid, the checked-files line and the listeners up to date. The
// commands that select rows collect image pointers and pass them to SelectImages, which leaves the
// check states alone. The state itself is kept in each image's CheckState.
const QString UncheckAllQuestion =
    QStringLiteral("You have checked some images manually.\r\nAre you sure you want to uncheck all images?");
const QString UncheckSelectedQuestion = QStringLiteral(
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to uncheck the selected images?");
const QString InvertSelectedQuestion = QStringLiteral(
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to invert the checked state of the selected images?");
const QString CheckAllExceptExcludedQuestion = QStringLiteral(
    "You have checked some images manually.\r\nThis operation may uncheck some of them.\r\n\r\n"
    "Are you sure you want to check all except the excluded images?");

// One bulk change of check states: the grid does not repaint while the records change, and
// whatever happens (an error included) it shows the new states afterwards, the checked-files
// line is recounted and the previews hear of it.
class TBulkCheckChange
{
public:
    // Remembers whether painting was on, so that a change made while someone else has it switched
    // off leaves it off.
    explicit TBulkCheckChange(TMainForm& form) : m_form(form), m_updates(form.DupGrid->updatesEnabled())
    {
        m_form.DupGrid->setUpdatesEnabled(false);
    }
    // Runs on every way out of the block, early returns and exceptions included. The signal goes
    // last, so its listeners find the records, the grid and the checked-files line already in
    // agreement.
    ~TBulkCheckChange()
    {
        m_form.DupGrid->setUpdatesEnabled(m_updates);
        m_form.DupGrid->RefreshCheckStates();
        m_form.UpdateCheckedStatus();
        emit m_form.CheckStatesChanged();
    }
    // A copy would run the closing steps a second time, so copying is ruled out.
    TBulkCheckChange(const TBulkCheckChange&) = delete;
    TBulkCheckChange& operator=(const TBulkCheckChange&) = delete;

private:
    TMainForm& m_form;
    bool m_updates;
};

// Sets the state and tells whether it changed.
bool SetState(TPyxImage* image, std::uint8_t state)
{
    // A missing image and a state already set both give false, so callers that collect the result
    // mark the project only for real changes.
    if (!image || image->CheckState == state)
        return false;
    image->CheckState = state;
    return true;
}

} // namespace

// Call once, after AutoCheckPanel and DupGrid exist; a second call would add another button and
// connect each command twice.
void TMainForm::createCheckCommands()
{
    // "Uncheck All" sits beside the Autocheck button.
    ClearButton = new QPushButton(QStringLiteral("Uncheck All"), AutoCheckPanel);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    AutoCheckPanel->AddButton(ClearButton);
    connect(ClearButton, &QPushButton::clicked, this, [this] { ClearButtonClick(); });

    // The action is passed as a non-null sender, which limits the command to the selected rows;
    // null would check every row.
    connect(DupGrid->CheckSelectedMenu, &QAction::triggered, this,
            [this] { CheckSelectedMenuClick(DupGrid->CheckSelectedMenu); });
    connect(DupGrid->UncheckSelectedMenu, &QAction::triggered, this, [this] { UncheckSelectedMenuClick(); });
    connect(DupGrid->InvertSelectedMenu, &QAction::triggered, this, [this] { InvertSelectedMenuClick(); });
    connect(DupGrid->CheckAllExceptExcludedMenu, &QAction::triggered, this,
            [this] { CheckAllExceptExcludedMenuClick(); });
    connect(DupGrid->CheckAllInFolderMenu, &QAction::triggered, this,
            [this] { CheckAllInCurrentFolderMenuClick(); });
    connect(DupGrid->CheckAllInFolderAndSubfoldersMenu, &QAction::triggered, this,
            [this] { CheckAllInCurrentFolderandSubfoldersMenuClick(); });
    connect(DupGrid->SelectCheckedMenu, &QAction::triggered, this, [this] { SelectCheckedMenuClick(); });
    connect(DupGrid->PropertiesMenu, &QAction::triggered, this, [this] { PropertiesPopupMenuClick(); });
    // A check box clicked in the grid, a refill or a removal changes the counts too.
    connect(DupGrid, &TDupGrid::CheckStatesChanged, this, [this] { UpdateCheckedStatus(); });

    // The file manager's properties window, or ours where none answers.
    ShowProperties = [this](const QString&) { PropertiesMenuClick(); };
}

std::vector<TPyxImage*> TMainForm::SelectedImages() const
{
    std::vector<TPyxImage*> images;
    const QItemSelectionModel* selection = DupGrid->selectionModel();
    if (!selection)
        return images;
    const TDupGridModel* model = DupGrid->Model();
    // Going row by row gives the images in grid order, whatever order they were selected in. A row
    // counts only when it is selected across all its columns, and rows without an image are
    // skipped.
    for (int row = 0; row < model->rowCount(); ++row)
        if (selection->isRowSelected(row, QModelIndex()))
            if (TPyxImage* image = model->ImageAt(row))
                images.push_back(image);
    return images;
}

bool TMainForm::AnySelectedUserChecked() const
{
    // Only icsUserChecked counts. Images in another checked state do not bring up a question,
    // since no manual choice is lost with them.
    for (const TPyxImage* image : SelectedImages())
        if (image->CheckState == icsUserChecked)
            return true;
    return false;
}

void TMainForm::ClearButtonClick()
{
    if (!Finder)
        return;
    // The confirmation is asked only when Finder reports images checked by the user; declining
    // leaves everything untouched.
    if (Finder->HasUserCheckedImages() && !ConfirmBox(UncheckAllQuestion, this))
        return;
    {
        const TBulkCheckChange change(*this);
        const TDupGridModel* model = DupGrid->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            SetState(model->ImageAt(row), icsUnchecked);
    }
    // The results of SetState are not collected here, so the project is marked even when no row
    // was checked before.
    UpdateTitle(true);
}

void TMainForm::CheckSelectedMenuClick(QObject* sender)
{
    std::vector<TPyxImage*> images;
    // Only whether sender is null matters, not which object it is.
    if (sender) {
        images = SelectedImages();
    } else {
        const TDupGridModel* model = DupGrid->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (TPyxImage* image = model->ImageAt(row))
                images.push_back(image);
    }
    bool changed = false;
    {
        const TBulkCheckChange change(*this);
        // The |= form calls SetState for every image, while a short-circuiting || would stop at
        // the first change. With the states user-checked, unchecked, unchecked, changed goes
        // false, true, true and all three end up user-checked.
        for (TPyxImage* image : images)
            changed |= SetState(image, icsUserChecked);
    }
    if (changed)
        UpdateTitle(true);
}

void TMainForm::UncheckSelectedMenuClick()
{
    // The question comes before the bulk change is opened, so the grid still paints normally
    // behind the box.
    if (AnySelectedUserChecked() && !ConfirmBox(UncheckSelectedQuestion, this))
        return;
    bool changed = false;
    {
        const TBulkCheckChange change(*this);
        for (TPyxImage* image : SelectedImages())
            changed |= SetState(image, icsUnchecked);
    }
    if (changed)
        UpdateTitle(true);
}

void TMainForm::InvertSelectedMenuClick()
{
    if (AnySelectedUserChecked() && !ConfirmBox(InvertSelectedQuestion, this))
        return;
    {
        const TBulkCheckChange change(*this);
        // Whatever is not unchecked becomes unchecked, so inverting twice does not restore every
        // state: an image checked in another way than by the user goes to unchecked and then to
        // user-checked.
        for (TPyxImage* image : SelectedImages())
            image->CheckState = image->CheckState == icsUnchecked ? icsUserChecked : icsUnchecked;
    }
    UpdateTitle(true);
}

void TMainForm::CheckAllExceptExcludedMenuClick()
{
    if (!Finder || !Settings)
        return;
    if (AnySelectedUserChecked() && !ConfirmBox(CheckAllExceptExcludedQuestion, this))
        return;
    {
        const TBulkCheckChange change(*this);
        const TDupGridModel* model = DupGrid->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            TPyxImage* image = model->ImageAt(row);
            if (!image)
                continue;
            // Either reason is enough, and the folder is looked up only when the settings do not
            // exclude the image. An excluded image is actively unchecked below, not just left as
            // it was.
            const bool excluded =
                Settings->IsExcludedFromAutoCheck(*image) || Finder->IsInFlaggedFolder(image->Path, 0);
            image->CheckState = excluded ? icsUnchecked : icsUserChecked;
        }
    }
    UpdateTitle(true);
}

// Only adds checks: rows outside the folder keep their state, so no question is needed. An empty
// folder name changes nothing and leaves the title alone.
void TMainForm::CheckImagesInFolder(const QString& folder, bool subfolders)
{
    if (folder.isEmpty())
        return;
    // /Photos and /Photos/ give the same target. The exact comparison below relies on this, as it
    // matches a Path only when both end the same way.
    const QString target = IncludeTrailingPathDelimiter(folder);
    {
        const TBulkCheckChange change(*this);
        const TDupGridModel* model = DupGrid->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            TPyxImage* image = model->ImageAt(row);
            if (!image)
                continue;
            // Folders compare as the file system names them; the subfolder test goes by whole
            // folder names, so /Photos/ never takes in /Photos2/.
            const bool match = subfolders ? IsInFolder(image->Path, target) : image->Path == target;
            if (match)
                image->CheckState = icsUserChecked;
        }
    }
    UpdateTitle(true);
}

// The folder comes from the grid's current image, not from the selection; without a current image
// nothing happens.
void TMainForm::CheckAllInCurrentFolderMenuClick()
{
    if (const TPyxImage* image = DupGrid->CurrentImage())
        CheckImagesInFolder(image->Path, false);
}

// For a current image in /Photos/, this also checks one in /Photos/2020/, which the command above
// leaves out.
void TMainForm::CheckAllInCurrentFolderandSubfoldersMenuClick()
{
    if (const TPyxImage* image = DupGrid->CurrentImage())
        CheckImagesInFolder(image->Path, true);
}

// Replaces the whole selection, so an empty list deselects everything. Images that are not in the
// grid are ignored.
void TMainForm::SelectImages(const std::vector<TPyxImage*>& images)
{
    QItemSelectionModel* selection = DupGrid->selectionModel();
    if (!selection)
        return;
    // A hash set keeps the cost near one lookup per row, where searching the list for each row
    // would slow down badly with many images.
    const std::unordered_set<const TPyxImage*> wanted(images.begin(), images.end());
    const TDupGridModel* model = DupGrid->Model();
    const int lastColumn = model->columnCount() - 1;
    QItemSelection rows;
    int first = -1;
    // Neighbouring rows are joined into one range, and the loop runs one step past the last row to
    // close a range that reaches the end. With 5 rows and rows 1, 2 and 4 wanted, row 3 closes the
    // range 1 to 2, and the extra step at 5 closes 4 to 4.
    for (int row = 0; row <= model->rowCount(); ++row) {
        // The bounds test comes first, so ImageAt is never asked for the row past the end.
        const bool take = row < model->rowCount() && wanted.count(model->ImageAt(row)) > 0;
        if (take && first < 0)
            first = row;
        if (!take && first >= 0) {
            rows.select(model->index(first, 0), model->index(row - 1, lastColumn));
            first = -1;
        }
    }
    const bool updates = DupGrid->updatesEnabled();
    DupGrid->setUpdatesEnabled(false);
    // Clearing and selecting in a single call avoids a moment with nothing selected between the
    // two.
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DupGrid->setUpdatesEnabled(updates);
}

void TMainForm::SelectCheckedMenuClick()
{
    std::vector<TPyxImage*> checked;
    const TDupGridModel* model = DupGrid->Model();
    // Every state other than icsUnchecked counts as checked, not just the user's own checks.
    for (int row = 0; row < model->rowCount(); ++row)
        if (TPyxImage* image = model->ImageAt(row); image && image->CheckState != icsUnchecked)
            checked.push_back(image);
    SelectImages(checked);
}

void TMainForm::QuickCheckSetStates(std::uint8_t state)
{
    if (!Settings)
        return;
    {
        const TBulkCheckChange change(*this);
        const TDupGridModel* model = DupGrid->Model();
        // Rows that do not match the rules keep their state. Matching rows are overwritten without
        // a question, even those the user checked by hand.
        for (int row = 0; row < model->rowCount(); ++row)
            if (TPyxImage* image = model->ImageAt(row); image && Settings->MatchesQuickCheck(*image))
                image->CheckState = state;
    }
    UpdateTitle(true);
}

void TMainForm::QuickCheckSelect()
{
    if (!Settings)
        return;
    std::vector<TPyxImage*> matching;
    const TDupGridModel* model = DupGrid->Model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (TPyxImage* image = model->ImageAt(row); image && Settings->MatchesQuickCheck(*image))
            matching.push_back(image);
    SelectImages(matching);
}

// Does what the end of a TBulkCheckChange does, plus the title, for records that have already been
// changed. Call it after the last change, because the counts are taken here.
void TMainForm::CheckStatesChangedElsewhere()
{
    DupGrid->RefreshCheckStates();
    UpdateCheckedStatus();
    UpdateTitle(true);
    emit CheckStatesChanged();
}

void TMainForm::PropertiesPopupMenuClick()
{
    if (const TPyxImage* image = DupGrid->CurrentImage(); image && ShowProperties)
        ShowProperties(image->FullName());
}

void TMainForm::QuickCheckToolButtonClick()
{
    // Without rows the rules would have nothing to work on, so the button does nothing.
    if (ShowQuickCheckDialog && DupGrid->Model()->rowCount() > 0)
        ShowQuickCheckDialog();
}

void TMainForm::FilterToolButtonClick()
{
    if (!Settings)
        return;
    // The setting is switched before the dialog opens, so the filter is already on while the
    // dialog shows, and Cancel switches it back off. Turning the filter off asks nothing.
    Settings->Filter.Enabled = !Settings->Filter.Enabled;
    FilterAction->setChecked(Settings->Filter.Enabled);
    if (Settings->Filter.Enabled && ShowFilterDialog && !ShowFilterDialog()) {
        Settings->Filter.Enabled = false;
        FilterAction->setChecked(false);
    }
    UpdateFilterCaption();
}

// The text follows the action's check mark, not Settings, so the mark must be set before this is
// called.
void TMainForm::UpdateFilterCaption()
{
    FilterAction->setIconText(FilterAction->isChecked() ? QStringLiteral("Filter is ON")
                                                        : QStringLiteral("Filter is OFF"));
}

void TMainForm::UpdateCheckedStatus()
{
    if (!Finder)
        return;
    std::int64_t checkedSize = 0;
    std::int64_t checkedCount = 0;
    std::int64_t totalSize = 0;
    std::int64_t totalCount = 0;
    // The group count is what tells whether the stored counts still apply: counts kept for 120
    // groups are passed over once Finder holds 119, and GetStats counts afresh. A changed check
    // state does not alter that number, so stored counts must not outlive the refill they were
    // made for.
    if (m_knownCheckedStats && m_knownCheckedStats->Groups == Finder->Groups.size()) {
        checkedSize = m_knownCheckedStats->CheckedSize;
        checkedCount = m_knownCheckedStats->CheckedCount;
        totalSize = m_knownCheckedStats->TotalSize;
        totalCount = m_knownCheckedStats->TotalCount;
    } else {
        Finder->GetStats(checkedSize, checkedCount, totalSize, totalCount);
    }
    // Each arg call fills the lowest-numbered marker still left, so the calls must stay in the
    // order checked count, checked size, total count, total size.
    DupListPanel->setText(
        QStringLiteral(
            "Check the files to be moved/deleted: %1 files checked (%2) / Duplicated files: %3 (%4)")
            .arg(checkedCount)
            .arg(ByteSizeText(checkedSize))
            .arg(totalCount)
            .arg(ByteSizeText(totalSize)));
}
