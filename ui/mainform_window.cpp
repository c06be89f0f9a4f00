// The main window's own state: the set-up after showing, minimise and the tray, and closing.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/settings.h"
#include "ui/controls/simpletimer.h"
#include "ui/controls/whispersplitter.h"
#include "ui/dialogcommands.h"
#include "ui/dupgrid.h"
#include "ui/formplacement.h"
#include "ui/mainpreviews.h"
#include "ui/mostrecentfiles.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QSystemTrayIcon>

#include <algorithm>

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only after creation and after the tray: a window coming back from an ordinary minimise
    // keeps the place and size it has.
    if (!m_afterShowDue)
        return;
    m_afterShowDue = false;
    // The rest of the set-up needs the window on the screen: it runs once the show is done.
    QMetaObject::invokeMethod(
        this, [this] { AfterShow(); }, Qt::QueuedConnection);
}

void TMainForm::AfterShow()
{
    RestoreFormPlacement(*this, QStringLiteral("MainForm"));
    if (!isMaximized() && QGuiApplication::screenAt(geometry().center()) == nullptr)
        CenterFormOnPrimaryMonitor(*this);
    if (CompareMethod->currentIndex() == fmExifTag)
        CompareMethodChange();
    if (!m_captionFitStarted) {
        m_captionFitStarted = true;
        m_captionFitPending = true;
        FitRightPanelToFolderCaption();
    }
    LoadLastProjectOnStart();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !Settings ||
        !Settings->MinimizeToTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon->show();
    m_afterShowDue = true;
    // Hiding inside the state change confuses some window managers; it follows at once.
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
    TrayIcon->showMessage(ProductTitle,
                          ProductTitle + QStringLiteral(" is still running") + QStringLiteral("\n") +
                              QStringLiteral("Click on its icon in the system tray to restore."),
                          QSystemTrayIcon::Information);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The splitters keep the results grid usable: the right panel stays narrower than the
    // window less 660 pixels, the bottom panel lower than the window less 300.
    RightPanel->setMaximumWidth(std::max(RightPanel->minimumWidth(), width() - 660));
    BottomPanel->setMaximumHeight(std::max(BottomPanel->minimumHeight(), height() - 300));
    // A window first shown too narrow (or still taking its place on the desktop) widens the
    // right panel once it can.
    FitRightPanelToFolderCaption();
}

void TMainForm::TrayIconDblClick()
{
    if (!isVisible() || isMinimized()) {
        showNormal();
        TrayIcon->hide();
    }
    raise();
    activateWindow();
}

void TMainForm::MenuFileExitClick()
{
    close();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    // A preview still loading: its queue is dropped and the window closes once the load
    // that runs has ended, instead of refusing the close.
    if (Previews && !Previews->ReadyToClose()) {
        connect(Previews, &TMainPreviews::LoadersIdle, this, &QWidget::close, Qt::SingleShotConnection);
        event->ignore();
        return;
    }
    // A cache update after a rename is short and must not be cut off.
    WaitForCacheThread();
    if (m_closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Only a close that goes ahead gives up a project still being read; a refused one leaves
    // the read to end and show its results.
    CancelProjectLoad();
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery()
{
    if (m_scanThread)
        return CloseQueryDuringScan();
    // A project is read only once the user has answered for the results shown (or there was
    // nothing to lose): they were given up then, and are not asked about a second time.
    if (HasUnsavedResults() && !ProjectLoading()) {
        switch (AskUnsavedResults()) {
        case 0:
            if (!SaveProjectHook())
                return false;
            break;
        case 1:
            break;
        default:
            return false;
        }
    }
    return true;
}

void TMainForm::FormClose()
{
    m_closed = true;
    if (Settings) {
        try {
            DupGrid->SaveLayout();
        } catch (const std::exception& e) {
            ErrorBox(QString::fromUtf8(e.what()));
        }
    }
    SaveFormPlacement(*this, QStringLiteral("MainForm"));
    if (Settings) {
        try {
            Settings->Save();
        } catch (const std::exception& e) {
            ErrorBox(QString::fromUtf8(e.what()));
        }
    }
    TrayIcon->hide();
    ClearResultsGrid();
    ReleaseEngine();
    // Stores the recent projects.
    delete MRU;
    MRU = nullptr;
    delete FileFinder;
    FileFinder = nullptr;
    ProgressTimer->Stop();
}
