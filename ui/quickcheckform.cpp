#include "ui/quickcheckform.h"

#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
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
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Every image of the results, in grid order.
template <class F> void ForEachResult(F&& visit)
{
    if (!Finder)
        return;
    for (const auto& group : Finder->Groups)
        for (TPyxImage* image : *group)
            visit(*group, image);
}

} // namespace

TQuickCheckForm::TQuickCheckForm(QWidget* parent) : TFixedDialog(parent, QuickCheckHelpContext, true)
{
    setObjectName(QStringLiteral("QuickCheckForm"));
    setWindowTitle(QStringLiteral("Quick Check/Uncheck"));
    PickFolders = &PickFoldersDefault;

    auto* extGroup = new QGroupBox(QStringLiteral(" Files with extensions "), this);
    m_extList = NewListBox(extGroup, "ExtCheckListBox", false);
    m_extEdit = NewEdit(extGroup, "ExtEdit");
    auto* add = NewButton(extGroup, "AddButton", QStringLiteral("Add"));
    connect(add, &QPushButton::clicked, this, &TQuickCheckForm::AddButtonClick);
    OnKeyPress(m_extEdit, Qt::Key_Return, [this] { AddButtonClick(); });
    OnKeyPress(m_extEdit, Qt::Key_Enter, [this] { AddButtonClick(); });
    OnKeyPress(m_extList, Qt::Key_Delete, [this] { RemoveCurrentItem(*m_extList); });
    auto* extLayout = new QGridLayout(extGroup);
    extLayout->addWidget(m_extList, 0, 0, 1, 2);
    extLayout->addWidget(new QLabel(QStringLiteral("Extension (in format *.ext): "), extGroup), 1, 0, 1, 2);
    extLayout->addWidget(m_extEdit, 2, 0);
    extLayout->addWidget(add, 2, 1);

    auto* files = new QGroupBox(QStringLiteral(" Files "), this);
    m_smaller = NewCheckBox(files, "QuickCheckSmallerFiles", QStringLiteral("Size smaller than:"));
    m_smallerSize = NewSizeSpin(files, "SmallerFileSize");
    m_smallerType = NewSizeUnitList(files, "SmallerFileSizeType");
    m_bigger = NewCheckBox(files, "QuickCheckBiggerFiles", QStringLiteral("Size bigger than:"));
    m_biggerSize = NewSizeSpin(files, "BiggerFileSize");
    m_biggerType = NewSizeUnitList(files, "BiggerFileSizeType");
    m_older = NewCheckBox(files, "QuickCheckOlderFiles", QStringLiteral("Created before:"));
    m_olderDate = NewDatePicker(files, "OlderFilesDateTime");
    m_newer = NewCheckBox(files, "QuickCheckNewerFiles", QStringLiteral("Created after:"));
    m_newerDate = NewDatePicker(files, "NewerFilesDateTime");
    m_fileNames = NewCheckBox(files, "QuickCheckFileNamesBool",
                              QStringLiteral("File names containing (separate with | )"));
    m_words = NewEdit(files, "ExcludeFileNameWords");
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
    filesLayout->addWidget(m_words, 5, 0, 1, 3);
    filesLayout->addWidget(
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
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // The rule controls write their fields at once.
    const auto onCheck = [this](QCheckBox* box, bool TSettings::*member) {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            if (m_filling)
                return;
            Settings->*member = on;
            UpdateEnabled();
        });
    };
    onCheck(m_smaller, &TSettings::QuickCheckSmallerFiles);
    onCheck(m_bigger, &TSettings::QuickCheckBiggerFiles);
    onCheck(m_older, &TSettings::QuickCheckOlderFiles);
    onCheck(m_newer, &TSettings::QuickCheckNewerFiles);
    onCheck(m_fileNames, &TSettings::QuickCheckFileNamesBool);
    connect(m_smallerSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            Settings->QuickCheckSmallerFileSize = value;
    });
    connect(m_biggerSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            Settings->QuickCheckBiggerFileSize = value;
    });
    connect(m_smallerType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            Settings->QuickCheckSmallerFileSizeType = static_cast<std::uint8_t>(index);
    });
    connect(m_biggerType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            Settings->QuickCheckBiggerFileSizeType = static_cast<std::uint8_t>(index);
    });
    connect(m_olderDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!m_filling)
            Settings->QuickCheckOlderFilesDate64 = WithDate(Settings->QuickCheckOlderFilesDate64, date);
    });
    connect(m_newerDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!m_filling)
            Settings->QuickCheckNewerFilesDate64 = WithDate(Settings->QuickCheckNewerFilesDate64, date);
    });

    auto* grid = new QGridLayout;
    grid->addWidget(extGroup, 0, 0);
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
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

void TQuickCheckForm::FormShow()
{
    const TSettings& s = *Settings;
    m_filling = true;
    FillMaskList(*m_extList, s.QuickCheckExt, s.QuickCheckExtList);
    m_folders->clear();
    m_folders->addItems(s.QuickCheckFolders);
    m_smaller->setChecked(s.QuickCheckSmallerFiles);
    m_bigger->setChecked(s.QuickCheckBiggerFiles);
    m_older->setChecked(s.QuickCheckOlderFiles);
    m_newer->setChecked(s.QuickCheckNewerFiles);
    m_fileNames->setChecked(s.QuickCheckFileNamesBool);
    m_smallerSize->setValue(s.QuickCheckSmallerFileSize);
    m_biggerSize->setValue(s.QuickCheckBiggerFileSize);
    m_smallerType->setCurrentIndex(s.QuickCheckSmallerFileSizeType);
    m_biggerType->setCurrentIndex(s.QuickCheckBiggerFileSizeType);
    m_olderDate->setDate(DateOfDateTime(s.QuickCheckOlderFilesDate64));
    m_newerDate->setDate(DateOfDateTime(s.QuickCheckNewerFilesDate64));
    m_words->setText(s.QuickCheckFileNameWords);
    m_filling = false;
    UpdateEnabled();
}

void TQuickCheckForm::UpdateEnabled()
{
    m_smallerSize->setEnabled(m_smaller->isChecked());
    m_smallerType->setEnabled(m_smaller->isChecked());
    m_biggerSize->setEnabled(m_bigger->isChecked());
    m_biggerType->setEnabled(m_bigger->isChecked());
    m_olderDate->setEnabled(m_older->isChecked());
    m_newerDate->setEnabled(m_newer->isChecked());
    m_words->setEnabled(m_fileNames->isChecked());
}

void TQuickCheckForm::StoreQuickCheckRules()
{
    Settings->SetQuickCheckExt(CheckedMasks(*m_extList));
    Settings->SetQuickCheckFileNameWords(m_words->text().trimmed());
    Settings->QuickCheckFolders = ItemTexts(*m_folders);
    try {
        Settings->Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
    }
}

void TQuickCheckForm::SetMatchingStates(std::uint8_t state)
{
    {
        TWaitCursor wait;
        StoreQuickCheckRules();
        ForEachResult([state](const TPyxGroup&, TPyxImage* image) {
            if (Settings->MatchesQuickCheck(*image))
                image->CheckState = state;
        });
    }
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
    ForEachResult([](const TPyxGroup& group, TPyxImage* image) {
        image->CheckState = image == group.Item(0) ? icsUnchecked : icsUserChecked;
    });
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

void TQuickCheckForm::RemoveFolderButtonClick()
{
    RemoveSelectedItems(*m_folders);
}

void TQuickCheckForm::done(int result)
{
    StoreQuickCheckRules();
    TFixedDialog::done(result);
}
