// The auto-check group: the rule chooser and its refusal in the identical-files method, the
// Exclude button's state after the dialog, and the Autocheck button.
#include "ui/autocheckpanel.h"

#include "core/messageboxes.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "ui/autocheck.h"
#include "ui/mainform.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a panel bound to settings of its own, and the texts of error boxes land in
// m_errors. The panel is given a raw pointer to the settings, so the order of the members matters:
// they are destroyed in reverse, the panel before m_settings, and the pointer never outlives its
// object.
class AutoCheckPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        m_settings = std::make_unique<TSettings>();
        m_panel.SetSettings(m_settings.get());
        m_panel.show();
        // The hook is global and captures this fixture. It records errors alone and answers true
        // to every kind of box, so no test waits for a user.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            if (kind == mbkError)
                m_errors.push_back(text);
            return true;
        });
    }
    // An empty hook takes the place of the lambda; left installed, it would write into the
    // m_errors of a destroyed fixture at the next message.
    void TearDown() override { SetMessageBoxHook({}); }

    std::unique_ptr<TSettings> m_settings;
    TAutoCheckPanel m_panel;
    QStringList m_errors;
};

TEST_F(AutoCheckPanelTest, ListsTheRulesAndShowsTheSetting)
{
    EXPECT_EQ(m_panel.title(), QStringLiteral(" Autocheck (Keeps unchecked one item per group) "));
    ASSERT_EQ(m_panel.AutoCheckCombo->count(), AutoCheckTypeCount);
    EXPECT_EQ(m_panel.AutoCheckCombo->itemText(1), QStringLiteral("Smaller dimensions"));
    EXPECT_EQ(m_panel.AutoCheckCombo->itemText(7), QStringLiteral("Newer dates"));
    EXPECT_EQ(m_panel.AutoCheckCombo->currentIndex(), int(acSmallerDimensionsOrSize));
    EXPECT_EQ(m_panel.AutoCheckCombo->toolTip(), AutoCheckTypeText(acSmallerDimensionsOrSize));

    // Writing the field does not go through the panel, so SyncFromSettings has to be called before
    // the combo is compared.
    m_settings->AutoCheckType = acShorterPaths;
    m_panel.SyncFromSettings();
    EXPECT_EQ(m_panel.AutoCheckCombo->currentIndex(), int(acShorterPaths));
}

TEST_F(AutoCheckPanelTest, ChoosingARuleStoresIt)
{
    m_panel.AutoCheckCombo->setCurrentIndex(acLargerFileSize);
    EXPECT_EQ(m_settings->AutoCheckType, acLargerFileSize);
    EXPECT_EQ(m_panel.AutoCheckCombo->toolTip(),
              QStringLiteral("Larger file sizes regardless of dimensions"));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(AutoCheckPanelTest, IdenticalFilesRefuseTheFileSizeRules)
{
    m_settings->FindMode = fmIdenticalFiles;
    // This rule is accepted and becomes the value to fall back to: the refused choice after it
    // must return to acOlderDates, not to the initial acSmallerDimensionsOrSize.
    m_panel.AutoCheckCombo->setCurrentIndex(acOlderDates);
    m_panel.AutoCheckCombo->setCurrentIndex(acLargerFileSize);
    // Fatal on purpose, because the next check reads m_errors[0], which must exist.
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0],
              QStringLiteral("The selected auto-check action is not applicable in equal files scan mode."));
    EXPECT_EQ(m_settings->AutoCheckType, acOlderDates);
    EXPECT_EQ(m_panel.AutoCheckCombo->currentIndex(), int(acOlderDates));
    EXPECT_EQ(m_panel.AutoCheckCombo->toolTip(), QStringLiteral("Older dates"));

    // A rule on dimensions alone passes in this mode; the error count staying at 1 shows that no
    // second refusal came.
    m_panel.AutoCheckCombo->setCurrentIndex(acSmallerDimensions);
    EXPECT_EQ(m_settings->AutoCheckType, acSmallerDimensions);
    EXPECT_EQ(m_errors.size(), 1);
}

TEST_F(AutoCheckPanelTest, ExcludeButtonShowsTheRulesAfterTheDialog)
{
    EXPECT_FALSE(m_panel.AutoAdvanced->isChecked());
    EXPECT_EQ(m_panel.AutoAdvanced->text(), QStringLiteral("Exclude is OFF"));
    // The slot below plays the dialog: it runs inside the click and stores one rule, which the
    // button must show once the signal returns. turnOn is captured by reference, so changing it
    // later changes what the next click stores.
    bool turnOn = true;
    QObject::connect(&m_panel, &TAutoCheckPanel::ExcludeDialogRequested,
                     [&] { m_settings->DoNotMarkOlderFiles = turnOn; });
    QTest::mouseClick(m_panel.AutoAdvanced, Qt::LeftButton);
    EXPECT_TRUE(m_panel.AutoAdvanced->isChecked());
    EXPECT_EQ(m_panel.AutoAdvanced->text(), QStringLiteral("Exclude is ON"));
    // The click itself would toggle the button; only the rules decide.
    QTest::mouseClick(m_panel.AutoAdvanced, Qt::LeftButton);
    EXPECT_TRUE(m_panel.AutoAdvanced->isChecked());
    turnOn = false;
    QTest::mouseClick(m_panel.AutoAdvanced, Qt::LeftButton);
    EXPECT_FALSE(m_panel.AutoAdvanced->isChecked());
    EXPECT_EQ(m_panel.AutoAdvanced->text(), QStringLiteral("Exclude is OFF"));
}

TEST_F(AutoCheckPanelTest, AutocheckButtonAsksForTheAutoCheck)
{
    QSignalSpy clicked(&m_panel, &TAutoCheckPanel::AutoCheckClicked);
    QTest::mouseClick(m_panel.AutoCheckButton, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(AutoCheckPanelTest, WithoutSettingsTheChooserIsOff)
{
    m_panel.SetSettings(nullptr);
    EXPECT_FALSE(m_panel.AutoCheckCombo->isEnabled());
    EXPECT_FALSE(m_panel.AutoAdvanced->isChecked());
    // A disabled combo still accepts setCurrentIndex from code, so the change happens with no
    // settings attached. The fixture's own settings are alive and must keep their initial rule.
    m_panel.AutoCheckCombo->setCurrentIndex(acNone);
    EXPECT_EQ(m_settings->AutoCheckType, acSmallerDimensionsOrSize);
}

} // namespace

namespace {

// The group sits in the main window's first bottom page, follows the compare method's rule
// change, and its button runs the window's auto-check while the grid has rows.
TEST(AutoCheckPanelInMainWindow, FollowsTheWindow)
{
    ClearUserSettings();
    SetMessageBoxHook([](TMessageBoxKind, const QString&, const QString&, QObject*) { return true; });
    auto form = std::make_unique<TMainForm>();
    form->show();
    auto* page = form->findChild<QWidget*>(QStringLiteral("AutoCheckTabSheet"));
    ASSERT_NE(page, nullptr);
    auto* combo = page->findChild<QComboBox*>(QStringLiteral("AutoCheckCombo"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), int(Settings->AutoCheckType));
    // No scan has filled the grid yet, so there is nothing to check.
    EXPECT_FALSE(form->AutoCheckPanel->AutoCheckButton->isEnabled());

    combo->setCurrentIndex(acShorterPaths);
    EXPECT_EQ(Settings->AutoCheckType, acShorterPaths);
    // The rule was acShorterPaths a moment ago; switching the method must move both the stored
    // rule and the combo to acOlderDates.
    form->CompareMethod->setCurrentIndex(fmIdenticalFiles);
    EXPECT_EQ(Settings->AutoCheckType, acOlderDates);
    EXPECT_EQ(combo->currentIndex(), int(acOlderDates));
    // The window goes first, while the hook can still answer a message raised during its
    // destruction.
    form.reset();
    SetMessageBoxHook({});
}

} // namespace
