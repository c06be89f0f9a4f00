// The message box component: the remembered answer of each notice, the errors it raises,
// the time-out and its countdown, the default and cancel buttons, the modeless form.
#include "ui/controls/messagedlg.h"

#include "core/apptexts.h"
#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"
#include "ui/controls/messageform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs act on the message window as soon as it is shown modally.
void WhenShown(const std::function<void(TMessageForm&)>& act)
{
    // Execute blocks until the window is answered, so the polling has to be started before it. The
    // timer lives on the heap because this function returns long before the window appears.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
            form && form->isVisible()) {
            // Stopped before act runs, because act may process events itself, as the test of a
            // time-out without an answer does, and a live timer would then call act again.
            timer->stop();
            // Deleted later, not at once, since this code runs inside the timer's own signal.
            timer->deleteLater();
            act(*form);
        }
    });
    timer->start();
}

void Press(TMessageForm& form, const char* button, bool tick = false)
{
    // The box is ticked first, because the click on the button ends the dialog and its state is
    // read then.
    if (tick)
        form.findChild<QCheckBox*>(QStringLiteral("DontShowAgain"))->setChecked(true);
    form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
}

// Where a remembered answer is kept: the settings store or an ini file.
struct TStoreCase
{
    const char* Name;
    bool UseRegistry;
};
constexpr TStoreCase StoreCases[] = {{"settings_store", true}, {"ini_file", false}};

// Each test here runs once for each entry of StoreCases, so both stores must give the same
// answers.
class MessageDlgStoreTest : public ::testing::TestWithParam<TStoreCase>
{
protected:
    void SetUp() override { ClearUserSettings(); }
    void Prepare(TMessageDlg& dialog, const QString& item)
    {
        dialog.SetButtons(MsgDlgButtons({mbYes, mbNo, mbCancel}));
        dialog.SetMsg(QStringLiteral("Sort the results?"));
        dialog.SetCheckBox(true);
        dialog.SetUseRegistry(GetParam().UseRegistry);
        // Set for the settings store too: without an ini file nothing is remembered there either,
        // as WithoutAnIniFileNothingIsRememberedButTheBoxStateIsKept shows.
        dialog.SetIniFile(TestHomeDir() + QStringLiteral("notices.ini"));
        dialog.SetIniSection(GetParam().UseRegistry ? RegistryPath : QStringLiteral("Notices"));
        dialog.SetIniItem(item);
    }
    // Executes a fresh dialog for the notice; press names the button to press, or nullptr
    // when the dialog must answer without showing itself.
    int Run(const QString& item, const char* press, bool tick, int onCancelStored = mrNone)
    {
        // A new dialog for every run, so an earlier answer can reach it only through the store.
        TMessageDlg dialog;
        Prepare(dialog, item);
        dialog.SetOnCancelStoredResult(onCancelStored);
        bool shown = false;
        // With nullptr no poll is started, as there would be no window to end it.
        if (press)
            WhenShown([&](TMessageForm& form) {
                shown = true;
                Press(form, press, tick);
            });
        const int result = dialog.Execute();
        EXPECT_EQ(shown, press != nullptr);
        // The state is true when the box was ticked now or when a remembered answer was used.
        // Pressing "No" without a tick gives false; a run with nullptr gives true.
        EXPECT_EQ(dialog.DontShowState(), tick || !press) << item.toStdString();
        return result;
    }
};

TEST_P(MessageDlgStoreTest, EachNoticeKeepsItsOwnRememberedAnswer)
{
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), "Yes", true), mrYes);
    // Another notice of the same section still asks, and its answer does not replace the first.
    EXPECT_EQ(Run(QStringLiteral("HideLightroomNotice"), "No", true), mrNo);
    // The two notices differ only in their item name, so mrYes here proves that the later mrNo was
    // stored under its own item.
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), nullptr, false), mrYes);
    EXPECT_EQ(Run(QStringLiteral("HideLightroomNotice"), nullptr, false), mrNo);
}

TEST_P(MessageDlgStoreTest, AnUntickedBoxKeepsAsking)
{
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), "No", false), mrNo);
    // Had the first "No" been stored, this run would answer mrNo without a window, and the check
    // of shown in Run would fail too.
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), "Yes", false), mrYes);
}

TEST_P(MessageDlgStoreTest, CancelStoredInPlaceOfTheAnswerWhenAsked)
{
    // The caller still gets the real answer, mrYes; only the stored value is replaced by mrCancel.
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), "Yes", true, mrCancel), mrYes);
    // This run leaves onCancelStored at mrNone, so the mrCancel it returns can only come from the
    // store.
    EXPECT_EQ(Run(QStringLiteral("HideSortNotice"), nullptr, false), mrCancel);
}

INSTANTIATE_TEST_SUITE_P(Stores, MessageDlgStoreTest, ::testing::ValuesIn(StoreCases),
                         [](const ::testing::TestParamInfo<TStoreCase>& info) { return info.param.Name; });

TEST(MessageDlgTest, WithoutAnIniFileNothingIsRememberedButTheBoxStateIsKept)
{
    ClearUserSettings();
    // The second round is the real check: the box was ticked in the first, yet the window has to
    // open again.
    for (int round = 0; round < 2; ++round) {
        TMessageDlg dialog;
        dialog.SetCheckBox(true);
        dialog.SetUseRegistry(true);
        dialog.SetIniSection(RegistryPath);
        dialog.SetIniItem(QStringLiteral("HidePreserveGroupsWarning"));
        bool shown = false;
        WhenShown([&](TMessageForm& form) {
            shown = true;
            Press(form, "OK", true);
        });
        EXPECT_EQ(dialog.Execute(QStringLiteral("Groups are kept."), mtInformation, MsgDlgButtons({mbOK}), 0),
                  mrOk);
        EXPECT_TRUE(shown) << round;
        EXPECT_TRUE(dialog.DontShowState());
    }
}

TEST(MessageDlgTest, MisconfiguredRememberingRaisesClearErrors)
{
    TMessageDlg dialog;
    EXPECT_THROW(dialog.SetIniItem(QStringLiteral("msgdlgvalue")), TMessageDlgError);
    try {
        // The reserved name is refused in any case of letters, and already when it is set, before
        // anything is executed.
        dialog.SetIniItem(QStringLiteral("MSGDLGVALUE"));
        FAIL();
    } catch (const TMessageDlgError& e) {
        EXPECT_STREQ(e.what(), "MsgDlgValue is reserved for internal use by this component.\n"
                               "Please select another name for the IniItem property.");
    }
    dialog.SetCheckBox(true);
    try {
        // The settings are checked before a window opens, so no WhenShown is needed. The section
        // is checked first, which is why its error comes while both are unset.
        dialog.Execute();
        FAIL();
    } catch (const TMessageDlgError& e) {
        EXPECT_STREQ(e.what(), "IniSection property not specified");
    }
    dialog.SetIniSection(QStringLiteral("Notices"));
    try {
        dialog.Execute();
        FAIL();
    } catch (const TMessageDlgError& e) {
        // The item still counts as unset, because the two refused names above were not kept.
        EXPECT_STREQ(e.what(), "IniItem property not specified");
    }
}

TEST(MessageDlgTest, TheTimeOutCountsDownAndAnswersByItself)
{
    TMessageDlg dialog;
    // A tick has to outlast the poll in WhenShown; otherwise the first text recorded would no
    // longer be "5".
    dialog.SetTickInterval(10);
    dialog.SetTimeOut(5);
    dialog.SetShowCountdown(true);
    dialog.SetButtons(MsgDlgButtons({mbOK, mbCancel}));
    dialog.SetTimeOutResult(trOk);
    QStringList seen;
    WhenShown([&](TMessageForm& form) {
        seen << form.findChild<QLabel*>(QStringLiteral("Countdown"))->text();
        // The form is the context object, so the connection ends with it and the label is not
        // looked up on a destroyed window.
        QObject::connect(&dialog, &TMessageDlg::CountdownTick, &form, [&seen, &form] {
            seen << form.findChild<QLabel*>(QStringLiteral("Countdown"))->text();
        });
    });
    EXPECT_EQ(dialog.Execute(), mrOk);
    // "5" is read when the window appears and each of the five ticks adds one text. The "0" is
    // still shown before the dialog answers.
    EXPECT_EQ(seen, (QStringList{"5", "4", "3", "2", "1", "0"}));
}

TEST(MessageDlgTest, ATimeOutWithoutAnAnswerLeavesTheDialogOpen)
{
    TMessageDlg dialog;
    dialog.SetTickInterval(5);
    dialog.SetTimeOut(2);
    dialog.SetTimeOutResult(trNone);
    int ticks = 0;
    QObject::connect(&dialog, &TMessageDlg::CountdownTick, [&] { ++ticks; });
    WhenShown([&](TMessageForm& form) {
        // WaitFor keeps events running while Execute is still waiting further up the stack, so the
        // ticks go on. Two ticks use up the time-out of 2, and the window must still be there.
        ASSERT_TRUE(WaitFor([&] { return ticks >= 2; }));
        EXPECT_TRUE(form.isVisible());
        Press(form, "OK");
    });
    EXPECT_EQ(dialog.Execute(), mrOk);
}

// Asked is the time-out answer that is set, Kept the one read back after it has been fitted to the
// buttons.
struct TTimeOutCase
{
    const char* Name;
    TMsgDlgButtons Buttons;
    TTimeOutResult Asked;
    TTimeOutResult Kept;
};
// An answer with no matching button gives way to the first button in the component's own order,
// not in the order written: Retry and Abort asked for trOk give trAbort. Help is passed over, and
// Close counts as trCancel.
const TTimeOutCase TimeOutCases[] = {
    {"cancel_without_cancel_becomes_first_button", MsgDlgButtons({mbYes, mbNo}), trCancel, trYes},
    {"present_button_stays", MsgDlgButtons({mbYes, mbNo}), trNo, trNo},
    {"first_in_button_order", MsgDlgButtons({mbRetry, mbAbort}), trOk, trAbort},
    {"close_stands_for_cancel", MsgDlgButtons({mbHelp, mbClose}), trOk, trCancel},
    {"none_stays_none", MsgDlgButtons({mbOK}), trNone, trNone},
};

class MessageDlgTimeOutTest : public ::testing::TestWithParam<TTimeOutCase>
{};

TEST_P(MessageDlgTimeOutTest, TheTimeOutAnswerIsOneOfTheButtons)
{
    TMessageDlg dialog;
    dialog.SetButtons(GetParam().Buttons);
    dialog.SetTimeOut(5);
    dialog.SetTimeOutResult(GetParam().Asked);
    // No window is opened: the property itself already gives the fitted answer.
    EXPECT_EQ(dialog.TimeOutResult(), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MessageDlgTimeOutTest, ::testing::ValuesIn(TimeOutCases),
                         [](const ::testing::TestParamInfo<TTimeOutCase>& info) { return info.param.Name; });

struct TKeyCase
{
    const char* Name;
    TMsgDlgButtons Buttons;
    Qt::Key Key;
    int Answer;
};
// Enter takes Yes before No and Retry before Ignore. Esc takes Cancel if there is one, falls back
// to No, and a lone OK answers both keys.
const TKeyCase KeyCases[] = {
    {"ok_only_enter", MsgDlgButtons({mbOK}), Qt::Key_Return, mrOk},
    {"ok_only_esc", MsgDlgButtons({mbOK}), Qt::Key_Escape, mrOk},
    {"yes_no_enter", MsgDlgButtons({mbYes, mbNo}), Qt::Key_Return, mrYes},
    {"yes_no_esc", MsgDlgButtons({mbYes, mbNo}), Qt::Key_Escape, mrNo},
    {"ok_cancel_esc", MsgDlgButtons({mbOK, mbCancel}), Qt::Key_Escape, mrCancel},
    {"retry_ignore_enter", MsgDlgButtons({mbRetry, mbIgnore}), Qt::Key_Return, mrRetry},
};

class MessageDlgKeyTest : public ::testing::TestWithParam<TKeyCase>
{};

TEST_P(MessageDlgKeyTest, EnterAndEscPressTheDefaultAndCancelButtons)
{
    TMessageDlg dialog;
    // The key goes to the form and not to a button, so the answer depends on which buttons are the
    // default and the cancel one.
    WhenShown([](TMessageForm& form) { QTest::keyClick(&form, GetParam().Key); });
    EXPECT_EQ(dialog.Execute(QStringLiteral("Go on?"), mtConfirmation, GetParam().Buttons, 0),
              GetParam().Answer);
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageDlgKeyTest, ::testing::ValuesIn(KeyCases),
                         [](const ::testing::TestParamInfo<TKeyCase>& info) { return info.param.Name; });

TEST(MessageDlgTest, OneButtonSitsCentredUnderTheMessage)
{
    TMessageDlg dialog;
    dialog.SetDlgType(mtInformation);
    dialog.SetMsg(QStringLiteral("The scan has ended."));
    // The caller owns the form that CreateForm returns. It is never shown here, so the layout must
    // be complete on creation.
    std::unique_ptr<TMessageForm> form(dialog.CreateForm());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Information"));
    const auto* ok = form->findChild<QPushButton*>(QStringLiteral("OK"));
    const auto* message = form->findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_TRUE(ok && message);
    EXPECT_NE(form->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    // One pixel is allowed for rounding: a button 75 wide at x 112 in a form 300 wide has its
    // centre at 149, against 150.
    EXPECT_NEAR(ok->geometry().center().x(), form->width() / 2, 1);
    EXPECT_GT(ok->y(), message->geometry().bottom());
    EXPECT_EQ(form->findChild<QCheckBox*>(), nullptr);
}

TEST(MessageDlgTest, AModelessDialogReturnsAtOnceAndHasNoCheckBox)
{
    TMessageDlg dialog;
    dialog.SetCheckBox(true);
    dialog.SetIniSection(QStringLiteral("Notices"));
    dialog.SetIniItem(QStringLiteral("Item"));
    // Turning modeless on clears the check box set above, and setting it again afterwards has no
    // effect.
    dialog.SetModeless(true);
    EXPECT_FALSE(dialog.CheckBox());
    dialog.SetCheckBox(true);
    EXPECT_FALSE(dialog.CheckBox());
    dialog.SetGaugeMaxValue(10);
    // mrCancel comes back at once and is no answer from the user; the window stays open and is
    // reached through Form().
    EXPECT_EQ(dialog.Execute(QStringLiteral("Working..."), mtInformation, MsgDlgButtons({mbClose}), 0),
              mrCancel);
    ASSERT_NE(dialog.Form(), nullptr);
    EXPECT_TRUE(dialog.Form()->isVisible());
    EXPECT_NE(dialog.Form()->findChild<QWidget*>(QStringLiteral("Gauge")), nullptr);
    // Changing the message updates the label of the open window, with no second Execute.
    dialog.SetMsg(QStringLiteral("Almost done"));
    EXPECT_EQ(dialog.Form()->MessageLabel->text(), QStringLiteral("Almost done"));
    dialog.Form()->findChild<QPushButton*>(QStringLiteral("Close"))->click();
    // Close hides the form without destroying it, so its result can still be read below.
    EXPECT_FALSE(dialog.Form()->isVisible());
    EXPECT_EQ(dialog.Form()->ModalResult(), mrCancel);
}

} // namespace
