#include "ui/excludeform.h"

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
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int ExcludeHelpContext = 1102;

int spinValue(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

TExcludeForm::TExcludeForm(QWidget* parent) : TFixedDialog(parent, ExcludeHelpContext)
{
    setObjectName(QStringLiteral("ExcludeForm"));
    setWindowTitle(QStringLiteral("Exclude Files From Auto Check"));

    auto* extGroup = new QGroupBox(QStringLiteral(" Do not auto mark file extensions "), this);
    m_extList = NewListBox(extGroup, "ExtCheckListBox", false);
    m_extEdit = NewEdit(extGroup, "ExtEdit");
    auto* add = NewButton(extGroup, "AddButton", QStringLiteral("Add"));
    connect(add, &QPushButton::clicked, this, &TExcludeForm::AddButtonClick);
    OnKeyPress(m_extEdit, Qt::Key_Return, [this] { AddButtonClick(); });
    OnKeyPress(m_extEdit, Qt::Key_Enter, [this] { AddButtonClick(); });
    auto* extLayout = new QGridLayout(extGroup);
    extLayout->addWidget(m_extList, 0, 0, 1, 2);
    extLayout->addWidget(new QLabel(QStringLiteral("Extension (in format *.ext): "), extGroup), 1, 0, 1, 2);
    extLayout->addWidget(m_extEdit, 2, 0);
    extLayout->addWidget(add, 2, 1);

    auto* rules = new QGroupBox(QStringLiteral(" Do not auto mark files with: "), this);
    m_smaller = NewCheckBox(rules, "DoNotMarkSmallerFileSize", QStringLiteral("File size smaller than:"));
    m_smallerSize = NewSizeSpin(rules, "SmallerFileSize");
    m_smallerType = NewSizeUnitList(rules, "SmallerFileSizeType");
    m_bigger = NewCheckBox(rules, "DoNotMarkBiggerFileSize", QStringLiteral("File size bigger than:"));
    m_biggerSize = NewSizeSpin(rules, "BiggerFileSize");
    m_biggerType = NewSizeUnitList(rules, "BiggerFileSizeType");
    m_older = NewCheckBox(rules, "DoNotMarkOlderFiles", QStringLiteral("Files older than:"));
    m_olderDate = NewDatePicker(rules, "OlderFilesDateTime");
    m_newer = NewCheckBox(rules, "DoNotMarkNewerFiles", QStringLiteral("Files newer than:"));
    m_newerDate = NewDatePicker(rules, "NewerFilesDateTime");
    m_fileNames = NewCheckBox(rules, "DoNotMarkFileNames",
                              QStringLiteral("File names containing (separate the words with | )"));
    m_words = NewEdit(rules, "ExcludeFileNameWords");
    m_folders = NewCheckBox(rules, "DoNotMarkFolders", QStringLiteral("Match full path"));
    auto* rulesLayout = new QGridLayout(rules);
    rulesLayout->addWidget(m_smaller, 0, 0);
    rulesLayout->addWidget(m_smallerSize, 0, 1);
    rulesLayout->addWidget(m_smallerType, 0, 2);
    rulesLayout->addWidget(m_bigger, 1, 0);
    rulesLayout->addWidget(m_biggerSize, 1, 1);
    rulesLayout->addWidget(m_biggerType, 1, 2);
    rulesLayout->addWidget(m_older, 2, 0);
    rulesLayout->addWidget(m_olderDate, 2, 1, 1, 2);
    rulesLayout->addWidget(m_newer, 3, 0);
    rulesLayout->addWidget(m_newerDate, 3, 1, 1, 2);
    rulesLayout->addWidget(m_fileNames, 4, 0, 1, 3);
    rulesLayout->addWidget(m_words, 5, 0, 1, 3);
    rulesLayout->addWidget(m_folders, 6, 0, 1, 3);
    rulesLayout->addWidget(
        new QLabel(QStringLiteral("Note: File names support wildcards, e.g. DSC???? or DSC*"), rules), 7, 0,
        1, 3);

    // Each rule control writes its field at once.
    const auto onCheck = [this](QCheckBox* box, bool TSettings::*member) {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            if (m_filling)
                return;
            Settings->*member = on;
            UpdateEnabled();
        });
    };
    onCheck(m_smaller, &TSettings::DoNotMarkSmallerFileSize);
    onCheck(m_bigger, &TSettings::DoNotMarkBiggerFileSize);
    onCheck(m_older, &TSettings::DoNotMarkOlderFiles);
    onCheck(m_newer, &TSettings::DoNotMarkNewerFiles);
    onCheck(m_fileNames, &TSettings::DoNotMarkFileNames);
    onCheck(m_folders, &TSettings::DoNotMarkFolders);
    connect(m_smallerSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            Settings->SmallerFileSize = value;
    });
    connect(m_biggerSize, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_filling)
            Settings->BiggerFileSize = value;
    });
    connect(m_smallerType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            Settings->SmallerFileSizeType = static_cast<std::uint8_t>(index);
    });
    connect(m_biggerType, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling && index >= 0)
            Settings->BiggerFileSizeType = static_cast<std::uint8_t>(index);
    });
    connect(m_olderDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!m_filling)
            Settings->OlderFilesDate64 = WithDate(Settings->OlderFilesDate64, date);
    });
    connect(m_newerDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!m_filling)
            Settings->NewerFilesDate64 = WithDate(Settings->NewerFilesDate64, date);
    });

    auto* ok = NewButton(this, "OKButton", QStringLiteral("OK"));
    auto* cancel = NewButton(this, "CancelButton", QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TExcludeForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* groups = new QHBoxLayout;
    groups->addWidget(extGroup);
    groups->addWidget(rules);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}

void TExcludeForm::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
    TFixedDialog::showEvent(event);
}

void TExcludeForm::FormShow()
{
    const TSettings& s = *Settings;
    m_filling = true;
    FillMaskList(*m_extList, s.ExcludeExt, s.ExcludeExtList);
    m_smaller->setChecked(s.DoNotMarkSmallerFileSize);
    m_bigger->setChecked(s.DoNotMarkBiggerFileSize);
    m_older->setChecked(s.DoNotMarkOlderFiles);
    m_newer->setChecked(s.DoNotMarkNewerFiles);
    m_smallerSize->setValue(spinValue(s.SmallerFileSize));
    m_biggerSize->setValue(spinValue(s.BiggerFileSize));
    m_smallerType->setCurrentIndex(s.SmallerFileSizeType);
    m_biggerType->setCurrentIndex(s.BiggerFileSizeType);
    m_olderDate->setDate(DateOfDateTime(s.OlderFilesDate64));
    m_newerDate->setDate(DateOfDateTime(s.NewerFilesDate64));
    m_words->setText(s.ExcludeFileNameWords);
    m_fileNames->setChecked(s.DoNotMarkFileNames);
    m_folders->setChecked(s.DoNotMarkFolders);
    m_filling = false;
    UpdateEnabled();
}

void TExcludeForm::UpdateEnabled()
{
    m_smallerSize->setEnabled(m_smaller->isChecked());
    m_smallerType->setEnabled(m_smaller->isChecked());
    m_biggerSize->setEnabled(m_bigger->isChecked());
    m_biggerType->setEnabled(m_bigger->isChecked());
    m_olderDate->setEnabled(m_older->isChecked());
    m_newerDate->setEnabled(m_newer->isChecked());
    m_words->setEnabled(m_fileNames->isChecked());
    m_folders->setEnabled(m_fileNames->isChecked());
}

void TExcludeForm::AddButtonClick()
{
    AddMaskItem(*m_extList, m_extEdit->text());
}

void TExcludeForm::OKButtonClick()
{
    Settings->SetExcludeExt(CheckedMasks(*m_extList));
    Settings->SetExcludeFileNameWords(m_words->text().trimmed());
    try {
        Settings->Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
        return;
    }
    accept();
}
