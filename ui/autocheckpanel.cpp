// The auto-check group under the results grid: the rule chooser, the Exclude button that shows
// whether an exclusion rule is on, and the Autocheck button.
#include "ui/autocheckpanel.h"

#include "core/messageboxes.h"
#include "core/settings.h"
#include "ui/autocheck.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

TAutoCheckPanel::TAutoCheckPanel(QWidget* parent)
    : QGroupBox(QStringLiteral(" Autocheck (Keeps unchecked one item per group) "), parent)
{
    setObjectName(QStringLiteral("AutoCheckGroupBox"));
    AutoCheckCombo = new QComboBox(this);
    AutoCheckCombo->setObjectName(QStringLiteral("AutoCheckCombo"));
    for (int type = 0; type < AutoCheckTypeCount; ++type)
        AutoCheckCombo->addItem(AutoCheckTypeText(type));
    // The rules' texts are long: the list asks for room for a short one and grows with the
    // group, cutting the rest (the tip shows the whole rule), so the bottom page and with it
    // the window may be narrow.
    AutoCheckCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    AutoCheckCombo->setMinimumContentsLength(12);

    AutoAdvanced = new QPushButton(ExcludeButtonCaption(false), this);
    AutoAdvanced->setObjectName(QStringLiteral("AutoAdvanced"));
    // Pushed shows that a rule is on; a click opens the dialog and never toggles by itself.
    AutoAdvanced->setCheckable(true);

    AutoCheckButton = new QPushButton(QStringLiteral("Autocheck"), this);
    AutoCheckButton->setObjectName(QStringLiteral("AutoCheckButton"));

    // The rule list has a row of its own, wide enough for most rules whole; the buttons sit
    // under it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AutoCheckCombo);
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(AutoAdvanced);
    m_buttons->addWidget(AutoCheckButton);
    m_buttons->addStretch(1);
    layout->addLayout(m_buttons);

    connect(AutoCheckCombo, &QComboBox::currentIndexChanged, this, &TAutoCheckPanel::AutoCheckComboChange);
    connect(AutoAdvanced, &QPushButton::clicked, this, [this] {
        emit ExcludeDialogRequested();
        UpdateExcludeButton();
    });
    connect(AutoCheckButton, &QPushButton::clicked, this, &TAutoCheckPanel::AutoCheckClicked);
    SetSettings(nullptr);
}

void TAutoCheckPanel::SetSettings(TSettings* settings)
{
    m_settings = settings;
    AutoCheckCombo->setEnabled(settings != nullptr);
    AutoAdvanced->setEnabled(settings != nullptr);
    SyncFromSettings();
}

void TAutoCheckPanel::SyncFromSettings()
{
    if (m_settings) {
        const QSignalBlocker blocker(AutoCheckCombo);
        AutoCheckCombo->setCurrentIndex(int(m_settings->AutoCheckType));
        AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
    }
    UpdateExcludeButton();
}

void TAutoCheckPanel::AutoCheckComboChange()
{
    if (!m_settings)
        return;
    const TAutoCheckType previous = m_settings->AutoCheckType;
    const int index = AutoCheckCombo->currentIndex();
    if (index < 0 || index >= AutoCheckTypeCount)
        return;
    const auto chosen = static_cast<TAutoCheckType>(index);
    m_settings->AutoCheckType = chosen;
    AutoCheckCombo->setToolTip(AutoCheckCombo->currentText());
    if (!AutoCheckTypeAllowed(m_settings->FindMode, chosen)) {
        m_settings->AutoCheckType = previous;
        SyncFromSettings();
        ErrorBox(QString::fromLatin1(AutoCheckNotApplicableText), this);
    }
}

void TAutoCheckPanel::AddButton(QPushButton* button)
{
    button->setParent(this);
    m_buttons->insertWidget(m_buttons->count() - 1, button);
}

void TAutoCheckPanel::UpdateExcludeButton()
{
    const bool on = m_settings && AnyExclusionRuleOn(*m_settings);
    AutoAdvanced->setChecked(on);
    AutoAdvanced->setText(ExcludeButtonCaption(on));
}
