/*
 * Edits the scan filter held in Settings->Filter. The constructor only builds and wires the
 * controls; the first show copies the filter into them, and from then on edits live in the widgets
 * alone until OK writes them back and saves. The file rules share one set of controls, m_rules,
 * which filling, storing and resetting go through field by field, so a new rule has to be added to
 * all three. Settings must be valid before the dialog is shown.
 */
#include "ui/filterform.h"

#include "core/filemask.h"
#include "core/filetimehelper.h"
#include "core/messageboxes.h"
#include "core/settings.h"
#include "ui/browseforfoldersform.h"
#include "ui/ruleedits.h"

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
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int FilterHelpContext = 1102;

} // namespace

TFilterForm::TFilterForm(QWidget* parent) : TFixedDialog(parent, FilterHelpContext)
{
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Filter Files And Folders"));
    // The default can be replaced from outside after construction, for instance to supply folders
    // without opening a picker. It is read at each click on Add, not once.
    PickFolders = [this](const QString& start) { return TBrowseForFoldersForm::PickFolders(this, start); };

    m_exclude = new QRadioButton(QStringLiteral("Exclude matches"), this);
    m_exclude->setObjectName(QStringLiteral("ExcludeRadioButton"));
    // Radio buttons with the same parent exclude each other, so checking one clears the other.
    // FormShow and the reset rely on that and only ever check, never uncheck.
    m_exclude->setChecked(true);
    m_include = new QRadioButton(QStringLiteral("Include only matches"), this);
    m_include->setObjectName(QStringLiteral("IncludeRadioButton"));

    const TMaskControls ext =
        NewMaskGroup(this, QStringLiteral(" Match Files Extensions "), true, [this] { AddButtonClick(); });
    m_extList = ext.List;
    m_extEdit = ext.Edit;

    auto* files = new QGroupBox(QStringLiteral(" Match Files "), this);
    m_rules = NewFileRuleControls(files,
                                  {{"DoNotMarkSmallerFileSize", QStringLiteral("File size smaller than:")},
                                   {"DoNotMarkBiggerFileSize", QStringLiteral("File size bigger than:")},
                                   {"DoNotMarkOlderFiles", QStringLiteral("Files older than:")},
                                   {"DoNotMarkNewerFiles", QStringLiteral("Files newer than:")},
                                   {"DoNotMarkFileNames", QStringLiteral("File names (without extension)")}});
    // Row 6 of the layout that NewFileRuleControls made, across three columns; the hint must stay
    // clear of the rows used by the rules.
    m_rules.Layout->addWidget(
        new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*\nUse | as file names separator"),
                   files),
        6, 0, 1, 3);

    auto* folders = new QGroupBox(QStringLiteral(" Match Folders "), this);
    m_folders = NewListBox(folders, "FoldersListBox", true);
    ShowLongItemHints(*m_folders);
    // The Delete key in the list does the same as the Remove button.
    OnKeyPress(m_folders, Qt::Key_Delete, [this] { RemoveFolderButtonClick(); });
    auto* addFolder = NewButton(folders, "AddFolderButton", QStringLiteral("Add"));
    auto* removeFolder = NewButton(folders, "RemoveFolderButton", QStringLiteral("Remove"));
    connect(addFolder, &QPushButton::clicked, this, &TFilterForm::AddFolderButtonClick);
    connect(removeFolder, &QPushButton::clicked, this, &TFilterForm::RemoveFolderButtonClick);
    m_folderNames =
        NewCheckBox(folders, "DoNotMarkFolderNames", QStringLiteral("Names containing (separate with | )"));
    m_folderWords = NewEdit(folders, "ExcludeFolderNameWords");
    auto* foldersLayout = new QGridLayout(folders);
    // The list spans three rows while the buttons take the first two, which leaves them stacked at
    // its top right.
    foldersLayout->addWidget(m_folders, 0, 0, 3, 1);
    foldersLayout->addWidget(addFolder, 0, 1);
    foldersLayout->addWidget(removeFolder, 1, 1);
    foldersLayout->addWidget(m_folderNames, 3, 0, 1, 2);
    foldersLayout->addWidget(m_folderWords, 4, 0, 1, 2);
    foldersLayout->addWidget(new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*"), folders),
                             5, 0, 1, 2);

    // Each box governs the controls beside it, so any toggle recomputes the whole enabled state.
    // m_rules and m_folderNames must exist by now.
    for (QCheckBox* box :
         {m_rules.Smaller, m_rules.Bigger, m_rules.Older, m_rules.Newer, m_rules.FileNames, m_folderNames})
        connect(box, &QCheckBox::toggled, this, &TFilterForm::UpdateEnabled);

    auto* ok = NewButton(this, "OKButton", QStringLiteral("OK"));
    auto* cancel = NewButton(this, "CancelButton", QStringLiteral("Cancel"));
    auto* reset = NewButton(this, "ResetButton", QStringLiteral("Reset"));
    connect(ok, &QPushButton::clicked, this, &TFilterForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &TFilterForm::CancelButtonClick);
    connect(reset, &QPushButton::clicked, this, &TFilterForm::ResetButtonClick);

    auto* modes = new QHBoxLayout;
    modes->addWidget(m_exclude);
    modes->addWidget(m_include);
    modes->addStretch();
    auto* columns = new QGridLayout;
    columns->addWidget(ext.Group, 0, 0);
    columns->addWidget(files, 0, 1);
    columns->addWidget(folders, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modes);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

// Show events can come more than once for the same dialog. The flag lets only the first fill the
// controls, so that a later one does not overwrite what the user has typed. Filling comes before
// the base class's handler, which sizes and centres the dialog by its content.
void TFilterForm::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

void TFilterForm::FormShow()
{
    // Only mode 1 means "include"; any other stored value shows as "exclude". OK writes back just
    // 0 or 1.
    const TFilter& f = Settings->Filter;
    (f.FilterMode == 1 ? m_include : m_exclude)->setChecked(true);
    FillMaskList(*m_extList, f.FiltExcludeExt, f.ExcludeExtList);
    // The values are matched by position: smaller, bigger, older, newer, then names. Several
    // neighbours have the same type, so the compiler would not notice two of them swapped.
    ShowFileRules(m_rules, {f.FiltDoNotMarkSmallerFileSize, f.FiltSmallerFileSize, f.FiltSmallerFileSizeType,
                            f.FiltDoNotMarkBiggerFileSize, f.FiltBiggerFileSize, f.FiltBiggerFileSizeType,
                            f.FiltDoNotMarkOlderFiles, f.FiltOlderFilesDate64, f.FiltDoNotMarkNewerFiles,
                            f.FiltNewerFilesDate64, f.FiltDoNotMarkFileNames, f.FiltExcludeFileNameWords});
    // addItems appends, so the list is emptied first.
    m_folders->clear();
    m_folders->addItems(f.Folders);
    m_folderNames->setChecked(f.FiltDoNotMarkFolderNames);
    m_folderWords->setText(f.FiltExcludeFolderNameWords);
    // Needed although the boxes are connected: toggled is sent only when a state changes, so a box
    // that was off and stays off would leave its controls as they were built.
    UpdateEnabled();
}

// Depends only on the current state of the boxes, so it can be called at any time and any number
// of times.
void TFilterForm::UpdateEnabled()
{
    m_rules.UpdateEnabled();
    m_folderWords->setEnabled(m_folderNames->isChecked());
}

// Copies every control into the live filter first and then saves it. The dialog closes only when
// the save went through.
void TFilterForm::OKButtonClick()
{
    TFilter& f = Settings->Filter;
    f.FilterMode = m_include->isChecked() ? 1 : 0;
    f.SetExcludeExt(CheckedMasks(*m_extList));
    f.FiltDoNotMarkSmallerFileSize = m_rules.Smaller->isChecked();
    f.FiltSmallerFileSize = m_rules.SmallerSize->value();
    // The size type is kept as the combo's index in one byte, so reordering the combo's entries
    // would change the meaning of filters already saved.
    f.FiltSmallerFileSizeType = static_cast<std::uint8_t>(m_rules.SmallerType->currentIndex());
    f.FiltDoNotMarkBiggerFileSize = m_rules.Bigger->isChecked();
    f.FiltBiggerFileSize = m_rules.BiggerSize->value();
    f.FiltBiggerFileSizeType = static_cast<std::uint8_t>(m_rules.BiggerType->currentIndex());
    f.FiltDoNotMarkOlderFiles = m_rules.Older->isChecked();
    // The edit yields a calendar day without a time, so the stored date-time is handed to WithDate
    // along with it.
    f.FiltOlderFilesDate64 = WithDate(f.FiltOlderFilesDate64, m_rules.OlderDate->date());
    f.FiltDoNotMarkNewerFiles = m_rules.Newer->isChecked();
    f.FiltNewerFilesDate64 = WithDate(f.FiltNewerFilesDate64, m_rules.NewerDate->date());
    f.FiltDoNotMarkFileNames = m_rules.FileNames->isChecked();
    // Only blanks at the two ends go: " DSC* | IMG " becomes "DSC* | IMG".
    f.FiltExcludeFileNameWords = m_rules.Words->text().trimmed();
    // The list is derived from the text, so the two have to be set together; the folder names
    // below follow the same rule.
    f.FileNameWordsList = SplitBarList(f.FiltExcludeFileNameWords);
    f.Folders = ItemTexts(*m_folders);
    f.FiltDoNotMarkFolderNames = m_folderNames->isChecked();
    f.FiltExcludeFolderNameWords = m_folderWords->text().trimmed();
    f.FolderNameWordsList = SplitBarList(f.FiltExcludeFolderNameWords);
    try {
        f.Save();
    } catch (const std::exception& e) {
        // Returning without accept() keeps the dialog open with the edits in place, so the user
        // can try again.
        ErrorBox(QString::fromUtf8(e.what()), this);
        return;
    }
    accept();
}

// Touches only the Enabled flag in memory; the rules stay as they were and nothing is saved. Esc
// goes straight to QDialog::reject and does not pass here.
void TFilterForm::CancelButtonClick()
{
    Settings->Filter.Enabled = false;
    reject();
}

void TFilterForm::ResetButtonClick()
{
    // The filter's defaults, into the controls only: OK takes them over like any edit.
    const QDate today = DateOfDateTime(CurrentDateTime());
    m_exclude->setChecked(true);
    m_extList->clear();
    // Unchecking a box that was on sends toggled, which greys out its controls through
    // UpdateEnabled.
    for (QCheckBox* box :
         {m_rules.Smaller, m_rules.Bigger, m_rules.Older, m_rules.Newer, m_rules.FileNames, m_folderNames})
        box->setChecked(false);
    m_rules.SmallerSize->setValue(0);
    m_rules.BiggerSize->setValue(0);
    m_rules.SmallerType->setCurrentIndex(0);
    m_rules.BiggerType->setCurrentIndex(0);
    // Both date limits go to the same day, taken once above, so they cannot differ if midnight
    // passes in between.
    m_rules.OlderDate->setDate(today);
    m_rules.NewerDate->setDate(today);
    m_rules.Words->clear();
    m_folders->clear();
    m_folderWords->clear();
}

// Serves the mask group's add action, which the constructor hands over as a lambda.
void TFilterForm::AddButtonClick()
{
    AddMaskItem(*m_extList, m_extEdit->text());
}

void TFilterForm::AddFolderButtonClick()
{
    // The picker goes along as a function, so the helper decides when to call it and with which
    // start folder.
    PickFolderItems(*m_folders, PickFolders);
}

void TFilterForm::RemoveFolderButtonClick()
{
    RemoveSelectedItems(*m_folders);
}
