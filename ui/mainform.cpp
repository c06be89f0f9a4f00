// The main window: creation, layout, keys, menus, tray and closing.
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "platform/exiffields.h"
#include "ui/appicons.h"
#include "ui/autocheckpanel.h"
#include "ui/checktableaccessible.h"
#include "ui/controls/progressbar.h"
#include "ui/controls/simpletimer.h"
#include "ui/controls/taskbarprogress.h"
#include "ui/controls/whispersplitter.h"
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

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {
QToolButton* makeToolButton(QToolBar* bar, const char* name, QAction* action)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(80, 52);
    bar->addWidget(button);
    return button;
}

QAction* makeAction(QObject* owner, const char* name, const QString& caption, const char* icon)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (icon)
        action->setIcon(AppIcon(QString::fromLatin1(icon)));
    return action;
}
} // namespace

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
        TShutForm form(Settings ? Settings->AfterScan : asDisplayResults, this);
        return form.exec() == QDialog::Accepted;
    };
    AskUnsavedResults = [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                        QStringLiteral("The results of this project have not been saved.\n"
                                       "Do you want to save them before closing?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        const int answer = box.exec();
        return answer == QMessageBox::Save ? 0 : answer == QMessageBox::Discard ? 1 : 2;
    };
    SaveProjectHook = [this] { return ActionSaveProjectExecute(); };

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
            m_trayFrame = (m_trayFrame + 1) % 2;
            TrayIcon->setIcon(m_trayFrame == 0 ? ProgramIcon() : AppIcon(QStringLiteral("P_PLAY")));
        },
        this);

    Settings = new TSettings();
    TrayIcon->setToolTip(AppTitle);
    Finder = std::make_unique<TPyxFinder>();
    FoldersModel->SetFolders(&Finder->Folders);
    DupGrid->SetEngine(Finder.get(), Settings);
    FileActionBox->SetEngine(Finder.get(), Settings);
    AutoCheckPanel->SetSettings(Settings);
    setPreviewSettings(Settings);
    DupGrid->RestoreLayout();
    DupGrid->ApplyColumnVisibility();
    if (Settings->Similarity + 1 < 100)
        DupGrid->SetSimilarityLowBound(int(Settings->Similarity + 1));
    m_project = std::make_unique<TProject>();
    FileFinder = new TFindFile(this);
    loadControlsFromSettings();
    FillCacheList();
    UpdateTitle(true);

    // The single-letter keys act only where they belong (the results grid, the previews).
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    delete m_projectLoader;
    m_projectLoader = nullptr;
    if (m_cacheThread) {
        m_cacheThread->wait();
        delete m_cacheThread;
        m_cacheThread = nullptr;
    }
    WaitForFreeThreads();
    if (m_scanThread) {
        TPyxFinderThread* thread = m_scanThread;
        thread->OnTerminate = nullptr;
        thread->FreeOnTerminate = false;
        AbortScan = true;
        thread->Paused = false;
        thread->Terminate();
        thread->WaitFor();
        delete thread;
        m_scanThread = nullptr;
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
    Settings = nullptr;
    Finder.reset();
    m_project.reset();
}

void TMainForm::createActions()
{
    ActionNewScan = makeAction(this, "ActionNewScan", QStringLiteral("New Project"), "P_NEW");
    ActionNewScan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    ActionOpenProject = makeAction(this, "ActionOpenProject", QStringLiteral("Open Project"), "P_OPEN");
    ActionOpenProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ActionSaveProject = makeAction(this, "ActionSaveProject", QStringLiteral("Save Project"), "P_SAVE");
    ActionSaveProject->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActionSaveAsProject = makeAction(this, "ActionSaveAsProject", QStringLiteral("Save As"), "P_SAVE");
    ActionCompareFolders =
        makeAction(this, "ActionCompareFolders", QStringLiteral("Compare Folders..."), "P_COMPFOLD");
    ActionStartScan = makeAction(this, "ActionStartScan", QStringLiteral("Start Scan"), "P_PLAY");
    ActionStopScan = makeAction(this, "ActionStopScan", QStringLiteral("Stop Scan"), "P_STOP");
    ActionStopScan->setEnabled(false);
    ActionOptions = makeAction(this, "ActionOptions", QStringLiteral("Options..."), "P_SETTINGS");
    for (QAction* action : {ActionNewScan, ActionOpenProject, ActionSaveProject, ActionSaveAsProject,
                            ActionStartScan, ActionStopScan, ActionOptions, ActionCompareFolders})
        addAction(action);

    connect(ActionStartScan, &QAction::triggered, this, [this] { ActionStartScanExecute(ActionStartScan); });
    connect(ActionStopScan, &QAction::triggered, this, [this] { ActionStopScanExecute(); });
    connect(ActionSaveProject, &QAction::triggered, this, [this] { SaveProjectHook(); });

    AddFolderAction = makeAction(this, "AddFolderAction", QStringLiteral("Add Folder"), "P_ADD_FOLDER");
    connect(AddFolderAction, &QAction::triggered, this, [this] { AddFolderButtonClick(); });
    FilterAction = makeAction(this, "FilterAction", QStringLiteral("Filter is OFF"), "P_FILTER");
    FilterAction->setCheckable(true);
    FilterAction->setToolTip(QStringLiteral("Set filtering options before running a scan."));
    ActionCompareFolders->setIconText(QStringLiteral("Comp. Folders"));
    ActionCompareFolders->setToolTip(QStringLiteral("Compare Folders"));
    SearchAction = makeAction(this, "SearchAction", QStringLiteral("Image Search"), "P_SEARCH");
    SearchAction->setToolTip(QStringLiteral("Search for similar images by samples"));
    ScanLightroomAction =
        makeAction(this, "ScanLightroomAction", QStringLiteral("Scan Lightroom"), "P_LRCAT");
    ScanLightroomAction->setToolTip(QStringLiteral("Scan Lightroom Catalog File"));
    PauseAction = makeAction(this, "PauseAction", QStringLiteral("Pause"), "P_PAUSE");
    PauseAction->setEnabled(false);
    connect(PauseAction, &QAction::triggered, this, [this] { PauseToolButtonClick(); });
    AutoCheckAction = makeAction(this, "AutoCheckAction", QStringLiteral("Autocheck"), "P_AUTO");
    AutoCheckAction->setToolTip(QStringLiteral("Auto Check Duplicates"));
    AutoCheckAction->setEnabled(false);
    connect(AutoCheckAction, &QAction::triggered, this, [this] { DoAutoSelect2(assButton); });
    QuickCheckAction = makeAction(this, "QuickCheckAction", QStringLiteral("Quick Check"), "P_QUICK");
    QuickCheckAction->setEnabled(false);
}

void TMainForm::createToolBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, ToolBar);
    NewScanToolButton = makeToolButton(ToolBar, "NewScanToolButton", ActionNewScan);
    OpenToolButton = makeToolButton(ToolBar, "OpenToolButton", ActionOpenProject);
    SaveToolButton = makeToolButton(ToolBar, "SaveToolButton", ActionSaveProject);
    ToolBar->addSeparator();
    AddFolderToolButton = makeToolButton(ToolBar, "AddFolderToolButton", AddFolderAction);
    CompareFoldersToolButton = makeToolButton(ToolBar, "CompareFoldersToolButton", ActionCompareFolders);
    ToolBar->addSeparator();
    FilterToolButton = makeToolButton(ToolBar, "FilterToolButton", FilterAction);
    SearchToolButton = makeToolButton(ToolBar, "SearchToolButton", SearchAction);
    ScanLightroomToolButton = makeToolButton(ToolBar, "ScanLightroomToolButton", ScanLightroomAction);
    ToolBar->addSeparator();
    StartScanToolButton = makeToolButton(ToolBar, "StartScanToolButton", ActionStartScan);
    PauseToolButton = makeToolButton(ToolBar, "PauseToolButton", PauseAction);
    ToolBar->addSeparator();
    AutoCheckToolButton = makeToolButton(ToolBar, "AutoCheckToolButton", AutoCheckAction);
    QuickCheckToolButton = makeToolButton(ToolBar, "QuickCheckToolButton", QuickCheckAction);
    ToolBar->addSeparator();
    OptionsToolButton = makeToolButton(ToolBar, "OptionsToolButton", ActionOptions);
}

void TMainForm::createMenus()
{
    MenuFile = menuBar()->addMenu(QStringLiteral("File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    QAction* menuNew = MenuFile->addAction(ActionNewScan->icon(), QStringLiteral("New Project"));
    connect(menuNew, &QAction::triggered, ActionNewScan, &QAction::trigger);
    connect(ActionNewScan, &QAction::enabledChanged, menuNew, &QAction::setEnabled);
    QAction* menuOpen = MenuFile->addAction(ActionOpenProject->icon(), QStringLiteral("Open Project..."));
    connect(menuOpen, &QAction::triggered, ActionOpenProject, &QAction::trigger);
    connect(ActionOpenProject, &QAction::enabledChanged, menuOpen, &QAction::setEnabled);
    MenuReopen = MenuFile->addMenu(QStringLiteral("Reopen"));
    MenuReopen->setObjectName(QStringLiteral("MenuReopen"));
    MenuFile->addAction(ActionSaveProject);
    QAction* menuSaveAs =
        MenuFile->addAction(ActionSaveAsProject->icon(), QStringLiteral("Save Project As..."));
    connect(menuSaveAs, &QAction::triggered, ActionSaveAsProject, &QAction::trigger);
    connect(ActionSaveAsProject, &QAction::enabledChanged, menuSaveAs, &QAction::setEnabled);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionCompareFolders);
    MenuFile->addSeparator();
    MenuFileExport = MenuFile->addAction(QStringLiteral("Export..."));
    MenuFileExport->setObjectName(QStringLiteral("MenuFileExport"));
    connect(MenuFileExport, &QAction::triggered, this, [this] { MenuFileExportClick(); });
    MenuFile->addSeparator();
    MenuFile->addAction(ActionOptions);
    MenuFile->addSeparator();
    MenuFileExit = MenuFile->addAction(QStringLiteral("Exit"));
    MenuFileExit->setObjectName(QStringLiteral("MenuFileExit"));
    MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(MenuFileExit, &QAction::triggered, this, [this] { MenuFileExitClick(); });

    MenuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    MenuHelpHelp = MenuHelp->addAction(AppIcon(QStringLiteral("P_HELP")), QStringLiteral("Help"));
    MenuHelpHelp->setObjectName(QStringLiteral("MenuHelpHelp"));
    MenuHelpHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(MenuHelpHelp, &QAction::triggered, this, [this] { MenuHelpHelpClick(); });
    QAction* home = MenuHelp->addAction(AppIcon(QStringLiteral("P_HOME")), QStringLiteral("Go To Homepage"));
    home->setObjectName(QStringLiteral("MenuHelpGoToHomepage"));
    connect(home, &QAction::triggered, this, [this] { MenuHelpGoToHomepageClick(); });
    MenuHelp->addSeparator();
    QAction* tell = MenuHelp->addAction(AppIcon(QStringLiteral("P_TELL")), QStringLiteral("Tell A Friend"));
    tell->setObjectName(QStringLiteral("MenuHelpTellAFriend"));
    connect(tell, &QAction::triggered, this, [this] { MenuHelpTellAFriendClick(); });
    QAction* support = MenuHelp->addAction(AppIcon(QStringLiteral("P_MAIL")), QStringLiteral("Support"));
    support->setObjectName(QStringLiteral("MenuHelpSupport"));
    connect(support, &QAction::triggered, this, [this] { MenuHelpSupportClick(); });
    QAction* faq = MenuHelp->addAction(QStringLiteral("FAQ (Frequently Asked Questions)"));
    faq->setObjectName(QStringLiteral("MenuHelpFAQ"));
    connect(faq, &QAction::triggered, this, [this] { MenuHelpFAQClick(); });
    MenuHelp->addSeparator();
    MenuHelpAbout = MenuHelp->addAction(AppIcon(QStringLiteral("P_INFO")), QStringLiteral("About"));
    MenuHelpAbout->setObjectName(QStringLiteral("MenuHelpAbout"));

    // Esc stops a running scan wherever the focus is in this window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { ActionStopScanExecute(); });
}

void TMainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    StatusText = new QLabel(bar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    bar->addWidget(StatusText, 1);
    auto* panel = new QWidget(bar);
    panel->setFixedWidth(380);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    ProgressLabel = new QLabel(QStringLiteral("Progress:"), panel);
    layout->addWidget(ProgressLabel);
    ProgressBar = new TProgressBar(panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    layout->addWidget(ProgressBar, 1);
    bar->addPermanentWidget(panel);
    TaskbarListProgress = new TTaskbarProgress(this);
    TaskbarListProgress->Bind(ProgressBar);
}

QWidget* TMainForm::createFoldersPage()
{
    FoldersPanel = new QWidget;
    FoldersPanel->setObjectName(QStringLiteral("FoldersPanel"));
    auto* layout = new QVBoxLayout(FoldersPanel);
    FoldersGrid = new QTableView(FoldersPanel);
    FoldersGrid->setObjectName(QStringLiteral("FoldersGrid"));
    UseCheckTableAccessibility(FoldersGrid);
    FoldersGrid->setAccessibleName(QStringLiteral("Folders to Scan"));
    FoldersModel = new TFolderListModel(this);
    FoldersGrid->setModel(FoldersModel);
    FoldersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FoldersGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FoldersGrid->verticalHeader()->hide();
    FoldersGrid->setWordWrap(false);
    FoldersGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FoldersGrid->setTextElideMode(Qt::ElideMiddle);
    FoldersGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    FoldersGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    FoldersGrid->horizontalHeader()->setStretchLastSection(true);
    FoldersGrid->setColumnWidth(0, 32);
    FoldersGrid->setColumnWidth(1, 32);
    FoldersGrid->installEventFilter(this);
    connect(FoldersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { FoldersGridHeaderClick(column); });
    FoldersGridPopupMenu = new QMenu(FoldersGrid);
    FoldersGridPopupMenu->setObjectName(QStringLiteral("FoldersGridPopupMenu"));
    const std::tuple<const char*, std::uint32_t, bool> flagItems[] = {
        {"Include in Auto-check", FolderFlagExcludeFromAutoCheck, false},
        {"Exclude from Auto-check", FolderFlagExcludeFromAutoCheck, true},
        {nullptr, 0, false},
        {"Enable Self-scan", FolderFlagDisableSelfScan, false},
        {"Disable Self-scan", FolderFlagDisableSelfScan, true},
        {nullptr, 0, false}};
    for (const auto& [caption, flag, on] : flagItems) {
        if (!caption) {
            FoldersGridPopupMenu->addSeparator();
            continue;
        }
        QAction* item = FoldersGridPopupMenu->addAction(QString::fromLatin1(caption));
        connect(item, &QAction::triggered, this, [this, flag = flag, on = on] { SetFolderFlag(flag, on); });
    }
    QAction* removeItem = FoldersGridPopupMenu->addAction(QStringLiteral("Remove from List"));
    connect(removeItem, &QAction::triggered, this, [this] { RemoveFolderButtonClick(); });
    FoldersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FoldersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool any = FoldersGrid->selectionModel()->hasSelection();
        for (QAction* item : FoldersGridPopupMenu->actions())
            item->setEnabled(any);
        FoldersGridPopupMenu->popup(FoldersGrid->viewport()->mapToGlobal(at));
    });
    layout->addWidget(FoldersGrid, 1);

    auto* buttons = new QHBoxLayout;
    AddFolderButton = new QPushButton(QStringLiteral("Add Folder"), FoldersPanel);
    AddFolderButton->setObjectName(QStringLiteral("AddFolderButton"));
    AddFolderButton->setToolTip(QStringLiteral("Add Folder"));
    connect(AddFolderButton, &QPushButton::clicked, this, [this] { AddFolderButtonClick(); });
    RemoveFolderButton = new QPushButton(QStringLiteral("Remove Folder"), FoldersPanel);
    RemoveFolderButton->setObjectName(QStringLiteral("RemoveFolderButton"));
    RemoveFolderButton->setToolTip(QStringLiteral("Remove Folder"));
    connect(RemoveFolderButton, &QPushButton::clicked, this, [this] { RemoveFolderButtonClick(); });
    HelpFolderButton = new QPushButton(QStringLiteral("?"), FoldersPanel);
    HelpFolderButton->setObjectName(QStringLiteral("HelpFolderButton"));
    HelpFolderButton->setAccessibleName(QStringLiteral("Help on the folder flags"));
    HelpFolderButton->setFixedWidth(28);
    connect(HelpFolderButton, &QPushButton::clicked, this, [this] { HelpFolderButtonClick(); });
    buttons->addWidget(AddFolderButton);
    buttons->addWidget(RemoveFolderButton);
    buttons->addStretch(1);
    buttons->addWidget(HelpFolderButton);
    layout->addLayout(buttons);
    ScanSubFolders = new QCheckBox(QStringLiteral("Scan subfolders"), FoldersPanel);
    ScanSubFolders->setObjectName(QStringLiteral("ScanSubFolders"));
    connect(ScanSubFolders, &QCheckBox::toggled, this, [](bool on) {
        if (Settings)
            Settings->Recurse = on;
    });
    layout->addWidget(ScanSubFolders);
    return FoldersPanel;
}

QWidget* TMainForm::createScanPanel()
{
    ScanPanel = new QWidget;
    ScanPanel->setObjectName(QStringLiteral("ScanPanel"));
    ScanPanel->setMinimumHeight(250);
    auto* outer = new QVBoxLayout(ScanPanel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* header = new QLabel(QStringLiteral("Scan"), ScanPanel);
    header->setObjectName(QStringLiteral("ScanHeader"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(header);

    ScanInsidePanel = new QWidget(ScanPanel);
    ScanInsidePanel->setObjectName(QStringLiteral("ScanInsidePanel"));
    auto* grid = new QGridLayout(ScanInsidePanel);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Method:"), ScanInsidePanel), row, 0);
    CompareMethod = new QComboBox(ScanInsidePanel);
    CompareMethod->setObjectName(QStringLiteral("CompareMethod"));
    CompareMethod->addItems({QStringLiteral("Visual Compare"), QStringLiteral("100% Identical Files (Fast)"),
                             QStringLiteral("File Size (equal file sizes)"),
                             QStringLiteral("EXIF Date Time Original"), QStringLiteral("Compare EXIF Tag")});
    grid->addWidget(CompareMethod, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Tag Name:"), ScanInsidePanel), row, 0);
    TagNames = new QComboBox(ScanInsidePanel);
    TagNames->setObjectName(QStringLiteral("TagNames"));
    grid->addWidget(TagNames, row++, 1, 1, 2);
    SimilarityLabel = new QLabel(QStringLiteral("Similarity:"), ScanInsidePanel);
    SimilarityLabel->setObjectName(QStringLiteral("SimilarityLabel"));
    grid->addWidget(SimilarityLabel, row, 0);
    SimilaritySpinEdit = new QDoubleSpinBox(ScanInsidePanel);
    SimilaritySpinEdit->setObjectName(QStringLiteral("SimilaritySpinEdit"));
    grid->addWidget(SimilaritySpinEdit, row, 1);
    SimilarityUnitLabel = new QLabel(QStringLiteral("% (or above)"), ScanInsidePanel);
    SimilarityUnitLabel->setObjectName(QStringLiteral("SimilarityUnitLabel"));
    grid->addWidget(SimilarityUnitLabel, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Cache:"), ScanInsidePanel), row, 0);
    DBComboBox = new QComboBox(ScanInsidePanel);
    DBComboBox->setObjectName(QStringLiteral("DBComboBox"));
    DBComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The list takes the unit label's column too: "< No Cache >" is wider than the spin box.
    auto* cacheRow = new QHBoxLayout;
    cacheRow->setContentsMargins(0, 0, 0, 0);
    cacheRow->addWidget(DBComboBox, 1);
    DeleteCacheButton = new QPushButton(QStringLiteral("X"), ScanInsidePanel);
    DeleteCacheButton->setObjectName(QStringLiteral("DeleteCacheButton"));
    DeleteCacheButton->setToolTip(QStringLiteral("Delete cache file"));
    DeleteCacheButton->setAccessibleName(QStringLiteral("Delete cache file"));
    DeleteCacheButton->setFixedWidth(28);
    cacheRow->addWidget(DeleteCacheButton);
    grid->addLayout(cacheRow, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("After scan:"), ScanInsidePanel), row, 0);
    AfterScan = new QComboBox(ScanInsidePanel);
    AfterScan->setObjectName(QStringLiteral("AfterScan"));
    for (int action = asDisplayResults; action <= asSaveAndShutDown; ++action)
        AfterScan->addItem(TShutForm::ActionText(TAfterScanAction(action)));
    grid->addWidget(AfterScan, row++, 1, 1, 2);
    ScanButton = new QPushButton(ScanInsidePanel);
    ScanButton->setObjectName(QStringLiteral("ScanButton"));
    ScanButton->setMinimumHeight(44);
    grid->addWidget(ScanButton, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    outer->addWidget(ScanInsidePanel);
    outer->addStretch(1);

    connect(CompareMethod, &QComboBox::currentIndexChanged, this, [this] { CompareMethodChange(); });
    connect(SimilaritySpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { SimilaritySpinEditChange(); });
    connect(TagNames, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (Settings && index >= 0)
            Settings->EXIFTagIndex = TagNames->itemData(index).toInt();
    });
    connect(DBComboBox, &QComboBox::currentIndexChanged, this, [this] { DBComboBoxChange(); });
    connect(DeleteCacheButton, &QPushButton::clicked, this, [this] { DeleteCacheButtonClick(); });
    connect(AfterScan, &QComboBox::currentIndexChanged, this, [this] { AfterScanChange(); });
    connect(ScanButton, &QPushButton::clicked, this, [this] {
        // The big button carries whichever of Start and Stop the tool bar shows.
        if (QAction* action = StartScanToolButton->defaultAction(); action && action->isEnabled())
            action->trigger();
    });
    return ScanPanel;
}

void TMainForm::createPanels()
{
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* mainLayout = new QHBoxLayout(MainPanel);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    Splitter = new TWhisperSplitter(Qt::Horizontal, MainPanel);
    VertSplitter = Splitter;
    VertSplitter->setObjectName(QStringLiteral("VertSplitter"));
    VertSplitter->setHandleWidth(6);
    mainLayout->addWidget(VertSplitter);

    LeftPanel = new QWidget(VertSplitter);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    DupListPanel = new QLabel(QStringLiteral("Duplicates"), LeftPanel);
    DupListPanel->setObjectName(QStringLiteral("DupListPanel"));
    QFont bold = DupListPanel->font();
    bold.setBold(true);
    DupListPanel->setFont(bold);
    DupListPanel->setAlignment(Qt::AlignCenter);
    DupListPanel->setFrameShape(QFrame::StyledPanel);
    leftLayout->addWidget(DupListPanel);
    HorzSplitter = new QSplitter(Qt::Vertical, LeftPanel);
    HorzSplitter->setObjectName(QStringLiteral("HorzSplitter"));
    HorzSplitter->setHandleWidth(6);
    leftLayout->addWidget(HorzSplitter, 1);
    DupGrid = new TDupGrid(HorzSplitter);
    DupGrid->setObjectName(QStringLiteral("DupGrid"));
    connect(DupGrid, &TDupGrid::CheckStatesChanged, this, [this] { UpdateTitle(true); });
    BottomPanel = new QWidget(HorzSplitter);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setMinimumHeight(160);
    auto* bottomLayout = new QVBoxLayout(BottomPanel);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    BottomPageControl = new QTabWidget(BottomPanel);
    BottomPageControl->setObjectName(QStringLiteral("BottomPageControl"));
    const std::pair<const char*, const char*> bottomTabs[] = {
        {"AutoCheckTabSheet", "Autocheck && Delete / Move or Copy"},
        {"PreviewTabSheet", "Preview"},
        {"MultiPreviewTabSheet", "Multi Preview"}};
    for (const auto& [name, caption] : bottomTabs) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        BottomPageControl->addTab(page, QString::fromLatin1(caption));
    }
    {
        QWidget* page = BottomPageControl->widget(0);
        // The auto-check group on the left half, its rule list growing with it; the file-action
        // box takes the right half.
        auto* pageLayout = new QHBoxLayout(page);
        AutoCheckPanel = new TAutoCheckPanel(page);
        pageLayout->addWidget(AutoCheckPanel, 1, Qt::AlignTop);
        pageLayout->addStretch(1);
        connect(AutoCheckPanel, &TAutoCheckPanel::AutoCheckClicked, this,
                [this] { DoAutoSelect2(assButton); });
        AutoCheckPanel->AutoCheckButton->setEnabled(AutoCheckAction->isEnabled());
        connect(AutoCheckAction, &QAction::enabledChanged, AutoCheckPanel->AutoCheckButton,
                &QWidget::setEnabled);
    }
    bottomLayout->addWidget(BottomPageControl);
    HorzSplitter->setStretchFactor(0, 1);
    HorzSplitter->setSizes({400, 170});

    RightPanel = new QWidget(VertSplitter);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    RightPanel->setMinimumWidth(280);
    auto* rightLayout = new QVBoxLayout(RightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RightPageControl = new QTabWidget(RightPanel);
    RightPageControl->setObjectName(QStringLiteral("RightPageControl"));
    RightPageControl->addTab(createFoldersPage(), QStringLiteral("Folders to Scan"));
    auto* infoPage = new QWidget;
    infoPage->setObjectName(QStringLiteral("InfoTabSheet"));
    RightPageControl->addTab(infoPage, QStringLiteral("Image Information"));
    createPreviews(BottomPageControl->widget(1), BottomPageControl->widget(2), infoPage);
    {
        // The bottom panel starts high enough for one whole row of thumbnails with their
        // names; on the desktop's font the tabs and names need more than the classic 170.
        QListView* thumbnails = Previews->MultiPreview();
        const int needed = BottomPageControl->tabBar()->sizeHint().height() +
                           thumbnails->gridSize().height() + 2 * thumbnails->spacing() +
                           2 * thumbnails->frameWidth() + 12;
        HorzSplitter->setSizes({400, std::max(170, needed)});
    }
    rightLayout->addWidget(RightPageControl, 1);
    rightLayout->addWidget(createScanPanel());
    VertSplitter->setStretchFactor(0, 1);
    VertSplitter->setStretchFactor(1, 0);
    VertSplitter->setSizes({1046, 280});
    createFileActions();
    createGridCommands();

    setCentralWidget(MainPanel);
}

void TMainForm::createTray()
{
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    TrayStartScan = TrayPopupMenu->addAction(QStringLiteral("Start Scan"));
    connect(TrayStartScan, &QAction::triggered, this, [this] {
        if (QAction* action = StartScanToolButton->defaultAction(); action && action->isEnabled())
            action->trigger();
    });
    TrayPause = TrayPopupMenu->addAction(QStringLiteral("Pause"));
    TrayPause->setEnabled(false);
    connect(TrayPause, &QAction::triggered, this, [this] { PauseToolButtonClick(); });
    TrayPopupMenu->addSeparator();
    TrayRestore = TrayPopupMenu->addAction(QStringLiteral("Restore"));
    connect(TrayRestore, &QAction::triggered, this, [this] { TrayIconDblClick(); });
    TrayPopupMenu->addSeparator();
    TrayExit = TrayPopupMenu->addAction(QStringLiteral("Exit"));
    connect(TrayExit, &QAction::triggered, this, [this] {
        TrayIconDblClick();
        close();
    });
    TrayIcon->setContextMenu(TrayPopupMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            TrayIconDblClick();
    });
}

void TMainForm::loadControlsFromSettings()
{
    ScanSubFolders->setChecked(Settings->Recurse);
    {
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
    CompareMethodChange();
}

void TMainForm::UpdateTitle(bool modified)
{
    if (!m_project)
        return;
    const QString format = modified ? QStringLiteral(" - [%1] *") : QStringLiteral(" - [%1]");
    setWindowTitle(AppTitle + format.arg(m_project->FileName));
    m_project->Modified = modified;
    m_resultsUnsaved = modified;
}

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

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FoldersGrid && key->key() == Qt::Key_Delete) {
            RemoveFolderButtonClick();
            return true;
        }
        if (watched->isWidgetType() && HandleGridKey(key))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::HandleGridKey(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    // "U" unchecks the focused row's group, only while the results grid has the focus.
    if (event->key() == Qt::Key_U && (focus == DupGrid || DupGrid->isAncestorOf(focus))) {
        if (DupGrid->SelectedRow() >= 0) {
            DupGrid->UncheckCurrentGroup();
            UpdateTitle(true);
        }
        return true;
    }
    // Only the preview page's own controls hear Q, W and E; an edit anywhere keeps its letters.
    QWidget* previewPage = BottomPageControl->findChild<QWidget*>(QStringLiteral("PreviewTabSheet"));
    const bool inPreview = previewPage && BottomPageControl->currentWidget() == previewPage &&
                           (focus == previewPage || previewPage->isAncestorOf(focus)) &&
                           !qobject_cast<QLineEdit*>(focus) && !qobject_cast<QAbstractSpinBox*>(focus);
    if (!inPreview)
        return false;
    const QString suffix = event->key() == Qt::Key_Q   ? QStringLiteral("(Q)")
                           : event->key() == Qt::Key_W ? QStringLiteral("(W)")
                           : event->key() == Qt::Key_E ? QStringLiteral("(E)")
                                                       : QString();
    if (suffix.isEmpty())
        return false;
    for (QAbstractButton* button : previewPage->findChildren<QAbstractButton*>())
        if (button->text().endsWith(suffix) && button->isEnabled()) {
            button->click();
            return true;
        }
    return false;
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!TFolderListModel::DroppedFolders(event->mimeData()).isEmpty() && AddFolderButton->isEnabled())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (DropFolders(event->mimeData()))
        event->acceptProposedAction();
}

bool TMainForm::DropFolders(const QMimeData* data)
{
    if (!AddFolderButton->isEnabled())
        return false;
    const QStringList folders = TFolderListModel::DroppedFolders(data);
    if (folders.isEmpty())
        return false;
    AddFoldersToList(folders);
    return true;
}

void TMainForm::MenuFileExitClick()
{
    close();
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
    // A project still being read is given up; the results shown are the ones the questions
    // below are about.
    CancelProjectLoad();
    // A cache update after a rename is short and must not be cut off.
    WaitForCacheThread();
    if (m_closing || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery()
{
    if (m_scanThread)
        return CloseQueryDuringScan();
    if (HasUnsavedResults()) {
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
