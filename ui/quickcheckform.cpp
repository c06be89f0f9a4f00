/*
 * Checks, unchecks or selects images of the search results, either by rules on extension, size,
 * date, name and folder or regardless of them. Size and date rules reach Settings as they are
 * edited, whereas masks, words and folders stay in the controls until StoreQuickCheckRules takes
 * them over. The rule commands therefore store first and then ask Settings about each image in
 * Finder's groups. Check states are written directly into the images, and the Host hooks let the
 * grid catch up afterwards. Some hooks replace a command entirely, and empty hooks are skipped.
 */
#include "ui/quickcheckform.h"

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "ui/browseforfoldersform.h"
#include "ui/ruleedits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int QuickCheckHelpContext = 1103;

// The hourglass for the length of a command, restored also when it throws.
struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Takes off just the one cursor the constructor pushed, so an hourglass set by an outer caller
    // survives.
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Every image of the results, in grid order.
template <class F> void ForEachResult(F&& visit)
{
    // Without a finder there are no results and the visitor is never called. The visitor may
    // change an image's state but must not add or remove images or groups, since the loops are
    // still walking them.
    if (!Finder)
        return;
    for (const auto& group : Finder->Groups)
        for (TPyxImage* image : *group)
            visit(*group, image);
}

} // namespace

// Builds the controls and connects them, but leaves them empty; FormShow fills them from Settings
// at the first showing.
TQuickCheckForm::TQuickCheckForm(QWidget* parent) : TFixedDialog(parent, QuickCheckHelpContext, true)
{
    setObjectName(QStringLiteral("QuickCheckForm"));
    setWindowTitle(QStringLiteral("Quick Check/Uncheck"));
    // Only a default: the member is public and can be replaced before Add is used.
    PickFolders = [this](const QString& start) { return TBrowseForFoldersForm::PickFolders(this, start); };

    const TMaskControls ext =
        NewMaskGroup(this, QStringLiteral(" Files with extensions "), true, [this] { AddButtonClick(); });
    m_extList = ext.List;
    m_extEdit = ext.Edit;

    auto* files = new QGroupBox(QStringLiteral(" Files "), this);
    // The order of these five rules matters: smaller, bigger, older, newer, names. The field list
    // given to WriteFileRulesOnEdit and the values in FormShow follow the same order, so a change
    // here has to be made in all three places.
    m_rules = NewFileRuleControls(
        files, {{"QuickCheckSmallerFiles", QStringLiteral("Size smaller than:")},
                {"QuickCheckBiggerFiles", QStringLiteral("Size bigger than:")},
                {"QuickCheckOlderFiles", QStringLiteral("Created before:")},
                {"QuickCheckNewerFiles", QStringLiteral("Created after:")},
                {"QuickCheckFileNamesBool", QStringLiteral("File names containing (separate with | )")}});
    m_rules.Layout->addWidget(
        new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*\nUse | as file names separator"),
                   files),
        6, 0, 1, 3);

    auto* folders = new QGroupBox(QStringLiteral(" Files in the following folders "), this);
    m_folders = NewListBox(folders, "FoldersListBox", true);
    ShowLongItemHints(*m_folders);
    OnKeyPress(m_folders, Qt::Key_Delete, [this] { RemoveFolderButtonClick(); });
    auto* addFolder = NewButton(folders, "AddFolderButton", QStringLiteral("Add"));
    auto* removeFolder = NewButton(folders, "RemoveFolderButton", QStringLiteral("Remove"));
    connect(addFolder, &QPushButton::clicked, this, &TQuickCheckForm::AddFolderButtonClick);
    connect(removeFolder, &QPushButton::clicked, this, &TQuickCheckForm::RemoveFolderButtonClick);
    auto* foldersLayout = new QGridLayout(folders);
    // The list spans three rows and the buttons take the first two, which leaves free space below
    // Remove.
    foldersLayout->addWidget(m_folders, 0, 0, 3, 1);
    foldersLayout->addWidget(addFolder, 0, 1);
    foldersLayout->addWidget(removeFolder, 1, 1);

    auto* ruleCommands = new QGroupBox(QStringLiteral(" Items that match the above criteria "), this);
    auto* ruleLayout = new QHBoxLayout(ruleCommands);
    auto* check = NewButton(ruleCommands, "CheckButton", QStringLiteral("Check"));
    auto* uncheck = NewButton(ruleCommands, "UncheckButton", QStringLiteral("Uncheck"));
    auto* select = NewButton(ruleCommands, "SelectButton", QStringLiteral("Select"));
    for (QPushButton* button : {check, uncheck, select})
        ruleLayout->addWidget(button);
    connect(check, &QPushButton::clicked, this, &TQuickCheckForm::CheckButtonClick);
    connect(uncheck, &QPushButton::clicked, this, &TQuickCheckForm::UncheckButtonClick);
    connect(select, &QPushButton::clicked, this, &TQuickCheckForm::SelectButtonClick);

    // These three commands never consult the rules, and they do not store them either.
    auto* plainCommands = new QGroupBox(QStringLiteral(" Regardless of the above options "), this);
    auto* plainLayout = new QHBoxLayout(plainCommands);
    auto* checkAll = NewButton(plainCommands, "CheckAllButton", QStringLiteral("Check All"));
    auto* exceptFirst = NewButton(plainCommands, "CheckAllExceptFirstButton",
                                  QStringLiteral("Check All Except First in Group"));
    auto* uncheckAll = NewButton(plainCommands, "UncheckAllButton", QStringLiteral("Uncheck All"));
    for (QPushButton* button : {checkAll, exceptFirst, uncheckAll})
        plainLayout->addWidget(button);
    connect(checkAll, &QPushButton::clicked, this, &TQuickCheckForm::CheckAllButtonClick);
    connect(exceptFirst, &QPushButton::clicked, this, &TQuickCheckForm::CheckAllExceptFirstButtonClick);
    connect(uncheckAll, &QPushButton::clicked, this, &TQuickCheckForm::UncheckAllButtonClick);

    auto* close = NewButton(this, "CloselButton", QStringLiteral("Close"));
    // Rejecting discards nothing: it leads to done, which stores the rules for any result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The rule controls write their fields at once.
    WriteFileRulesOnEdit<std::int32_t>(
        this, m_rules,
        {&TSettings::QuickCheckSmallerFiles, &TSettings::QuickCheckSmallerFileSize,
         &TSettings::QuickCheckSmallerFileSizeType, &TSettings::QuickCheckBiggerFiles,
         &TSettings::QuickCheckBiggerFileSize, &TSettings::QuickCheckBiggerFileSizeType,
         &TSettings::QuickCheckOlderFiles, &TSettings::QuickCheckOlderFilesDate64,
         &TSettings::QuickCheckNewerFiles, &TSettings::QuickCheckNewerFilesDate64,
         &TSettings::QuickCheckFileNamesBool},
        m_filling, [this] { UpdateEnabled(); });

    auto* grid = new QGridLayout;
    grid->addWidget(ext.Group, 0, 0);
    grid->addWidget(files, 0, 1);
    grid->addWidget(folders, 1, 0, 1, 2);
    grid->addWidget(ruleCommands, 2, 0);
    grid->addWidget(plainCommands, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TQuickCheckForm::showEvent(QShowEvent* event)
{
    // Filled at the first showing only; showing the dialog again must not overwrite entries that
    // are not stored yet.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

// Settings must exist by now, as it is used without a test.
void TQuickCheckForm::FormShow()
{
    const TSettings& s = *Settings;
    // This flag was handed to WriteFileRulesOnEdit, so that values being filled in are not
    // mistaken for edits by the user.
    m_filling = true;
    FillMaskList(*m_extList, s.QuickCheckExt, s.QuickCheckExtList);
    m_folders->clear();
    m_folders->addItems(s.QuickCheckFolders);
    // The same order as the fields in the constructor, with the file name words added at the end.
    // The words are not among the fields written on edit; StoreQuickCheckRules takes them over.
    ShowFileRules(m_rules,
                  {s.QuickCheckSmallerFiles, s.QuickCheckSmallerFileSize, s.QuickCheckSmallerFileSizeType,
                   s.QuickCheckBiggerFiles, s.QuickCheckBiggerFileSize, s.QuickCheckBiggerFileSizeType,
                   s.QuickCheckOlderFiles, s.QuickCheckOlderFilesDate64, s.QuickCheckNewerFiles,
                   s.QuickCheckNewerFilesDate64, s.QuickCheckFileNamesBool, s.QuickCheckFileNameWords});
    m_filling = false;
    // Comes after the filling because it depends on which rules are ticked.
    UpdateEnabled();
}

void TQuickCheckForm::UpdateEnabled()
{
    m_rules.UpdateEnabled();
}

// Takes over what is not written on edit, then saves all settings. If saving throws, the user sees
// the reason, but the new values stay in memory and the calling command goes on with them.
void TQuickCheckForm::StoreQuickCheckRules()
{
    Settings->SetQuickCheckExt(CheckedMasks(*m_extList));
    Settings->SetQuickCheckFileNameWords(m_rules.Words->text().trimmed());
    Settings->QuickCheckFolders = ItemTexts(*m_folders);
    try {
        Settings->Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
    }
}

// Gives every matching image the state and leaves the others alone. If 3 of 10 results match,
// Check sets those 3, and any of the other 7 that were checked before stay checked.
void TQuickCheckForm::SetMatchingStates(std::uint8_t state)
{
    {
        TWaitCursor wait;
        // Must come before the loop: the matching reads Settings, not the controls, and would
        // otherwise use the previous masks, words and folders.
        StoreQuickCheckRules();
        ForEachResult([state](const TPyxGroup&, TPyxImage* image) {
            if (Settings->MatchesQuickCheck(*image))
                image->CheckState = state;
        });
    }
    // Called once after the whole loop, and outside the block so that the hourglass is already
    // gone.
    if (Host.CheckStatesChanged)
        Host.CheckStatesChanged();
}

void TQuickCheckForm::CheckButtonClick()
{
    SetMatchingStates(icsUserChecked);
}

void TQuickCheckForm::UncheckButtonClick()
{
    SetMatchingStates(icsUnchecked);
}

// Changes no check state. The matching images are collected in grid order and handed over
// together, even when the list is empty, so a rule that matches nothing still reaches the grid as
// a selection of no rows.
void TQuickCheckForm::SelectButtonClick()
{
    StoreQuickCheckRules();
    std::vector<TPyxImage*> matching;
    ForEachResult([&matching](const TPyxGroup&, TPyxImage* image) {
        if (Settings->MatchesQuickCheck(*image))
            matching.push_back(image);
    });
    if (Host.SelectImages)
        Host.SelectImages(matching);
}

void TQuickCheckForm::CheckAllButtonClick()
{
    // The hook does the whole job, including any refresh, so CheckStatesChanged is not called on
    // this path.
    if (Host.CheckAll) {
        Host.CheckAll();
        return;
    }
    ForEachResult([](const TPyxGroup&, TPyxImage* image) { image->CheckState = icsUserChecked; });
    if (Host.CheckStatesChanged)
        Host.CheckStatesChanged();
}

void TQuickCheckForm::UncheckAllButtonClick()
{
    if (Host.UncheckAll) {
        Host.UncheckAll();
        return;
    }
    // Asked only when the dialog does the work itself and at least one image was checked by hand.
    // Answering no leaves all states as they are. With the hook set, this question is not reached.
    if (Finder && Finder->HasUserCheckedImages() &&
        !ConfirmBox(
            QStringLiteral("You have checked some images manually.\r\nAre you sure you want to uncheck all "
                           "images?"),
            this))
        return;
    ForEachResult([](const TPyxGroup&, TPyxImage* image) { image->CheckState = icsUnchecked; });
    if (Host.CheckStatesChanged)
        Host.CheckStatesChanged();
}

void TQuickCheckForm::CheckAllExceptFirstButtonClick()
{
    // Overwrites every earlier state. In a group of four the first image ends unchecked and the
    // other three checked; a group of one ends unchecked. The first is recognised by its address,
    // not by its content.
    ForEachResult([](const TPyxGroup& group, TPyxImage* image) {
        image->CheckState = image == group.Item(0) ? icsUnchecked : icsUserChecked;
    });
    // Refilling is preferred and makes the plain notification unnecessary, so at most one of the
    // two hooks runs.
    if (Host.Refill)
        Host.Refill();
    else if (Host.CheckStatesChanged)
        Host.CheckStatesChanged();
}

void TQuickCheckForm::AddButtonClick()
{
    AddMaskItem(*m_extList, m_extEdit->text());
}

void TQuickCheckForm::AddFolderButtonClick()
{
    // Changes only the list on screen; Settings gets the folders at the next rule command or on
    // closing.
    PickFolderItems(*m_folders, PickFolders);
}

void TQuickCheckForm::RemoveFolderButtonClick()
{
    RemoveSelectedItems(*m_folders);
}

// Stores before the base class ends the dialog, while its controls are certainly still there. A
// failed save shows its message and the dialog closes all the same.
void TQuickCheckForm::done(int result)
{
    StoreQuickCheckRules();
    TFixedDialog::done(result);
}
