// The main window: creation of its engine and settings, its controls filled from them, the caption,
// and the release of all of it.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/findfile.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/settings.h"
#include "platform/exiffields.h"
#include "ui/appicons.h"
#include "ui/autocheckpanel.h"
#include "ui/controls/simpletimer.h"
#include "ui/dialogcommands.h"
#include "ui/dupgrid.h"
#include "ui/dupgridrows.h"
#include "ui/fileactionbox.h"
#include "ui/folderlistmodel.h"
#include "ui/formplacement.h"
#include "ui/mainpreviews.h"
#include "ui/mostrecentfiles.h"
#include "ui/projectloader.h"
#include "ui/resultform.h"
#include "ui/shutform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

// Builds the main window, loads its controls from new settings, keeps the caption current and
// takes everything apart at the end. The constructor installs the dialog hooks, creates the
// widgets, and then makes Settings, Finder and the project and hands the first two to the panels
// as plain pointers. Because the panels do not own what they point to, the destructor first joins
// the worker threads, then empties the grid, and ReleaseEngine detaches the panels before it frees
// anything.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowIcon(ProgramIcon());
    setMinimumSize(940, 650);
    resize(1326, 646 + 120);
    setAcceptDrops(true);

    AskCacheName = [this](QString& name) {
        bool ok = false;
        name = QInputDialog::getText(this, QStringLiteral("Enter Cache Name"), QStringLiteral("Cache Name"),
                                     QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    PickFolders = [this](const QString& start) {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add Folder"), start);
        return folder.isEmpty() ? QStringList() : QStringList{folder};
    };
    ShowSummary = [this](const QStringList& lines) {
        TResultForm form(this);
        form.SetLines(lines);
        form.exec();
    };
    RunCountdown = [this] {
        // Settings does not exist yet when this hook is installed, so it is looked up at each
        // call; without it the form gets asDisplayResults.
        TShutForm form(Settings ? Settings->AfterScan : asDisplayResults, this);
        return form.exec() == QDialog::Accepted;
    };
    AskUnsavedResults = [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The results of this project have not been saved.\n"
                                       "Do you want to save them before closing?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        const int answer = box.exec();
        // Save gives 0 and Discard gives 1; anything else, such as Escape, gives 2 and so counts
        // as Cancel.
        return answer == QMessageBox::Save ? 0 : answer == QMessageBox::Discard ? 1 : 2;
    };
    SaveProjectHook = [this] { return ActionSaveProjectExecute(); };

    // The order matters: createCheckCommands, for one, puts a button into AutoCheckPanel and
    // connects actions of DupGrid, so both must exist by then.
    createActions();
    createToolBar();
    createMenus();
    createStatusBar();
    createPanels();
    createTray();
    ConnectDialogCommands(*this);
    createProjectCommands();
    BindScanControls(ActionStartScan);
    createFolderCommands();
    createCheckCommands();

    ProgressTimer = new TSimpleTimer(
        100, [this](TSimpleTimer*) { UpdateProgress(); }, this);
    m_trayTimer = new TSimpleTimer(
        200,
        [this](TSimpleTimer*) {
            // The frame runs 0, 1, 0, 1, so each tick swaps the program icon and the play icon.
            m_trayFrame = (m_trayFrame + 1) % 2;
            TrayIcon->setIcon(m_trayFrame == 0 ? ProgramIcon() : AppIcon(QStringLiteral("P_PLAY")));
        },
        this);

    Settings = new TSettings();
    TrayIcon->setToolTip(AppTitle);
    Finder = std::make_unique<TPyxFinder>();
    // The model gets the address of a list inside Finder, so it must be detached before Finder
    // goes.
    FoldersModel->SetFolders(&Finder->Folders);
    DupGrid->SetEngine(Finder.get(), Settings);
    FileActionBox->SetEngine(Finder.get(), Settings);
    AutoCheckPanel->SetSettings(Settings);
    setPreviewSettings(Settings);
    DupGrid->RestoreLayout();
    DupGrid->ApplyColumnVisibility();
    // A similarity of 90 gives a low bound of 91, and the cast drops any fraction; from 99 up the
    // sum reaches 100 and the grid keeps the bound it has.
    if (Settings->Similarity + 1 < 100)
        DupGrid->SetSimilarityLowBound(int(Settings->Similarity + 1));
    m_project = std::make_unique<TProject>();
    FileFinder = new TFindFile(this);
    loadControlsFromSettings();
    FillCacheList();
    // Needs m_project, without which UpdateTitle returns at once. A new project starts out marked
    // as modified.
    UpdateTitle(true);

    // The single-letter keys act only where they belong (the results grid, the previews).
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    // Taken off first, so that events sent during the teardown below no longer pass through this
    // window's eventFilter.
    qApp->removeEventFilter(this);
    delete m_projectLoader;
    m_projectLoader = nullptr;
    if (m_cacheThread) {
        // Qt does not allow a QThread object to be deleted while its thread runs, so the wait
        // comes first.
        m_cacheThread->wait();
        delete m_cacheThread;
        m_cacheThread = nullptr;
    }
    WaitForFreeThreads();
    if (m_scanThread) {
        TPyxFinderThread* thread = m_scanThread;
        // With the callback cleared and FreeOnTerminate off, the ended scan neither calls into
        // this window nor frees itself, which leaves the one delete to the code below. Paused is
        // cleared so that a held scan can go on to its end, which WaitFor waits for.
        thread->OnTerminate = nullptr;
        thread->FreeOnTerminate = false;
        AbortScan = true;
        thread->Paused = false;
        thread->Terminate();
        thread->WaitFor();
        delete thread;
        m_scanThread = nullptr;
        // Reset only after the join; cleared earlier, the running scan could miss it.
        AbortScan = false;
    }
    delete std::exchange(m_endedScan, nullptr);
    if (!m_closed) {
        // Destroyed without closing: free what the window made, store nothing.
        DupGrid->Clear();
        ReleaseEngine();
        if (MRU)
            MRU->SetRegPath(QString());
        delete FileFinder;
        FileFinder = nullptr;
    }
}

// Detaches the panels from the settings, the finder and the project, then frees those; the
// grid must be empty by then.
void TMainForm::ReleaseEngine()
{
    DupGrid->SetEngine(nullptr, nullptr);
    FileActionBox->SetEngine(nullptr, nullptr);
    AutoCheckPanel->SetSettings(nullptr);
    setPreviewSettings(nullptr);
    FoldersModel->SetFolders(nullptr);
    delete Settings;
    // Settings and Finder are global and tested for null elsewhere, as in UpdateCheckedStatus, so
    // neither may be left pointing at freed memory.
    Settings = nullptr;
    Finder.reset();
    m_project.reset();
}

void TMainForm::loadControlsFromSettings()
{
    ScanSubFolders->setChecked(Settings->Recurse);
    {
        // Signals are blocked so that loading a stored value is not handled as a choice by the
        // user.
        const QSignalBlocker blocker(AfterScan);
        AfterScan->setCurrentIndex(Settings->AfterScan);
    }
    FilterAction->setChecked(Settings->Filter.Enabled);
    FilterAction->setIconText(Settings->Filter.Enabled ? QStringLiteral("Filter is ON")
                                                       : QStringLiteral("Filter is OFF"));

    {
        const QSignalBlocker blocker(TagNames);
        TagNames->clear();
        QList<std::pair<QString, int>> tags;
        // Fields without a name are left out. Sorting separates list position from field index, so
        // the index travels as item data: field 7 may be listed first and still carries 7.
        for (int index = 0; index < ExifFieldCount; ++index)
            if (const QString name = ExifFieldName(index); !name.isEmpty())
                tags.append({name, index});
        std::sort(tags.begin(), tags.end());
        for (const auto& [name, index] : tags)
            TagNames->addItem(name, index);
        TagNames->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(CompareMethod);
        CompareMethod->setCurrentIndex(Settings->FindMode);
    }
    // The blocked signal did not run this handler, so it is called once by hand, after TagNames
    // and the method have their values.
    CompareMethodChange();
}

void TMainForm::UpdateTitle(bool modified)
{
    if (!m_project)
        return;
    const QString format = modified ? QStringLiteral(" - [%1] *") : QStringLiteral(" - [%1]");
    // Only the suffix goes through arg, so a percent sign in AppTitle would stay as it is.
    setWindowTitle(AppTitle + format.arg(m_project->FileName));
    m_project->Modified = modified;
    m_resultsUnsaved = modified;
}
