// The main window's stop of a scan: the question asked while the scan runs (Stop, Esc and
// closing the window), the scan held while it is open, a scan that ends meanwhile, and what a
// stopped scan leaves behind.
#include "ui/mainform.h"

#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "ui/controls/progressbar.h"
#include "ui/controls/simpletimer.h"
#include "ui/controls/taskbarprogress.h"
#include "ui/dupgrid.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {
const QString StopQuestion = QStringLiteral("Do you want to stop the current operation?");
} // namespace

void TMainForm::ScanThreadEnded(TPyxFinderThread* thread)
{
    if (m_scanQuestionOpen) {
        // The results wait until the question about the scan is answered; the thread object
        // is kept for them.
        thread->FreeOnTerminate = false;
        m_endedScan = thread;
        return;
    }
    ScanThreadTerminate(thread);
}

bool TMainForm::AskDuringScan(const QString& text, TPyxFinderThread*& ended)
{
    TPyxFinderThread* thread = m_scanThread;
    // Held while the user decides, so that the answer still finds the scan running; a scan
    // past its last pause point may end all the same.
    const bool wasPaused = thread->Paused;
    thread->Paused = true;
    m_scanQuestionOpen = true;
    const bool answer = ConfirmBox(text);
    // A scan that finished as the box closed has its completion on the way: it is waited for,
    // so that the answer cannot stop a scan that is over.
    while (!m_endedScan && m_scanThread == thread && thread->Finished()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_scanQuestionOpen = false;
    ended = std::exchange(m_endedScan, nullptr);
    if (!ended && m_scanThread == thread)
        thread->Paused = wasPaused;
    return answer;
}

void TMainForm::FinishEndedScan(TPyxFinderThread* thread, bool stopWanted)
{
    const std::unique_ptr<TPyxFinderThread> owned(thread);
    // A user who asked to stop did not ask for the save, the close or the machine going down
    // that the after-scan action would bring.
    m_afterScanStopped = stopWanted;
    ScanThreadTerminate(thread);
}

void TMainForm::ActionStopScanExecute()
{
    if (ActionStartScan->isEnabled() || AbortScan || !m_scanThread || m_scanQuestionOpen)
        return;
    TPyxFinderThread* ended = nullptr;
    const bool stop = AskDuringScan(StopQuestion, ended);
    if (ended) {
        // The scan ended while the question was open: its results are shown, whatever the
        // answer was.
        FinishEndedScan(ended, stop);
        return;
    }
    if (!stop || ActionStartScan->isEnabled() || !m_scanThread)
        return;
    ActionStopScan->setEnabled(false);
    PauseAction->setEnabled(false);
    TrayPause->setEnabled(false);
    AbortScan = true;
    m_scanThread->Paused = false;
    StatusText->setText(QStringLiteral("Aborted by user..."));
}

bool TMainForm::CloseQueryDuringScan()
{
    // A close asked for while the question is already open waits for its answer.
    if (m_scanQuestionOpen)
        return false;
    TPyxFinderThread* ended = nullptr;
    const bool stop = AskDuringScan(StopQuestion, ended);
    if (ended || !m_scanThread) {
        // The scan ended while the question was open: its results are shown as any finished
        // scan's are, and a close the user still wants goes the ordinary way, which asks
        // about unsaved results.
        if (ended)
            FinishEndedScan(ended, stop);
        if (stop)
            QMetaObject::invokeMethod(
                this, [this] { close(); }, Qt::QueuedConnection);
        return false;
    }
    if (!stop)
        return false;
    m_closing = true;
    TPyxFinderThread* thread = m_scanThread;
    thread->FreeOnTerminate = false;
    thread->OnTerminate = nullptr;
    AbortScan = true;
    thread->Paused = false;
    thread->Terminate();
    ProgressTimer->Stop();
    // Serves the thread's hand-overs (an error box it waits on) until it has ended.
    thread->WaitFor();
    delete thread;
    m_scanThread = nullptr;
    // Nothing runs any more that could see the stop request.
    AbortScan = false;
    m_closing = false;
    StatusText->setText(QStringLiteral("Aborted by user..."));
    ProgressBar->SetPosition(0);
    TaskbarListProgress->Refresh();
    EnableScanControls(true);
    return true;
}

void TMainForm::DiscardStoppedScan()
{
    // Whatever a stopped scan had found so far is no result: nothing of it is saved, exported
    // or asked about. The folder list, the samples and the settings stay for the next scan.
    if (!Finder)
        return;
    DupGrid->Clear();
    Finder->FreeMemberSimilarities.clear();
    // Groups before the images they point to; the same-size index owns groups of its own.
    Finder->Groups.clear();
    Finder->SizeIndex.clear();
    Finder->Images.clear();
    Finder->ImageCount = 0;
    std::scoped_lock lock(FailureListLock);
    CorruptFiles.clear();
    AccessDeniedFiles.clear();
    UndecodableImages.clear();
}

bool TMainForm::HasUnsavedResults() const
{
    return m_project && m_resultsUnsaved && Finder && !Finder->Groups.empty();
}
