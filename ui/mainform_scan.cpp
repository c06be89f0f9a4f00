// The main window's scan: the checks before it starts, pause, stop, the progress display and
// what follows when the scan thread has ended.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "core/textutils.h"
#include "ui/appicons.h"
#include "ui/controls/progressbar.h"
#include "ui/controls/simpletimer.h"
#include "ui/controls/taskbarprogress.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/fileactionbox.h"
#include "ui/folderlistmodel.h"
#include "ui/formhelpers.h"
#include "ui/mostrecentfiles.h"
#include "ui/notices.h"
#include "ui/resultsexport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <utility>

namespace {
// To the nearest integer, a half going to the even neighbour (the default rounding mode).
int roundEven(double value)
{
    // With halves going to the even neighbour, 12.5 gives 12 and 13.5 gives 14.
    return int(std::nearbyint(value));
}
} // namespace

int TMainForm::DupGridRowCount() const
{
    return DupGrid->Model()->rowCount();
}

void TMainForm::ClearResultsGrid()
{
    DupGrid->Clear();
}

void TMainForm::DoAutoSelect2(int sender)
{
    // A declined question or nothing to check leaves everything as it was.
    if (DupGrid->DoAutoSelect2(TAutoSelectSender(sender)))
        UpdateTitle(true);
}

// Column 0 is replaced by column 1. A negative column passes through unchanged, and SortAfterScan
// then skips the sort.
int TMainForm::SortAfterScanColumn() const
{
    const int column = DupGrid->Model()->SortColumn();
    return column == 0 ? 1 : column;
}

// Sorts the fresh results by the column and direction that the grid's header already shows, so the
// user's order carries over from one scan to the next. HideSortNotice is raised for this sort,
// which the user did not ask for by a click.
void TMainForm::SortAfterScan()
{
    DupGrid->HideSortNotice = true;
    const int column = SortAfterScanColumn();
    const Qt::SortOrder order = DupGrid->horizontalHeader()->sortIndicatorOrder();
    if (column > 0)
        DupGrid->SortByColumn(column, order, false, m_groupsPresorted);
    DupGrid->HideSortNotice = false;
}

// Makes the tool button, the scan button and the tray entry stand for one action: ActionStopScan
// once a scan has started, ActionStartScan when it has ended. The scan button and the tray entry
// receive copies of the text, so a later change to the action's text reaches them only through
// another call.
void TMainForm::BindScanControls(QAction* action)
{
    // A tool button that carries two actions offers a menu of them; it carries only the bound one.
    if (QAction* old = StartScanToolButton->defaultAction(); old && old != action)
        StartScanToolButton->removeAction(old);
    StartScanToolButton->setDefaultAction(action);
    ScanButton->setText(action->text());
    ScanButton->setIcon(action->icon());
    TrayStartScan->setText(action->text());
}

// Exceptions are turned into a message box here, because Qt does not support throwing through its
// event dispatch.
void TMainForm::ActionStartScanExecute(QObject* sender)
{
    try {
        StartScan(sender);
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()));
    }
}

// Settles which cache the scan will use and returns false if the start must be dropped. A name
// already held by the project has to have both its files on disk; without a name the user is asked
// for one, which is checked and stored in the project and in the combo box.
bool TMainForm::CheckNewCache()
{
    if (!m_project->CacheName.isEmpty()) {
        const QString name = m_project->CacheName;
        if (QFileInfo::exists(CacheFileName(name, QStringLiteral(".idx"))) &&
            QFileInfo::exists(CacheFileName(name, QStringLiteral(".dat"))))
            return true;
        ErrorBox(QStringLiteral("Cache file ") + name + QStringLiteral(" doesn't exist!"));
        // Cache names begin at entry 2 of the combo box; entries 0 and 1 are choices of another
        // kind and must not be removed, even if a cache name happens to match their text.
        const int index = DBComboBox->findText(name, Qt::MatchExactly);
        if (index >= 2) {
            // With the signals blocked, removing the entry and selecting another does not run the
            // handlers for a choice made by the user.
            const QSignalBlocker blocker(DBComboBox);
            DBComboBox->removeItem(index);
            DBComboBox->setCurrentIndex(0);
        }
        // The missing name is forgotten, so if entry 1 is still selected at the next start, that
        // start asks for a name instead of failing on the same one again.
        m_project->CacheName.clear();
        return false;
    }
    QString name;
    if (!AskCacheName(name))
        return false;
    if (name.trimmed().isEmpty()) {
        ErrorBox(QStringLiteral("Cache name cannot be empty string."));
        return false;
    }
    if (!IsValidFileName(name)) {
        ErrorBox(QStringLiteral(
            "Cache name cannot contain any of the following characters: \n\r / \\ : * ? \" < > | "));
        return false;
    }
    const QString idx = CacheFileName(name, QStringLiteral(".idx"));
    const QString dat = CacheFileName(name, QStringLiteral(".dat"));
    // One file of the pair is enough to ask, since a leftover .idx without its .dat still belongs
    // to an earlier cache. After a yes both are removed, so that old and new halves do not get
    // mixed.
    if (QFileInfo::exists(idx) || QFileInfo::exists(dat)) {
        if (!ConfirmBox(QStringLiteral("Cache file ") + name + QStringLiteral(" already exists!") +
                        QStringLiteral("\r\n") + QStringLiteral("Do you want to overwrite it?")))
            return false;
        QFile::remove(idx);
        QFile::remove(dat);
    }
    // The project takes the name only here, after the last question, so a cancelled or invalid
    // entry leaves CacheName empty.
    m_project->CacheName = name;
    const QSignalBlocker blocker(DBComboBox);
    int index = DBComboBox->findText(name, Qt::MatchExactly);
    // A match at entry 0 or 1 counts as not found, just like -1, and the name gets an entry of its
    // own at the end.
    if (index < 2) {
        DBComboBox->addItem(name);
        index = DBComboBox->count() - 1;
    }
    DBComboBox->setCurrentIndex(index);
    return true;
}

// Runs all checks first and changes over to scanning only when the last has passed, so a refused
// start keeps the current results. After that it locks the controls, clears the grid, starts the
// thread and turns the start controls into stop controls.
void TMainForm::StartScan(QObject* sender)
{
    // This return comes before the guard below exists, so a start request during a running scan
    // does not touch that scan's ImageSearchMode.
    if (Busy() || !Finder || !Settings)
        return;
    // Set anew on each start, so an ordinary scan after a Lightroom scan goes back to false.
    Finder->LightroomMode = sender == ScanLightroomToolButton || sender == ScanLightroomAction;
    // Every refused start also drops an image search that led to it.
    struct TRefusal
    {
        // The destructor runs on every way out of the function, including an exception from one of
        // the checks, so a new early return needs no cleanup of its own.
        bool Refused = true;
        ~TRefusal()
        {
            if (Refused && Finder)
                Finder->ImageSearchMode = false;
        }
    } refusal;

    if (!Finder->LightroomMode && Finder->Folders.empty()) {
        ErrorBox(QStringLiteral("Please add at least one folder to scan."));
        return;
    }
    if (DupGridRowCount() > 0 &&
        !ConfirmBox(QStringLiteral(
            "Starting a new scan will clear the current results.\r\nDo you want to continue?")))
        return;
    // The cache matters only to the visual comparison. Entry 0 needs no cache folder, and entry 1
    // goes through CheckNewCache below.
    const bool visual = Settings->FindMode == fmVisualCompare;
    const int cacheIndex = DBComboBox->currentIndex();
    if (visual && cacheIndex != 0 && !EnsureCacheFolder(Settings->CacheFolder))
        return;
    // The bound is one above the setting and has to stay under 100: a Similarity of 94 sets 95,
    // while 99 would give 100 and leaves the grid's bound as it was.
    if (Settings->Similarity + 1 < 100)
        DupGrid->SetSimilarityLowBound(int(Settings->Similarity + 1));
    if (visual && cacheIndex == 1 && !CheckNewCache())
        return;
    DupListPanel->setText(QStringLiteral("Duplicates"));
    if (!Settings->CheckAfterScanAction(false))
        return;
    // Copied only after CheckNewCache, which may have just given the project a new name or cleared
    // the old one.
    Settings->CacheName = m_project->CacheName;
    if (!m_project->CacheName.isEmpty() && visual && !CheckCacheWritable(m_project->CacheName))
        return;
    // From here on the scan goes ahead and keeps ImageSearchMode; ScanThreadTerminate resets it at
    // the end.
    refusal.Refused = false;

    // Has to come before EnableScanControls, which copies this cursor to the folders panel.
    MainPanel->setCursor(Qt::WaitCursor);
    ActionStartScan->setEnabled(false);
    EnableScanControls(false);
    ClearResultsGrid();
    ProgressBar->SetPosition(0);
    TaskbarListProgress->Refresh();
    m_trayTimer->Start();

    // The callback, priority and cache name are set before Start, because the thread may be
    // running, or even be finished, as soon as that call is made. m_scanThread is set before it
    // too, so the window already knows the thread when its end is reported.
    auto* thread = new TPyxFinderThread(true);
    thread->OnTerminate = [this](TPyxFinderThread* done) { ScanThreadEnded(done); };
    thread->Priority = Settings->Priority;
    thread->CacheName = m_project->CacheName;
    m_scanThread = thread;
    thread->Start();
    ProgressTimer->Start();

    PauseAction->setEnabled(true);
    // EnableScanControls does not handle the tray's pause entry, so it is switched on separately.
    TrayPause->setEnabled(true);
    BindScanControls(ActionStopScan);
    ActionStopScan->setEnabled(true);
}

// These commands need rows to work on, so they stay off after a scan without duplicates even when
// the other controls come back.
void TMainForm::EnableResultCommands(bool on)
{
    const bool results = on && DupGridRowCount() > 0;
    AutoCheckAction->setEnabled(results);
    QuickCheckAction->setEnabled(results);
    FileActionBox->PerformActionButton->setEnabled(results);
}

// Switches the window between idle (true) and scanning (false). The scan button is usable in both
// states because it also serves as the stop button, while the stop and pause actions run opposite
// to the rest.
void TMainForm::EnableScanControls(bool on)
{
    ActionStartScan->setEnabled(on);
    for (QAction* action :
         {AddFolderAction, FilterAction, SearchAction, ScanLightroomAction, ActionCompareFolders})
        action->setEnabled(on);
    EnableResultCommands(on);
    MenuFile->menuAction()->setEnabled(on);
    MenuHelp->menuAction()->setEnabled(on);
    LeftPanel->setEnabled(on);
    FoldersPanel->setEnabled(on);
    // Takes over whatever cursor MainPanel has at this moment, so callers must set or unset that
    // one first.
    FoldersPanel->setCursor(MainPanel->cursor());
    // The children are switched one by one because Qt disables everything inside a disabled
    // parent, which would take ScanButton and AfterScan with it. Both stay usable during a scan.
    for (QWidget* child : ScanInsidePanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != ScanButton && child != AfterScan)
            child->setEnabled(on);
    AddFolderButton->setEnabled(on);
    RemoveFolderButton->setEnabled(on);
    for (QAction* action :
         {ActionOpenProject, ActionSaveProject, ActionSaveAsProject, ActionNewScan, ActionOptions})
        action->setEnabled(on);
    ScanButton->setEnabled(true);
    ScanButton->setCursor(Qt::ArrowCursor);
    ActionStopScan->setEnabled(!on);
    PauseAction->setEnabled(ActionStopScan->isEnabled());
    // Comes after the blanket enabling above, so that the state it sets for the chosen compare
    // method is not overwritten.
    if (on)
        CompareMethodChange();
}

// Turns the finder's phase, progress and file count into the status text, progress bar, caption,
// tray hint and taskbar display. Besides the periodic display, ScanThreadTerminate calls it
// directly to paint the end of a scan.
void TMainForm::UpdateProgress()
{
    if (!Finder)
        return;
    // The three values are read once, so that a single pass works with the same numbers even if
    // the scan moves on meanwhile.
    const int phase = Finder->Phase;
    const int p = Finder->Progress;
    const int n = Finder->ImageCount;
    // Once a stop has been asked for, the bar and the status text are left alone; the caption
    // below is still worked out from the bar's last position.
    if (!AbortScan) {
        switch (phase) {
        case spBuildingFileList:
            StatusText->setText(QStringLiteral("Building files list... (") + QString::number(n) +
                                QStringLiteral(" files)"));
            ProgressBar->SetStyle(pbstMarquee);
            break;
        case spPreprocessing:
            ProgressBar->SetStyle(pbstNormal);
            // Progress is measured against twice the file count. With 200 files the range is 0 to
            // 400, so a progress of 100 shows as 25%.
            ProgressBar->SetRange(0, 2 * n);
            ProgressBar->SetPosition(p);
            // Without files the division would be 0 by 0, so the text is left as it is.
            if (n > 0)
                StatusText->setText(QStringLiteral("Preprocessing files...(%1%)")
                                        .arg(roundEven(ProgressBar->Position() * 100.0 / (2.0 * n))));
            break;
        case spComparing:
            ProgressBar->SetStyle(pbstNormal);
            ProgressBar->SetRange(0, 2 * n);
            ProgressBar->SetPosition(p);
            if (n > 0)
                StatusText->setText(
                    QStringLiteral("Comparing files... (%1%)").arg(roundEven(p / (2.0 * n) * 100.0)));
            break;
        case spPreparingResults:
            setWindowTitle(QStringLiteral("(100% done) - ") + AppTitle);
            TrayIcon->setToolTip(QString());
            ProgressBar->SetStyle(pbstMarquee);
            ProgressBar->SetPosition(0);
            StatusText->setText(QStringLiteral("Preparing results... Please wait..."));
            // Painted at once rather than in the next turn of the event loop, which may be some
            // time away while the results are prepared.
            ProgressBar->repaint();
            break;
        case spDone:
            TrayIcon->setToolTip(QStringLiteral("100% done"));
            setWindowTitle(QStringLiteral("(100% done) - ") + AppTitle);
            ProgressBar->SetStyle(pbstNormal);
            ProgressBar->SetRange(0, 100);
            ProgressBar->SetPosition(0);
            ProgressBar->repaint();
            break;
        default:
            ProgressBar->SetStyle(pbstNormal);
            ProgressBar->SetPosition(0);
            break;
        }
    }
    // A marquee bar has no meaningful position, and a maximum of 0 cannot be divided by. Otherwise
    // position 100 of 400 gives "25% done"; a negative position is shown as 0.
    if (ProgressBar->Style() == pbstNormal && ProgressBar->Max() > 0 &&
        (phase == spPreprocessing || phase == spComparing)) {
        const int percent =
            std::max(0, roundEven(double(ProgressBar->Position()) / ProgressBar->Max() * 100.0));
        TrayIcon->setToolTip(QStringLiteral("%1% done").arg(percent));
        setWindowTitle(QStringLiteral("(%1% done) - ").arg(percent) + AppTitle +
                       QStringLiteral(" - Press ESC to abort"));
    }
    statusBar()->repaint();
    TaskbarListProgress->Refresh();
}

// Switches the running scan between paused and running through the thread's Paused flag. Each
// branch undoes the other: the two timers, the wait cursor, and the text and icon that name the
// next step.
void TMainForm::PauseToolButtonClick()
{
    // While the stop question holds the scan, its answer decides.
    if (!m_scanThread || m_scanQuestionOpen)
        return;
    // Both entries are off while the state changes and are set again at the end.
    PauseAction->setEnabled(false);
    TrayPause->setEnabled(false);
    if (!m_scanThread->Paused) {
        m_scanThread->Paused = true;
        ProgressTimer->Stop();
        PauseAction->setText(QStringLiteral("Resume"));
        PauseAction->setIcon(AppIcon(QStringLiteral("P_PLAY")));
        TrayPause->setText(QStringLiteral("Resume"));
        m_trayTimer->Stop();
        MainPanel->unsetCursor();
    } else {
        m_scanThread->Paused = false;
        ProgressTimer->Start();
        PauseAction->setText(QStringLiteral("Pause"));
        PauseAction->setIcon(AppIcon(QStringLiteral("P_PAUSE")));
        TrayPause->setText(QStringLiteral("Pause"));
        m_trayTimer->Start();
        MainPanel->setCursor(Qt::WaitCursor);
    }
    // A stop asked meanwhile keeps Pause off.
    PauseAction->setEnabled(!AbortScan);
    TrayPause->setEnabled(!AbortScan);
}

// Builds the text of the summary box: the counts first, then one section for each kind of failure
// that occurred, then the note if there is one.
QStringList TMainForm::SummaryLines(const QString& note) const
{
    QStringList lines{QStringLiteral("Scan finished."), QString(),
                      QStringLiteral("%1 duplicate groups found.").arg(Finder->Groups.size()),
                      QStringLiteral("%1 duplicate files found.").arg(Finder->DuplicateFileCount()),
                      QString()};
    QStringList corrupt;
    QStringList denied;
    QStringList unreadableNames;
    QStringList unreadableFolders;
    {
        // The failure lists are shared with the scanning side. They are copied under the lock and
        // formatted after its release, so the lock is held only briefly.
        std::scoped_lock lock(FailureListLock);
        corrupt = CorruptFiles;
        denied = AccessDeniedFiles;
        unreadableNames = UnreadableNameFiles;
        unreadableFolders = UnreadableFolders;
    }
    if (!corrupt.isEmpty())
        lines << QString() << QStringLiteral("*** ERROR: Corrupt image files:") << corrupt << QString();
    if (!denied.isEmpty()) {
        // Each section ends with a blank line, and only the first one shown adds another in front.
        // With denied files and unreadable folders but no corrupt files, the denied section adds
        // it and the folder section does not. A new section must therefore test all those before
        // it.
        if (corrupt.isEmpty())
            lines << QString();
        lines << QStringLiteral("*** ERROR: Cannot read file (Access denied):") << denied << QString();
    }
    // Never silently left out: a name that cannot be carried through unchanged is not scanned,
    // so that no file action can ever reach another file by its decoded text.
    if (!unreadableNames.isEmpty()) {
        if (corrupt.isEmpty() && denied.isEmpty())
            lines << QString();
        lines << QStringLiteral("*** ERROR: Skipped, the name is not valid UTF-8:") << unreadableNames
              << QString();
    }
    // Nor a folder that could not be read: whatever lies below it was not compared.
    if (!unreadableFolders.isEmpty()) {
        if (corrupt.isEmpty() && denied.isEmpty() && unreadableNames.isEmpty())
            lines << QString();
        lines << QStringLiteral("*** ERROR: Skipped, the folder cannot be read:") << unreadableFolders
              << QString();
    }
    if (!note.isEmpty())
        lines << note;
    return lines;
}

// Brings the window back to idle after a scan, or after a project was loaded, in which case sender
// is null and the saving, countdown and summary are skipped. The work on the results sits in the
// try block; the restoring of the controls follows it, so that an error in the first part still
// leaves a usable window.
void TMainForm::ScanThreadTerminate(TPyxFinderThread* sender)
{
    // The thread object is freed once this returns; the window lets go of it now.
    if (sender == m_scanThread)
        m_scanThread = nullptr;
    bool countdownDone = false;
    bool saved = false;
    try {
        ProgressTimer->Stop();
        FilterAction->setChecked(Settings->Filter.Enabled);
        PauseAction->setEnabled(false);
        TrayPause->setEnabled(false);
        PauseAction->setText(QStringLiteral("Pause"));
        TrayPause->setText(QStringLiteral("Pause"));
        PauseAction->setIcon(AppIcon(QStringLiteral("P_PAUSE")));
        ProgressBar->SetStyle(pbstNormal);
        ProgressBar->SetPosition(0);
        TaskbarListProgress->SetMarquee(false);
        TaskbarListProgress->Refresh();

        if (!AbortScan) {
            // A scan's end is painted at once, before its summary box; a loaded project has no
            // box to wait for, and its window paints in the next turn of the event loop.
            if (sender)
                UpdateProgress();
            SortAfterScan();
            // The first UpdateProgress call shows the phase the scan ended in; with the phase now
            // set to spDone, the second shows 100% and resets the bar.
            Finder->Phase = spDone;
            if (sender) {
                UpdateProgress();
                repaint();
            }
        }
        ProgressTimer->Stop();
        // A window hidden in the tray is brought back before any box appears.
        if (!isVisible()) {
            show();
            TrayIcon->hide();
        }
        if (sender) {
            FlashWindowUntilForeground(this);
            if (isMinimized())
                showNormal();
        }
        const TAfterScanAction afterScan = Settings->AfterScan;
        // Reading the flag also clears it, so a stopped after-scan action does not carry over to
        // the next scan.
        const bool afterScanStopped = std::exchange(m_afterScanStopped, false);
        if (!AbortScan) {
            DoAutoSelect2(sender ? assOther : assNone);
            if (DupGridRowCount() > 0) {
                DupGrid->SelectRow(0);
                // A true answer from the warning switches it off for later scans.
                if (Finder->LightroomMode && Settings->ShowLightroomWarning)
                    Settings->ShowLightroomWarning = !ShowLightroomWarning(this);
            }
            if (sender) {
                StatusText->setText(QStringLiteral("Scan finished."));
                BottomPageControl->setCurrentIndex(2);
            }
            QString note;
            bool saveFailed = false;
            if (sender && afterScan != asDisplayResults && afterScanStopped) {
                note = QStringLiteral("The after-scan action '") + AfterScan->itemText(afterScan) +
                       QStringLiteral("' was not carried out: the scan was stopped.");
            } else if (sender && afterScan != asDisplayResults) {
                // Every action other than displaying the results begins by saving the project. The
                // file name is appended without a separator, so the folder path has to end with
                // one.
                const QString autoSave = MyDocumentsFolder();
                QString error;
                if (autoSave.isEmpty()) {
                    error = QStringLiteral(
                        "Error while saving AutoSave.kelda\r\nThe Documents folder cannot be found.");
                } else if (m_project->SaveAs(autoSave + QStringLiteral("AutoSave.kelda"), error)) {
                    saved = true;
                    error.clear();
                    if (MRU)
                        MRU->Add(m_project->FileName);
                }
                if (!saved) {
                    ErrorBox(error);
                    saveFailed = true;
                    // The comparison relies on the order of the enum: actions from asSaveAndClose
                    // upwards go beyond saving and are dropped if the save failed. The value also
                    // serves as the index into the AfterScan box for its text.
                    if (afterScan >= asSaveAndClose)
                        note = QStringLiteral("The after-scan action '") + AfterScan->itemText(afterScan) +
                               QStringLiteral("' was not carried out: the project could not be saved.");
                }
            }
            // The countdown takes the place of the summary only if the save worked and nobody
            // stopped the action. In all other cases a finished scan shows its summary, with the
            // note telling why an action was left out.
            if (sender && afterScan >= asSaveAndClose && !saveFailed && !afterScanStopped) {
                countdownDone = RunCountdown();
            } else if (sender) {
                ShowSummary(SummaryLines(note));
            }
        } else {
            DiscardStoppedScan();
            if (sender)
                StatusText->setText(QStringLiteral("Aborted by user."));
        }
        // A loaded project may bring its own folders, so the list is read again.
        if (!sender)
            FoldersModel->Reload();
        if (sender)
            statusBar()->repaint();
    } catch (const std::exception& e) {
        ErrorBox(QString::fromUtf8(e.what()));
    }

    // Must happen before EnableScanControls below, or the folders panel would copy the wait cursor
    // and keep it.
    MainPanel->unsetCursor();
    // A project that the after-scan save has just written has nothing unsaved.
    UpdateTitle(!saved);
    // A project just opened counts as modified in the caption, but holds nothing the user
    // could lose by closing it.
    if (!sender)
        m_resultsUnsaved = false;
    TrayIcon->setToolTip(ProductTitle);
    if (Finder)
        Finder->ImageSearchMode = false;
    // A stop may have left this flag set, and the next file search has to start without it.
    if (FileFinder)
        FileFinder->Abort = false;
    m_trayTimer->Stop();
    TrayIcon->setIcon(windowIcon());
    EnableScanControls(true);
    setEnabled(true);
    if (isVisible()) {
        DupGrid->setFocus();
        if (DupGridRowCount() > 0)
            DupGrid->SelectRow(0);
    }
    BindScanControls(ActionStartScan);
    // Reset only now, because the branches above still depend on it to tell a stopped scan from a
    // finished one.
    AbortScan = false;
    // The close is queued, so it runs from the event loop after this method has returned and not
    // in the middle of the thread's end handling. The setting is read again here, after the
    // countdown.
    if (countdownDone && Settings && Settings->AfterScan == asSaveAndClose)
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
}

// Returns false with a message in errorText if there is no finder; otherwise the result and the
// error text come from WriteResultsCsv.
bool TMainForm::ExportResults(const QString& fileName, QString& errorText) const
{
    if (!Finder) {
        errorText = QStringLiteral("There are no results to export.");
        return false;
    }
    return WriteResultsCsv(*Finder, fileName, errorText);
}
