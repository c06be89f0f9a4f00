/*
 * Lets the user edit the rules that keep files out of the auto-check. The constructor builds the
 * controls and connects them, the first show copies the Settings values into them, and from then
 * on a changed rule control writes to Settings directly. The flag m_filling separates these two
 * phases, so that loading the controls doesn't count as editing. OK takes over the extension masks
 * and the name words and then saves.
 */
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

} // namespace

TExcludeForm::TExcludeForm(QWidget* parent) : TFixedDialog(parent, ExcludeHelpContext)
{
    setObjectName(QStringLiteral("ExcludeForm"));
    setWindowTitle(QStringLiteral("Exclude Files From Auto Check"));

    // The callback reads m_extEdit when it runs, not here, so it may be passed before the member
    // is assigned below.
    const TMaskControls ext = NewMaskGroup(this, QStringLiteral(" Do not auto mark file extensions "), false,
                                           [this] { AddButtonClick(); });
    m_extList = ext.List;
    m_extEdit = ext.Edit;

    auto* rules = new QGroupBox(QStringLiteral(" Do not auto mark files with: "), this);
    m_rules = NewFileRuleControls(
        rules,
        {{"DoNotMarkSmallerFileSize", QStringLiteral("File size smaller than:")},
         {"DoNotMarkBiggerFileSize", QStringLiteral("File size bigger than:")},
         {"DoNotMarkOlderFiles", QStringLiteral("Files older than:")},
         {"DoNotMarkNewerFiles", QStringLiteral("Files newer than:")},
         {"DoNotMarkFileNames", QStringLiteral("File names containing (separate the words with | )")}});
    m_folders = NewCheckBox(rules, "DoNotMarkFolders", QStringLiteral("Match full path"));
    auto* rulesLayout = m_rules.Layout;
    rulesLayout->addWidget(m_folders, 6, 0, 1, 3);
    rulesLayout->addWidget(
        new QLabel(QStringLiteral("Note: File names support wildcards, e.g. DSC???? or DSC*"), rules), 7, 0,
        1, 3);

    // Each rule control writes its field at once.
    WriteFileRulesOnEdit<std::int64_t>(
        this, m_rules,
        {&TSettings::DoNotMarkSmallerFileSize, &TSettings::SmallerFileSize, &TSettings::SmallerFileSizeType,
         &TSettings::DoNotMarkBiggerFileSize, &TSettings::BiggerFileSize, &TSettings::BiggerFileSizeType,
         &TSettings::DoNotMarkOlderFiles, &TSettings::OlderFilesDate64, &TSettings::DoNotMarkNewerFiles,
         &TSettings::NewerFilesDate64, &TSettings::DoNotMarkFileNames},
        m_filling, [this] { UpdateEnabled(); });
    // toggled also fires when FormShow sets the box from code; m_filling keeps that from writing
    // the value back.
    connect(m_folders, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        Settings->DoNotMarkFolders = on;
        UpdateEnabled();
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
    groups->addWidget(ext.Group);
    groups->addWidget(rules);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
}

void TExcludeForm::showEvent(QShowEvent* event)
{
    // A dialog that is hidden and shown again keeps what the user has entered, because the
    // controls are filled at the first show alone.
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
    ShowFileRules(m_rules, {s.DoNotMarkSmallerFileSize, s.SmallerFileSize, s.SmallerFileSizeType,
                            s.DoNotMarkBiggerFileSize, s.BiggerFileSize, s.BiggerFileSizeType,
                            s.DoNotMarkOlderFiles, s.OlderFilesDate64, s.DoNotMarkNewerFiles,
                            s.NewerFilesDate64, s.DoNotMarkFileNames, s.ExcludeFileNameWords});
    m_folders->setChecked(s.DoNotMarkFolders);
    m_filling = false;
    // Needed explicitly: the toggled handler of m_folders returns early during filling, and
    // setChecked with an unchanged value sends no signal at all.
    UpdateEnabled();
}

void TExcludeForm::UpdateEnabled()
{
    m_rules.UpdateEnabled();
    // Matching the full path matters only to the file name rule. Disabling the box keeps its check
    // mark and its setting.
    m_folders->setEnabled(m_rules.FileNames->isChecked());
}

void TExcludeForm::AddButtonClick()
{
    AddMaskItem(*m_extList, m_extEdit->text());
}

void TExcludeForm::OKButtonClick()
{
    Settings->SetExcludeExt(CheckedMasks(*m_extList));
    // Blanks are cut at the two ends of the whole text, not around each word: " a | b " is stored
    // as "a | b".
    Settings->SetExcludeFileNameWords(m_rules.Words->text().trimmed());
    // Both lists are set before Save so that it writes them. If it throws, the message appears and
    // the dialog stays open, so the user can try again.
    try {
        Settings->Save();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()), this);
        return;
    }
    accept();
}
