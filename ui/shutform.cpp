// The countdown before the after-scan action.
#include "ui/shutform.h"

#include "core/messageboxes.h"
#include "core/settings.h"
#include "platform/systemcontrol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Indexed by the numeric value of TAfterScanAction, so the order must match the enum, and a new
// action needs its text at the same position.
const char* const ActionTexts[] = {
    "Display Results",
    "Save project and display results",
    "Save project and close application",
    "Save project and Logoff Computer",
    "Save project and Stand-by Computer",
    "Save project and Hibernate Computer",
    "Save project and Shutdown Computer",
};

// Asks the system for the action; false when it refused or cannot do it.
bool requestAction(TAfterScanAction action)
{
    switch (action) {
    case asSaveAndLogOff:
        return DoExitWindows(EWX_LOGOFF);
    case asSaveAndStandBy:
        // The function pointer may be null, which counts as a refusal. The first argument chooses
        // the state: false for stand-by, true for hibernation.
        return SetSuspendStateProc && SetSuspendStateProc(false, false, false);
    case asSaveAndHibernate:
        return SetSuspendStateProc && SetSuspendStateProc(true, false, false);
    case asSaveAndShutDown:
        return DoExitWindows(EWX_POWEROFF);
    default:
        // There is nothing to ask of the system here, so closing the program counts as success and
        // the form is accepted.
        return true;
    }
}
} // namespace

QString TShutForm::ActionText(TAfterScanAction action)
{
    // A value past the last text gives an empty string instead of reading beyond the array.
    return action <= asSaveAndShutDown ? QString::fromLatin1(ActionTexts[action]) : QString();
}

QString TShutForm::MessageFormatFor(TAfterScanAction action)
{
    QString what;
    switch (action) {
    case asSaveAndClose:
        what = QStringLiteral("Program will close after %1 sec...");
        break;
    case asSaveAndLogOff:
        what = QStringLiteral("System log off after %1 sec...");
        break;
    case asSaveAndStandBy:
        what = QStringLiteral("System stand-by after %1 sec...");
        break;
    case asSaveAndHibernate:
        what = QStringLiteral("System hibernate after %1 sec...");
        break;
    case asSaveAndShutDown:
        what = QStringLiteral("System shut down after %1 sec...");
        break;
    default:
        break;
    }
    // The "%1" stays in the text, because it is filled in anew on each tick: with 30 the line
    // reads "Program will close after 30 sec...".
    return QStringLiteral("You have set the 'After scan' option to \n'") + ActionText(action) +
           QStringLiteral("'\n\n") + what + QStringLiteral("\n\nPress Cancel button to abort.");
}

TShutForm::TShutForm(TAfterScanAction action, QWidget* parent) : QDialog(parent), m_action(action)
{
    setObjectName(QStringLiteral("ShutForm"));
    setWindowTitle(QStringLiteral("Warning"));
    // CustomizeWindowHint drops the default title bar buttons, so the window has a title but no
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(312, 141);
    auto* layout = new QVBoxLayout(this);
    ShutLabel = new QLabel(this);
    ShutLabel->setObjectName(QStringLiteral("ShutLabel"));
    ShutLabel->setWordWrap(true);
    ShutLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(ShutLabel, 1);
    auto* buttons = new QHBoxLayout;
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // Stopped before reject, so no further tick can request the action once the user has
        // cancelled.
        ShutTimer->stop();
        reject();
    });

    MessageFormat = MessageFormatFor(action);
    // Shown before the timer starts, so the full 30 is visible during the first second.
    ShutLabel->setText(MessageFormat.arg(Count));
    ShutTimer = new QTimer(this);
    ShutTimer->setInterval(1000);
    connect(ShutTimer, &QTimer::timeout, this, &TShutForm::ShutTimerTimer);
    ShutTimer->start();
}

void TShutForm::ShutTimerTimer()
{
    // The label goes down by one per tick and reaches 0 on the thirtieth, about 30 seconds after
    // the start. Only then does the code after the early return run.
    --Count;
    ShutLabel->setText(MessageFormat.arg(Count));
    if (Count > 0)
        return;
    // Stopped before the checks, because the form may stay open at 0, and another tick would count
    // below zero and request the action again.
    ShutTimer->stop();
    // No longer possible: the window waits at 0 for Cancel.
    if (!Settings || !Settings->CheckAfterScanAction(true))
        return;
    if (!requestAction(m_action)) {
        ErrorBox(QStringLiteral("The system refused to carry out '") + ActionText(m_action) +
                 QStringLiteral("'.\r\nThe program stays open; your results are kept."));
        // Tells the caller, after the message, that the action was not carried out; accept would
        // report it as requested.
        reject();
        return;
    }
    accept();
}
