// The main window's project commands: New, Open, Save, Save As, the recent projects and Export.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/renamefile.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "ui/autocheckpanel.h"
#include "ui/controls/progressbar.h"
#include "ui/dialogcommands.h"
#include "ui/dupgrid.h"
#include "ui/folderlistmodel.h"
#include "ui/formplacement.h"
#include "ui/mostrecentfiles.h"
#include "ui/projectloader.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
// A project under this name counts as never saved: Save compares FileName with it and turns to
// Save As on a match.
const QString UntitledName = QStringLiteral("untitled.kelda");

// Where a file dialog opens for the project's file: its folder once saved, else Documents.
QString DialogStart(const QString& fileName)
{
    if (QFileInfo(fileName).isAbsolute())
        return fileName;
    // Folder and name are joined without a separator, so the folder string has to end in one.
    return MyDocumentsFolder() + fileName;
}

// Returns an empty string when the user cancels, and the callers take that as "do nothing".
QString RunFileDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& start)
{
    const bool save = mode == QFileDialog::AcceptSave;
    QFileDialog dialog(parent, save ? QStringLiteral("Save Project As") : QStringLiteral("Open Project"));
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets this one: "holiday" is returned as "holiday.kelda".
    dialog.setDefaultSuffix(QStringLiteral("kelda"));
    dialog.setSizeGripEnabled(true);
    // Every choice writes the same format; the filters only offer the names.
    dialog.setNameFilters(
        save ? QStringList{QStringLiteral("KELDA Files (*.kelda)"), QStringLiteral("KELDT Files (*.keldt)"),
                           QStringLiteral("All Files (*)")}
             : QStringList{QStringLiteral("KELDA Files (*.kelda)"), QStringLiteral("All Files (*)")});
    const QFileInfo info(start);
    dialog.setDirectory(info.absolutePath());
    if (save)
        dialog.selectFile(info.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
} // namespace

void TMainForm::createProjectCommands()
{
    AskOpenFileName = [this](const QString& start) {
        return RunFileDialog(this, QFileDialog::AcceptOpen, start);
    };
    AskSaveFileName = [this](const QString& start) {
        return RunFileDialog(this, QFileDialog::AcceptSave, start);
    };
    connect(ActionNewScan, &QAction::triggered, this, [this] { ActionNewScanExecute(); });
    connect(ActionOpenProject, &QAction::triggered, this, [this] { ActionOpenProjectExecute(); });
    connect(ActionSaveAsProject, &QAction::triggered, this, [this] { ActionSaveAsProjectExecute(); });

    MRU = new TMostRecentFiles(this);
    MRU->setObjectName(QStringLiteral("MRU"));
    MRU->SetMaxFiles(5);
    MRU->SetShowFullPath(true);
    MRU->SetMenuPosition(0);
    MRU->RemoveMissingFiles = false;
    MRU->OnMenuClick = [this](QAction*, const QString& fileName) { MRUMenuClick(fileName); };
    MRU->OnFileNotExist = [this](QAction*, const QString& fileName) { MRUFileNotExist(fileName); };
    MRU->SetOwnerMenuItem(MenuReopen);
    MRU->SetRegPath(RegistryPath);

    m_projectLoadTimer = new QTimer(this);
    m_projectLoadTimer->setObjectName(QStringLiteral("ProjectLoadTimer"));
    m_projectLoadTimer->setInterval(100);
    connect(m_projectLoadTimer, &QTimer::timeout, this, &TMainForm::ShowProjectLoadProgress);
}

bool TMainForm::ConfirmDiscardResults()
{
    if (!HasUnsavedResults())
        return true;
    switch (AskUnsavedResults()) {
    case 0:
        return ActionSaveProjectExecute();
    case 1:
        return true;
    default:
        return false;
    }
}

void TMainForm::ActionNewScanExecute()
{
    if (Busy() || !Finder || !Settings || !ConfirmDiscardResults())
        return;
    ClearResultsGrid();
    Finder->Clear();
    FoldersModel->Reload();
    m_project = std::make_unique<TProject>();
    m_project->CacheName = Settings->CacheName;
    UpdateTitle(true);
    DBComboBoxChange();
    AddFolderButtonClick();
}

bool TMainForm::ActionSaveProjectExecute()
{
    if (Busy() || !m_project)
        return false;
    if (m_project->FileName != UntitledName) {
        QString error;
        if (!m_project->Save(error)) {
            ErrorBox(error);
            return false;
        }
        UpdateTitle(false);
        return true;
    }
    return ActionSaveAsProjectExecute();
}

bool TMainForm::ActionSaveAsProjectExecute()
{
    if (Busy() || !m_project)
        return false;
    const QString chosen = AskSaveFileName(DialogStart(m_project->FileName));
    if (chosen.isEmpty())
        return false;
    QString error;
    // The project takes the new name only once the file is written.
    if (!m_project->SaveAs(QFileInfo(chosen).absoluteFilePath(), error)) {
        ErrorBox(error);
        return false;
    }
    MRU->Add(m_project->FileName);
    UpdateTitle(false);
    return true;
}

void TMainForm::ActionOpenProjectExecute()
{
    if (Busy() || !m_project || !ConfirmDiscardResults())
        return;
    const QString start = QFileInfo(m_project->FileName).isAbsolute()
                              ? QFileInfo(m_project->FileName).absolutePath() + QLatin1Char('/')
                              : MyDocumentsFolder();
    const QString chosen = AskOpenFileName(start);
    if (!chosen.isEmpty())
        LoadProjectFile(chosen);
}

bool TMainForm::OpenProject(const QString& fileName)
{
    if (Busy() || !m_project || !ConfirmDiscardResults())
        return false;
    return LoadProjectFile(fileName);
}

bool TMainForm::LoadProjectFile(const QString& chosen)
{
    if (Busy() || !Finder || !Settings || !m_project)
        return false;
    const QString fileName = QFileInfo(chosen).absoluteFilePath();
    // Read into an engine of its own first, on a worker: a file that cannot be read leaves the
    // results alone, and the window answers while every listed file is looked up.
    std::int32_t sortKind = -1;
    const int column = SortAfterScanColumn();
    if (column > 0 && Settings->PreserveGroupOrder)
        sortKind = column;
    m_projectLoader = new TProjectLoader(
        fileName, sortKind, DupGrid->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder, this);
    connect(m_projectLoader, &QThread::finished, this, &TMainForm::ProjectLoadFinished, Qt::QueuedConnection);
    SetBackgroundControls(true);
    ShowProjectLoadProgress();
    m_projectLoadTimer->start();
    m_projectLoader->start();
    return true;
}

void TMainForm::SetBackgroundControls(bool busy)
{
    if (busy) {
        MainPanel->setCursor(Qt::WaitCursor);
        EnableScanControls(false);
        // Nothing to stop or pause: the work is not a scan.
        ActionStopScan->setEnabled(false);
        PauseAction->setEnabled(false);
        TrayPause->setEnabled(false);
        TrayStartScan->setEnabled(false);
        ScanButton->setEnabled(false);
        // The results shown stay until the new ones are in; no command may act on them meanwhile.
        DupGrid->setEnabled(false);
        // The file actions and the previews (whose full-size window would hold a record the
        // load frees).
        BottomPageControl->setEnabled(false);
        AutoCheckPanel->setEnabled(false);
        ClearButton->setEnabled(false);
    } else {
        if (m_projectLoadTimer)
            m_projectLoadTimer->stop();
        ProgressBar->SetStyle(pbstNormal);
        ProgressBar->SetPosition(0);
        DupGrid->setEnabled(true);
        BottomPageControl->setEnabled(true);
        AutoCheckPanel->setEnabled(true);
        ClearButton->setEnabled(true);
        TrayStartScan->setEnabled(true);
        MainPanel->unsetCursor();
        EnableScanControls(true);
        if (isVisible())
            DupGrid->setFocus();
    }
}

void TMainForm::ShowProjectLoadProgress()
{
    if (!m_projectLoader)
        return;
    const std::int32_t total = m_projectLoader->Total();
    if (total <= 0) {
        ProgressBar->SetStyle(pbstMarquee);
        StatusText->setText(QStringLiteral("Loading project..."));
        return;
    }
    const std::int32_t done = std::min(m_projectLoader->Done(), total);
    ProgressBar->SetStyle(pbstNormal);
    ProgressBar->SetRange(0, total);
    ProgressBar->SetPosition(done);
    StatusText->setText(
        QStringLiteral("Loading project... (%1%)").arg(static_cast<int>(std::int64_t(done) * 100 / total)));
}

void TMainForm::RenameCacheKeysInBackground(const QString& cacheName, const QString& oldName,
                                            const QString& newName)
{
    if (cacheName.isEmpty() || m_cacheThread)
        return;
    QThread* thread =
        QThread::create([cacheName, oldName, newName] { RenameCacheKeys(cacheName, oldName, newName); });
    m_cacheThread = thread;
    connect(
        thread, &QThread::finished, this,
        [this, thread] {
            thread->deleteLater();
            if (m_cacheThread != thread)
                return;
            m_cacheThread = nullptr;
            StatusText->clear();
            SetBackgroundControls(false);
        },
        Qt::QueuedConnection);
    // A scan or another rename would open the cache while its index is rewritten.
    SetBackgroundControls(true);
    ProgressBar->SetStyle(pbstMarquee);
    StatusText->setText(QStringLiteral("Updating the signature cache..."));
    thread->start();
}

void TMainForm::WaitForCacheThread()
{
    if (!m_cacheThread)
        return;
    QThread* thread = m_cacheThread;
    m_cacheThread = nullptr;
    thread->wait();
    delete thread;
    StatusText->clear();
    SetBackgroundControls(false);
}

void TMainForm::CancelProjectLoad()
{
    // Results already taken in are shown whole.
    if (m_projectHandOver)
        FinishProjectHandOver();
    if (!m_projectLoader)
        return;
    // Waits for the worker, which gives up at its next record.
    delete m_projectLoader;
    m_projectLoader = nullptr;
    SetBackgroundControls(false);
    StatusText->clear();
}

void TMainForm::ProjectLoadFinished()
{
    if (!m_projectLoader || !m_projectLoader->isFinished())
        return;
    std::unique_ptr<TProjectLoader> loader(m_projectLoader);
    m_projectLoader = nullptr;
    if (!loader->Ok) {
        StatusText->clear();
        SetBackgroundControls(false);
        if (!loader->Error.isEmpty())
            ErrorBox(loader->Error);
        emit ProjectLoadEnded(false);
        return;
    }
    // A hundred thousand results are handed over in turns of the event loop, so that the window
    // never stands still for long: the rows here, the column widths in the next turn, the
    // commands in the one after, and then its paint. Meanwhile the grid shows its old rows
    // unchanged, and the commands stay off.
    m_projectHandOver = true;
    DupGrid->setUpdatesEnabled(false);
    DupGrid->DeferAutoSize = true;
    TPyxFinder& loaded = *loader->Engine;
    ClearResultsGrid();
    FreeResultsInBackground();
    Finder->Clear();
    Finder->Images = std::move(loaded.Images);
    Finder->Groups = std::move(loaded.Groups);
    Finder->Folders = std::move(loaded.Folders);
    Finder->SearchImages = loaded.SearchImages;
    Finder->ImageCount.store(static_cast<std::int32_t>(Finder->Images.size()));
    m_project = std::make_unique<TProject>(loader->Project);
    SelectProjectCache();
    MRU->Add(m_project->FileName);
    // Refills the grid with the loaded check states, rebuilds the folder list, returns to idle;
    // the worker has sorted the groups already and counted what the checked-files line shows.
    m_groupsPresorted = loader->Sorted;
    m_knownCheckedStats = TCheckedStats{loader->CheckedSize, loader->CheckedCount, loader->TotalSize,
                                        loader->TotalCount, loader->StatsGroups};
    ScanThreadTerminate(nullptr);
    m_knownCheckedStats.reset();
    m_groupsPresorted = false;
    // Back off until the last turn: the end of a scan turned the commands on.
    SetBackgroundControls(true);
    // Timers rather than queued calls: queued calls run ahead of the timers and input of the
    // turn they land in, so two of them would still make one stall.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
        if (!m_projectHandOver)
            return;
        // The column widths in a turn of their own: the paint of the filled window follows the
        // last one.
        DupGrid->DeferAutoSize = false;
        DupGrid->ApplyColumnAutoSize(true);
        QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
            if (m_projectHandOver)
                FinishProjectHandOver();
        });
    });
}

void TMainForm::FinishProjectHandOver()
{
    m_projectHandOver = false;
    if (DupGrid->DeferAutoSize) {
        DupGrid->DeferAutoSize = false;
        DupGrid->ApplyColumnAutoSize(true);
    }
    DupGrid->setUpdatesEnabled(true);
    StatusText->clear();
    SetBackgroundControls(false);
    emit ProjectLoadEnded(true);
}

void TMainForm::FreeResultsInBackground()
{
    // Freeing a hundred thousand records stalls the window for a fifth of a second; nothing
    // points into them once the grid is empty and the engine has let go of them.
    auto old = std::make_shared<TPyxFinder>();
    std::swap(old->FreeMemberSimilarities, Finder->FreeMemberSimilarities);
    std::swap(old->SizeIndex, Finder->SizeIndex);
    std::swap(old->Groups, Finder->Groups);
    std::swap(old->Images, Finder->Images);
    QThread* thread = QThread::create([old]() mutable { old.reset(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    std::erase_if(m_freeThreads, [](const QPointer<QThread>& done) { return done.isNull(); });
    m_freeThreads.emplace_back(thread);
    thread->start(QThread::LowPriority);
}

void TMainForm::WaitForFreeThreads()
{
    for (const QPointer<QThread>& thread : m_freeThreads)
        if (thread)
            thread->wait();
    m_freeThreads.clear();
}

// Makes the cache list match the project. The first two entries are not named caches: an empty
// name selects entry 0, and named caches start at index 2.
void TMainForm::SelectProjectCache()
{
    const QString name = m_project->CacheName;
    {
        // Signals are held back while the list changes. The blocker ends with this inner block,
        // and DBComboBoxChange() is then called once for the final selection.
        const QSignalBlocker blocker(DBComboBox);
        int index = 0;
        if (!name.isEmpty()) {
            // A missing name gives -1 and a match with a fixed entry gives 0 or 1, so one test
            // below 2 covers both. With three entries in the list, the added name lands at index
            // 3.
            index = DBComboBox->findText(name, Qt::MatchExactly);
            // A cache the project used but whose files are gone is made again by the next scan.
            if (index < 2) {
                DBComboBox->addItem(name);
                index = DBComboBox->count() - 1;
            }
        }
        DBComboBox->setCurrentIndex(index);
    }
    DBComboBoxChange();
}

void TMainForm::LoadLastProjectOnStart()
{
    if (m_startProjectTried)
        return;
    m_startProjectTried = true;
    if (Busy() || !Settings || !Settings->LoadLastProject || !MRU || MRU->FileList().isEmpty())
        return;
    // A last project deleted since is passed over quietly: the user asked for nothing.
    const QString last = MRU->FileList().constFirst();
    if (QFileInfo(last).isFile())
        LoadProjectFile(last);
}

void TMainForm::MRUMenuClick(const QString& fileName)
{
    // Goes through OpenProject() so that unsaved results are asked about first.
    OpenProject(fileName);
}

void TMainForm::MRUFileNotExist(const QString& fileName)
{
    ErrorBox(QStringLiteral("File ") + fileName + QStringLiteral(" doesn't exist!"));
}

void TMainForm::MenuFileExportClick()
{
    if (!Finder || Finder->Groups.empty()) {
        ErrorBox(QStringLiteral("There are no results to export."));
        return;
    }
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Export"),
                                                          MyDocumentsFolder() + QStringLiteral("results.csv"),
                                                          QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    QString error;
    if (!ExportResults(fileName, error))
        ErrorBox(error);
}
