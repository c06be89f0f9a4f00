// The program's main window: its creation and layout, the scan it drives, the cache list,
// the status bar and its closing.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QSplitter;
class QSystemTrayIcon;
class QThread;
class QTimer;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class TAutoCheckPanel;
class TDupGrid;
class TFileActionBox;
class TDupGridRows;
class TFolderListModel;
class TMostRecentFiles;
class TProgressBar;
class TPreviewForm;
class TProject;
class TProjectLoader;
class TMainPreviews;
class TPyxImage;
class TPyxFinderThread;
class TSettings;
class TSimpleTimer;
class TTaskbarProgress;
class TWhisperSplitter;

// The file of the named signature cache at the current precision level, extension ".idx" or
// ".dat".
QString CacheFileName(const QString& name, const QString& extension);

// UI thread only. The window creates the program-wide Settings, Finder and FileFinder and frees
// them when it closes (or is destroyed without closing). The scan thread it starts reaches it
// only through the thread's completion hand-over.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Answers of the questions the window asks with dialogs of its own; tests replace them.
    // The name of a new cache; false on Cancel.
    std::function<bool(QString& name)> AskCacheName;
    // The folders picked for "Add Folder" (each with a trailing "/"); empty on Cancel.
    std::function<QStringList(const QString& startFolder)> PickFolders;
    // Shows the scan summary modally.
    std::function<void(const QStringList& lines)> ShowSummary;
    // Runs the countdown before the after-scan action; true when it ran out (the action was
    // requested), false on Cancel.
    std::function<bool()> RunCountdown;
    // Closing, New Project or Open over unsaved results: 0 save, 1 discard, 2 cancel.
    std::function<int()> AskUnsavedResults;
    // Saves the project (the project commands plug in here); true when it was saved.
    std::function<bool()> SaveProjectHook;
    // The project file to open, from start on; empty on Cancel.
    std::function<QString(const QString& start)> AskOpenFileName;
    // The file to save the project as, from start on; empty on Cancel.
    std::function<QString(const QString& start)> AskSaveFileName;

    // The caption: AppTitle, then " - [file]" and " *" while modified.
    void UpdateTitle(bool modified);
    void FillCacheList();
    bool EnsureCacheFolder(const QString& folder);
    void EnableScanControls(bool on);
    void UpdateProgress();
    void ScanThreadTerminate(TPyxFinderThread* sender);
    // Refills the results grid from the engine's groups; with a sender (a TAutoSelectSender
    // other than assNone) the auto-check rule is applied first, without one the check states
    // are kept.
    void DoAutoSelect2(int sender);
    // Adds folders to the list as "Add Folder" does; already listed ones are selected instead.
    void AddFoldersToList(const QStringList& folders);
    // Takes the existing local folders among dropped items; false when there were none (or
    // the folder list cannot change now).
    bool DropFolders(const QMimeData* data);
    bool ScanRunning() const { return m_scanThread != nullptr; }
    TProject* Project() const { return m_project.get(); }
    TPyxFinderThread* ScanThread() const { return m_scanThread; }
    // Writes the results as CSV; false with errorText when the file could not be written.
    bool ExportResults(const QString& fileName, QString& errorText) const;

    // Commands (the tool bar, the menus and tests call them).
    void ActionStartScanExecute(QObject* sender = nullptr);
    void ActionStopScanExecute();
    void PauseToolButtonClick();
    void AddFolderButtonClick();
    void RemoveFolderButtonClick();
    // Sets or clears a flag bit on every selected folder (the folder popup's commands).
    void SetFolderFlag(std::uint32_t flag, bool on);
    // A click on the header of flag column 0 or 1: every folder gets the opposite of the last
    // row's value when all rows agree, else the flag set.
    void FoldersGridHeaderClick(int column);
    void DBComboBoxChange();
    void DeleteCacheButtonClick();
    void AfterScanChange();
    void CompareMethodChange();
    void SimilaritySpinEditChange();
    // Sorts new results by the results grid's sort column.
    void SortAfterScan();
    void MenuFileExitClick();
    void MenuFileExportClick();
    void TrayIconDblClick();

    // The help and web commands (mainform_help.cpp); each says so in a box when the desktop
    // cannot open its page or mail.
    void MenuHelpHelpClick();
    void MenuHelpGoToHomepageClick();
    void MenuHelpTellAFriendClick();
    void MenuHelpSupportClick();
    void MenuHelpFAQClick();
    void HelpFolderButtonClick();
    // The "mailto:" address of "Tell A Friend".
    static QUrl TellAFriendMail();

    // Project commands (ui/mainform_project.cpp).
    void ActionNewScanExecute();
    // True when the project was written.
    bool ActionSaveProjectExecute();
    bool ActionSaveAsProjectExecute();
    void ActionOpenProjectExecute();
    // Starts loading a project file in place of the current results, on a worker; false when
    // it did not start (a scan or another load runs, or the user kept the results). Once read,
    // the results are replaced; a file that cannot be read gives a message and leaves them.
    // ProjectLoadEnded follows every load that started.
    bool OpenProject(const QString& fileName);
    // A project file is being read; the commands that would conflict are off meanwhile.
    bool ProjectLoading() const { return m_projectLoader != nullptr || m_projectHandOver; }
    // The signature cache is being updated after a rename.
    bool CacheUpdating() const { return m_cacheThread != nullptr; }
    void MRUMenuClick(const QString& fileName);
    void MRUFileNotExist(const QString& fileName);
    // The recent projects shown under File > "Reopen".
    TMostRecentFiles* MRU = nullptr;
    // The check commands (mainform_checks.cpp). Each keeps the grid, the checked-files line
    // and the title in step and then emits CheckStatesChanged.
    void ClearButtonClick();
    // With null every row is checked, else the selected rows.
    void CheckSelectedMenuClick(QObject* sender);
    void UncheckSelectedMenuClick();
    void InvertSelectedMenuClick();
    void CheckAllExceptExcludedMenuClick();
    void CheckAllInCurrentFolderMenuClick();
    void CheckAllInCurrentFolderandSubfoldersMenuClick();
    void SelectCheckedMenuClick();
    void PropertiesPopupMenuClick();
    void QuickCheckToolButtonClick();
    void FilterToolButtonClick();
    void UpdateCheckedStatus();
    void UpdateFilterCaption();
    bool AnySelectedUserChecked() const;
    // User-checks every row whose image lies in folder (and below it with subfolders).
    void CheckImagesInFolder(const QString& folder, bool subfolders);
    // The quick check's rule commands: every row whose image passes the quick-check rules
    // gets the state (user-checked or unchecked), or is selected with the others deselected.
    void QuickCheckSetStates(std::uint8_t state);
    void QuickCheckSelect();
    // Selects the rows of exactly these images.
    void SelectImages(const std::vector<TPyxImage*>& images);
    // Check states were changed in the records by someone else (the quick-check dialog): the
    // grid, the title, the checked-files line and the previews follow.
    void CheckStatesChangedElsewhere();
    // The quick-check dialog, shown modally (the dialog does its own work); the filter dialog,
    // false on Cancel. Empty hooks show nothing (the filter then stays on).
    std::function<void()> ShowQuickCheckDialog;
    std::function<bool()> ShowFilterDialog;
    // The properties of a file; tests replace it.
    std::function<void(const QString& fileName)> ShowProperties;

    QToolBar* ToolBar = nullptr;
    QToolButton* NewScanToolButton = nullptr;
    QToolButton* OpenToolButton = nullptr;
    QToolButton* SaveToolButton = nullptr;
    QToolButton* AddFolderToolButton = nullptr;
    QToolButton* CompareFoldersToolButton = nullptr;
    QToolButton* FilterToolButton = nullptr;
    QToolButton* SearchToolButton = nullptr;
    QToolButton* ScanLightroomToolButton = nullptr;
    QToolButton* StartScanToolButton = nullptr;
    QToolButton* PauseToolButton = nullptr;
    QToolButton* AutoCheckToolButton = nullptr;
    QToolButton* QuickCheckToolButton = nullptr;
    QToolButton* OptionsToolButton = nullptr;

    QAction* ActionNewScan = nullptr;
    QAction* ActionOpenProject = nullptr;
    QAction* ActionSaveProject = nullptr;
    QAction* ActionSaveAsProject = nullptr;
    QAction* ActionCompareFolders = nullptr;
    QAction* ActionStartScan = nullptr;
    QAction* ActionStopScan = nullptr;
    QAction* ActionOptions = nullptr;
    // The actions of the tool buttons that have no command action of their own.
    QAction* AddFolderAction = nullptr;
    QAction* FilterAction = nullptr;
    QAction* SearchAction = nullptr;
    QAction* ScanLightroomAction = nullptr;
    QAction* PauseAction = nullptr;
    QAction* AutoCheckAction = nullptr;
    QAction* QuickCheckAction = nullptr;

    QMenu* MenuFile = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* MenuReopen = nullptr;
    QAction* MenuFileExport = nullptr;
    QAction* MenuFileExit = nullptr;
    QAction* MenuHelpHelp = nullptr;
    QAction* MenuHelpAbout = nullptr;

    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu* TrayPopupMenu = nullptr;
    QAction* TrayStartScan = nullptr;
    QAction* TrayPause = nullptr;
    QAction* TrayRestore = nullptr;
    QAction* TrayExit = nullptr;

    QLabel* StatusText = nullptr; // panel 0
    QLabel* ProgressLabel = nullptr;
    TProgressBar* ProgressBar = nullptr;
    TSimpleTimer* ProgressTimer = nullptr;
    TTaskbarProgress* TaskbarListProgress = nullptr;

    QWidget* MainPanel = nullptr;
    QSplitter* VertSplitter = nullptr;
    // VertSplitter itself, collapsing and restoring RightPanel.
    TWhisperSplitter* Splitter = nullptr;
    QWidget* LeftPanel = nullptr;
    QWidget* RightPanel = nullptr;
    QTabWidget* RightPageControl = nullptr;
    QWidget* FoldersPanel = nullptr;
    QTableView* FoldersGrid = nullptr;
    QMenu* FoldersGridPopupMenu = nullptr;
    TFolderListModel* FoldersModel = nullptr;
    QPushButton* AddFolderButton = nullptr;
    QPushButton* RemoveFolderButton = nullptr;
    QPushButton* HelpFolderButton = nullptr;
    QCheckBox* ScanSubFolders = nullptr;
    QTableView* InfoGrid = nullptr;
    QWidget* ScanPanel = nullptr;
    QWidget* ScanInsidePanel = nullptr;
    QComboBox* CompareMethod = nullptr;
    QComboBox* TagNames = nullptr;
    QLabel* SimilarityLabel = nullptr;
    QLabel* SimilarityUnitLabel = nullptr;
    QDoubleSpinBox* SimilaritySpinEdit = nullptr;
    QComboBox* DBComboBox = nullptr;
    QPushButton* DeleteCacheButton = nullptr;
    QComboBox* AfterScan = nullptr;
    QPushButton* ScanButton = nullptr;
    QLabel* DupListPanel = nullptr;
    TDupGrid* DupGrid = nullptr;
    TAutoCheckPanel* AutoCheckPanel = nullptr;
    QSplitter* HorzSplitter = nullptr;
    QWidget* BottomPanel = nullptr;
    QTabWidget* BottomPageControl = nullptr;
    TFileActionBox* FileActionBox = nullptr;
    TMainPreviews* Previews = nullptr;
    TPreviewForm* PreviewForm = nullptr;
    QPushButton* ClearButton = nullptr;

signals:
    // Check states changed through a command here: the multi-preview's boxes follow.
    void CheckStatesChanged();
    // A project load has ended: loaded, or refused (its message shown) or given up.
    void ProjectLoadEnded(bool loaded);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createActions();
    void createToolBar();
    void createMenus();
    void createStatusBar();
    void createPanels();
    QWidget* createFoldersPage();
    QWidget* createScanPanel();
    void createTray();
    void createFileActions();
    void createGridCommands();
    void RenameImageMenuClick();
    void DeleteFromDiskMenuClick();
    void PropertiesMenuClick();
    void MenuHelpAboutClick();
    void createPreviews(QWidget* previewPage, QWidget* multiPreviewPage, QWidget* infoPage);
    void setPreviewSettings(TSettings* settings);
    void createFolderCommands();
    void createCheckCommands();
    std::vector<TPyxImage*> SelectedImages() const;
    void loadControlsFromSettings();
    void AfterShow();
    void StartScan(QObject* sender);
    bool CheckNewCache();
    void BindScanControls(QAction* action);
    int DupGridRowCount() const;
    // Autocheck, Quick Check and Perform work on results: usable only while the window is idle
    // (on) and the grid has rows.
    void EnableResultCommands(bool on);
    void ClearResultsGrid();
    void ReleaseEngine();
    bool FormCloseQuery();
    // The scan's stop (mainform_stop.cpp). The scan thread's completion: shown at once, or
    // kept until the question about the scan is answered.
    void ScanThreadEnded(TPyxFinderThread* thread);
    // Asks text with the scan held; ended is the scan that ended meanwhile (its completion not
    // yet run, the thread object now the caller's), else null.
    bool AskDuringScan(const QString& text, TPyxFinderThread*& ended);
    // Shows an ended scan's results as its completion does, then frees the thread object;
    // with stopWanted, without the after-scan action.
    void FinishEndedScan(TPyxFinderThread* thread, bool stopWanted);
    // The scan branch of closing: false when the window stays.
    bool CloseQueryDuringScan();
    // Empties the engine's results after a stopped scan.
    void DiscardStoppedScan();
    // Results that changed since they were last saved or opened.
    bool HasUnsavedResults() const;
    void FormClose();
    bool HandleGridKey(QKeyEvent* event);
    QStringList SummaryLines(const QString& note) const;
    void MarkSaved(bool saved);
    void createProjectCommands();
    // Unsaved results are saved or given up as the user says; false when they stay.
    bool ConfirmDiscardResults();
    void SelectProjectCache();
    bool LoadProjectFile(const QString& fileName);
    // Work on a worker that no command may cross (a project load, a cache update): the commands
    // that conflict are off, as during a scan, and the results grid with them.
    void SetBackgroundControls(bool busy);
    // A scan or a worker of the window runs.
    bool Busy() const { return m_scanThread || m_projectLoader || m_projectHandOver || m_cacheThread; }
    // Moves the signature cache's entries of a renamed file on a worker.
    void RenameCacheKeysInBackground(const QString& cacheName, const QString& oldName,
                                     const QString& newName);
    void WaitForCacheThread();
    void ShowProjectLoadProgress();
    void ProjectLoadFinished();
    // The last turn of a loaded project's hand-over: the column widths, the grid painted
    // again, the commands back on; then ProjectLoadEnded.
    void FinishProjectHandOver();
    // Gives up a load that runs (waiting for its worker) and leaves the results as they are.
    void CancelProjectLoad();
    // Hands the engine's results to a thread that frees them.
    void FreeResultsInBackground();
    void WaitForFreeThreads();
    // The column the results are sorted by after a scan or a load; -1 for none.
    int SortAfterScanColumn() const;
    // Once, when the window is first shown: the most recent project, as the settings ask.
    void LoadLastProjectOnStart();
    // While m_captionFitPending: widens the right panel until the folder list shows its caption
    // whole, as far as the window allows.
    void FitRightPanelToFolderCaption();

    std::unique_ptr<TProject> m_project;
    std::unique_ptr<TDupGridRows> m_gridRows;
    TPyxFinderThread* m_scanThread = nullptr;
    TProjectLoader* m_projectLoader = nullptr;
    QThread* m_cacheThread = nullptr;
    QTimer* m_projectLoadTimer = nullptr;
    std::vector<QPointer<QThread>> m_freeThreads;
    // The loaded groups come sorted from the loader: the sort after the load only refills.
    bool m_groupsPresorted = false;
    // A loaded project's results are in the engine, but its hand-over has turns to go.
    bool m_projectHandOver = false;
    // The checked-files line's counts, known already while the rows are refilled from groups
    // whose check states the refill does not change; they hold only for that many groups.
    struct TCheckedStats
    {
        std::int64_t CheckedSize = 0;
        std::int64_t CheckedCount = 0;
        std::int64_t TotalSize = 0;
        std::int64_t TotalCount = 0;
        std::size_t Groups = 0;
    };
    std::optional<TCheckedStats> m_knownCheckedStats;
    bool m_closed = false;  // the closing work has run
    bool m_closing = false; // a close is being decided (the scan is being joined)
    bool m_forceClose = false;
    bool m_startProjectTried = false;
    // The next show runs the after-show set-up: the first one, and one back from the tray.
    bool m_afterShowDue = true;
    // The right panel is widened for the folder list's caption once, from the first show until
    // it fits or the user sets the panel's width.
    bool m_captionFitStarted = false;
    bool m_captionFitPending = false;
    // The stop question is open; a scan ending meanwhile waits in m_endedScan.
    bool m_scanQuestionOpen = false;
    TPyxFinderThread* m_endedScan = nullptr;
    // The completion about to run is of a scan the user asked to stop as it ended.
    bool m_afterScanStopped = false;
    // The results or check states changed since they were last saved or opened (the caption's
    // mark also follows other steps).
    bool m_resultsUnsaved = false;
    int m_trayFrame = 0;
    TSimpleTimer* m_trayTimer = nullptr;
};
