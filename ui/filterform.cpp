#include "ui/filterform.h"

#include "core/filemask.h"
#include "core/filetimehelper.h"
#include "core/messageboxes.h"
#include "core/settings.h"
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

int spinValue(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

TFilterForm::TFilterForm(QWidget* parent) : TFixedDialog(parent, FilterHelpContext)
{
    setObjectName(QStringLiteral("FilterForm"));
    setWindowTitle(QStringLiteral("Filter Files And Folders"));
    PickFolders = &PickFoldersDefault;

    m_exclude = new QRadioButton(QStringLiteral("Exclude matches"), this);
    m_exclude->setObjectName(QStringLiteral("ExcludeRadioButton"));
    m_exclude->setChecked(true);
    m_include = new QRadioButton(QStringLiteral("Include only matches"), this);
    m_include->setObjectName(QStringLiteral("IncludeRadioButton"));

    auto* extGroup = new QGroupBox(QStringLiteral(" Match Files Extensions "), this);
    m_extList = NewListBox(extGroup, "ExtCheckListBox", false);
    m_extEdit = NewEdit(extGroup, "ExtEdit");
    auto* add = NewButton(extGroup, "AddButton", QStringLiteral("Add"));
    connect(add, &QPushButton::clicked, this, &TFilterForm::AddButtonClick);
    OnKeyPress(m_extEdit, Qt::Key_Return, [this] { AddButtonClick(); });
    OnKeyPress(m_extEdit, Qt::Key_Enter, [this] { AddButtonClick(); });
    OnKeyPress(m_extList, Qt::Key_Delete, [this] { RemoveCurrentItem(*m_extList); });
    auto* extLayout = new QGridLayout(extGroup);
    extLayout->addWidget(m_extList, 0, 0, 1, 2);
    extLayout->addWidget(new QLabel(QStringLiteral("Extension (in format *.ext): "), extGroup), 1, 0, 1, 2);
    extLayout->addWidget(m_extEdit, 2, 0);
    extLayout->addWidget(add, 2, 1);

    auto* files = new QGroupBox(QStringLiteral(" Match Files "), this);
    m_smaller = NewCheckBox(files, "DoNotMarkSmallerFileSize", QStringLiteral("File size smaller than:"));
    m_smallerSize = NewSizeSpin(files, "SmallerFileSize");
    m_smallerType = NewSizeUnitList(files, "SmallerFileSizeType");
    m_bigger = NewCheckBox(files, "DoNotMarkBiggerFileSize", QStringLiteral("File size bigger than:"));
    m_biggerSize = NewSizeSpin(files, "BiggerFileSize");
    m_biggerType = NewSizeUnitList(files, "BiggerFileSizeType");
    m_older = NewCheckBox(files, "DoNotMarkOlderFiles", QStringLiteral("Files older than:"));
    m_olderDate = NewDatePicker(files, "OlderFilesDateTime");
    m_newer = NewCheckBox(files, "DoNotMarkNewerFiles", QStringLiteral("Files newer than:"));
    m_newerDate = NewDatePicker(files, "NewerFilesDateTime");
    m_fileNames = NewCheckBox(files, "DoNotMarkFileNames", QStringLiteral("File names (without extension)"));
    m_fileWords = NewEdit(files, "ExcludeFileNameWords");
    auto* filesLayout = new QGridLayout(files);
    filesLayout->addWidget(m_smaller, 0, 0);
    filesLayout->addWidget(m_smallerSize, 0, 1);
    filesLayout->addWidget(m_smallerType, 0, 2);
    filesLayout->addWidget(m_bigger, 1, 0);
    filesLayout->addWidget(m_biggerSize, 1, 1);
    filesLayout->addWidget(m_biggerType, 1, 2);
    filesLayout->addWidget(m_older, 2, 0);
    filesLayout->addWidget(m_olderDate, 2, 1, 1, 2);
    filesLayout->addWidget(m_newer, 3, 0);
    filesLayout->addWidget(m_newerDate, 3, 1, 1, 2);
    filesLayout->addWidget(m_fileNames, 4, 0, 1, 3);
    filesLayout->addWidget(m_fileWords, 5, 0, 1, 3);
    filesLayout->addWidget(
        new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*\nUse | as file names separator"),
                   files),
        6, 0, 1, 3);

    auto* folders = new QGroupBox(QStringLiteral(" Match Folders "), this);
    m_folders = NewListBox(folders, "FoldersListBox", true);
    ShowLongItemHints(*m_folders);
    OnKeyPress(m_folders, Qt::Key_Delete, [this] { RemoveFolderButtonClick(); });
    auto* addFolder = NewButton(folders, "AddFolderButton", QStringLiteral("Add"));
    auto* removeFolder = NewButton(folders, "RemoveFolderButton", QStringLiteral("Remove"));
    connect(addFolder, &QPushButton::clicked, this, &TFilterForm::AddFolderButtonClick);
    connect(removeFolder, &QPushButton::clicked, this, &TFilterForm::RemoveFolderButtonClick);
    m_folderNames =
        NewCheckBox(folders, "DoNotMarkFolderNames", QStringLiteral("Names containing (separate with | )"));
    m_folderWords = NewEdit(folders, "ExcludeFolderNameWords");
    auto* foldersLayout = new QGridLayout(folders);
    foldersLayout->addWidget(m_folders, 0, 0, 3, 1);
    foldersLayout->addWidget(addFolder, 0, 1);
    foldersLayout->addWidget(removeFolder, 1, 1);
    foldersLayout->addWidget(m_folderNames, 3, 0, 1, 2);
    foldersLayout->addWidget(m_folderWords, 4, 0, 1, 2);
    foldersLayout->addWidget(new QLabel(QStringLiteral("Supports wildcards, e.g. DSC???? or DSC*"), folders),
                             5, 0, 1, 2);

    for (QCheckBox* box : {m_smaller, m_bigger, m_older, m_newer, m_fileNames, m_folderNames})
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
    columns->addWidget(extGroup, 0, 0);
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
    const TFilter& f = Settings->Filter;
    (f.FilterMode == 1 ? m_include : m_exclude)->setChecked(true);
    FillMaskList(*m_extList, f.FiltExcludeExt, f.ExcludeExtList);
    m_smaller->setChecked(f.FiltDoNotMarkSmallerFileSize);
    m_smallerSize->setValue(spinValue(f.FiltSmallerFileSize));
    m_smallerType->setCurrentIndex(f.FiltSmallerFileSizeType);
    m_bigger->setChecked(f.FiltDoNotMarkBiggerFileSize);
    m_biggerSize->setValue(spinValue(f.FiltBiggerFileSize));
    m_biggerType->setCurrentIndex(f.FiltBiggerFileSizeType);
    m_older->setChecked(f.FiltDoNotMarkOlderFiles);
    m_olderDate->setDate(DateOfDateTime(f.FiltOlderFilesDate64));
    m_newer->setChecked(f.FiltDoNotMarkNewerFiles);
    m_newerDate->setDate(DateOfDateTime(f.FiltNewerFilesDate64));
    m_fileNames->setChecked(f.FiltDoNotMarkFileNames);
    m_fileWords->setText(f.FiltExcludeFileNameWords);
    m_folders->clear();
    m_folders->addItems(f.Folders);
    m_folderNames->setChecked(f.FiltDoNotMarkFolderNames);
    m_folderWords->setText(f.FiltExcludeFolderNameWords);
    UpdateEnabled();
}

void TFilterForm::UpdateEnabled()
{
    m_smallerSize->setEnabled(m_smaller->isChecked());
    m_smallerType->setEnabled(m_smaller->isChecked());
    m_biggerSize->setEnabled(m_bigger->isChecked());
    m_biggerType->setEnabled(m_bigger->isChecked());
    m_olderDate->setEnabled(m_older->isChecked());
    m_newerDate->setEnabled(m_newer->isChecked());
    m_fileWords->setEnabled(m_fileNames->isChecked());
    m_folderWords->setEnabled(m_folderNames->isChecked());
}

void TFilterForm::OKButtonClick()
{
    TFilter& f = Settings->Filter;
    f.FilterMode = m_include->isChecked() ? 1 : 0;
    f.SetExcludeExt(CheckedMasks(*m_extList));
    f.FiltDoNotMarkSmallerFileSize = m_smaller->isChecked();
    f.FiltSmallerFileSize = m_smallerSize->value();
    f.FiltSmallerFileSizeType = static_cast<std::uint8_t>(m_smallerType->currentIndex());
    f.FiltDoNotMarkBiggerFileSize = m_bigger->isChecked();
    f.FiltBiggerFileSize = m_biggerSize->value();
    f.FiltBiggerFileSizeType = static_cast<std::uint8_t>(m_biggerType->currentIndex());
    f.FiltDoNotMarkOlderFiles = m_older->isChecked();
    f.FiltOlderFilesDate64 = WithDate(f.FiltOlderFilesDate64, m_olderDate->date());
    f.FiltDoNotMarkNewerFiles = m_newer->isChecked();
    f.FiltNewerFilesDate64 = WithDate(f.FiltNewerFilesDate64, m_newerDate->date());
    f.FiltDoNotMarkFileNames = m_fileNames->isChecked();
    f.FiltExcludeFileNameWords = m_fileWords->text().trimmed();
    f.FileNameWordsList = SplitBarList(f.FiltExcludeFileNameWords);
    f.Folders = ItemTexts(*m_folders);
    f.FiltDoNotMarkFolderNames = m_folderNames->isChecked();
    f.FiltExcludeFolderNameWords = m_folderWords->text().trimmed();
    f.FolderNameWordsList = SplitBarList(f.FiltExcludeFolderNameWords);
    try {
        f.Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
        return;
    }
    accept();
}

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
    for (QCheckBox* box : {m_smaller, m_bigger, m_older, m_newer, m_fileNames, m_folderNames})
        box->setChecked(false);
    m_smallerSize->setValue(0);
    m_biggerSize->setValue(0);
    m_smallerType->setCurrentIndex(0);
    m_biggerType->setCurrentIndex(0);
    m_olderDate->setDate(today);
    m_newerDate->setDate(today);
    m_fileWords->clear();
    m_folders->clear();
    m_folderWords->clear();
}

void TFilterForm::AddButtonClick()
{
    AddMaskItem(*m_extList, m_extEdit->text());
}

void TFilterForm::AddFolderButtonClick()
{
    const QString start = FolderPickerStart(*m_folders, Settings->LastFolder);
    const QStringList chosen = PickFolders(start);
    if (chosen.isEmpty())
        return;
    const QString last = AddFolderItems(*m_folders, chosen);
    if (!last.isEmpty())
        Settings->LastFolder = last;
    else if (!start.isEmpty())
        Settings->LastFolder = start;
}

void TFilterForm::RemoveFolderButtonClick()
{
    RemoveSelectedItems(*m_folders);
}
