// The main window's controls: actions, tool bar, menus, status bar, the panels and the tray.
#include "ui/mainform.h"

#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/settings.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace {
// Wraps an action in a button of its own instead of using the bar's addAction, so that the button
// gets a findable name, a fixed style and a common minimum size. As the default action, the action
// supplies caption, icon, tooltip, checked and enabled state: change the action and the button
// follows. The bar owns the button.
QToolButton* makeToolButton(QToolBar* bar, const char* name, QAction* action)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    // A minimum, not a fixed size: short captions such as "Pause" still get an 80 pixel button,
    // while a longer caption can widen its own.
    button->setMinimumSize(80, 52);
    bar->addWidget(button);
    return button;
}

// The owner deletes the action with itself. The name and the icon's resource name are read as
// Latin-1, so both have to stay plain ASCII or Latin-1 literals.
QAction* makeAction(QObject* owner, const char* name, const QString& caption, const char* icon)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    // A null icon name leaves the action without an icon, and AppIcon is then not asked for one.
    if (icon)
        action->setIcon(AppIcon(QString::fromLatin1(icon)));
    return action;
}
} // namespace

// Creates the actions that the tool bar, the menus and the auto-check panel share, so it has to
// run before createToolBar, createMenus and createPanels, which read these pointers at once.
// Start, Stop, Save, Add Folder, Pause and Autocheck are also connected to their handlers here;
// the others get only their caption, icon and state.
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
    // No scan runs while the window is being built, so Stop starts disabled, as do Pause,
    // Autocheck and Quick Check below.
    ActionStopScan->setEnabled(false);
    ActionOptions = makeAction(this, "ActionOptions", QStringLiteral("Options..."), "P_SETTINGS");
    // Adding the actions to the window itself makes their shortcuts work wherever the focus is in
    // it, without depending on a menu or a visible tool button to carry them.
    for (QAction* action : {ActionNewScan, ActionOpenProject, ActionSaveProject, ActionSaveAsProject,
                            ActionStartScan, ActionStopScan, ActionOptions, ActionCompareFolders})
        addAction(action);

    // The lambdas take no parameter and so drop the checked flag that triggered sends. The start
    // handler is told which action it was called for.
    connect(ActionStartScan, &QAction::triggered, this, [this] { ActionStartScanExecute(ActionStartScan); });
    connect(ActionStopScan, &QAction::triggered, this, [this] { ActionStopScanExecute(); });
    connect(ActionSaveProject, &QAction::triggered, this, [this] { SaveProjectHook(); });

    AddFolderAction = makeAction(this, "AddFolderAction", QStringLiteral("Add Folder"), "P_ADD_FOLDER");
    connect(AddFolderAction, &QAction::triggered, this, [this] { AddFolderButtonClick(); });
    FilterAction = makeAction(this, "FilterAction", QStringLiteral("Filter is OFF"), "P_FILTER");
    // A click toggles the checked state, which the tool button shows as pressed. It starts
    // unchecked, in step with the caption "Filter is OFF".
    FilterAction->setCheckable(true);
    FilterAction->setToolTip(QStringLiteral("Set filtering options before running a scan."));
    // A tool button shows the icon text and a menu shows the full text, so the bar gets the short
    // caption while the File menu keeps "Compare Folders...".
    ActionCompareFolders->setIconText(QStringLiteral("Comp. Folders"));
    ActionCompareFolders->setToolTip(QStringLiteral("Compare Folders"));
    SearchAction = makeAction(this, "SearchAction", QStringLiteral("Image Search"), "P_SEARCH");
    SearchAction->setToolTip(QStringLiteral("Search for similar images by samples"));
    ScanLightroomAction =
        makeAction(this, "ScanLightroomAction", QStringLiteral("Scan Lightroom"), "P_LRCAT");
    ScanLightroomAction->setToolTip(QStringLiteral("Scan Lightroom Catalog File"));
    PauseAction = makeAction(this, "PauseAction", QStringLiteral("Pause"), "P_PAUSE");
    // The tray's Pause entry is a separate action with its own enabled state. Enabling this one
    // does not enable that one.
    PauseAction->setEnabled(false);
    connect(PauseAction, &QAction::triggered, this, [this] { PauseToolButtonClick(); });
    AutoCheckAction = makeAction(this, "AutoCheckAction", QStringLiteral("Autocheck"), "P_AUTO");
    AutoCheckAction->setToolTip(QStringLiteral("Auto Check Duplicates"));
    AutoCheckAction->setEnabled(false);
    // The panel's own Autocheck button makes the same call with assButton, so both controls take
    // one path. The delete command passes assNone instead when it rebuilds the list.
    connect(AutoCheckAction, &QAction::triggered, this, [this] { DoAutoSelect2(assButton); });
    QuickCheckAction = makeAction(this, "QuickCheckAction", QStringLiteral("Quick Check"), "P_QUICK");
    QuickCheckAction->setEnabled(false);
}

// Needs createActions to have run, since each button is built around an existing action. The order
// of the calls is the order on the bar, from left to right.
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
    // This button's default action is more than its look: the big scan button and the tray's Start
    // Scan entry both read it when they are clicked. Giving the button another default action
    // therefore redirects all three at once.
    StartScanToolButton = makeToolButton(ToolBar, "StartScanToolButton", ActionStartScan);
    PauseToolButton = makeToolButton(ToolBar, "PauseToolButton", PauseAction);
    ToolBar->addSeparator();
    AutoCheckToolButton = makeToolButton(ToolBar, "AutoCheckToolButton", AutoCheckAction);
    QuickCheckToolButton = makeToolButton(ToolBar, "QuickCheckToolButton", QuickCheckAction);
    ToolBar->addSeparator();
    OptionsToolButton = makeToolButton(ToolBar, "OptionsToolButton", ActionOptions);
}

// Save, Compare Folders and Options go into the menu as the shared actions themselves. New, Open
// and Save As get separate menu actions because their icons or captions are set apart from the
// tool bar's, and those entries forward to the shared action.
void TMainForm::createMenus()
{
    MenuFile = menuBar()->addMenu(QStringLiteral("File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    QAction* menuNew = MenuFile->addAction(ActionNewScan->icon(), QStringLiteral("New Project"));
    // The entry only triggers the shared action, so handlers belong on ActionNewScan. The shortcut
    // stays there too: the same keys on a second action in this window would be ambiguous, and Qt
    // would then trigger neither.
    connect(menuNew, &QAction::triggered, ActionNewScan, &QAction::trigger);
    // Only later changes are passed on. That is enough because both actions start enabled; if
    // createActions disabled the shared one, the entry would need its state copied here first.
    // Open and Save As work the same way.
    connect(ActionNewScan, &QAction::enabledChanged, menuNew, &QAction::setEnabled);
    QAction* menuOpen = MenuFile->addAction(ActionOpenProject->icon(), QStringLiteral("Open Project..."));
    connect(menuOpen, &QAction::triggered, ActionOpenProject, &QAction::trigger);
    connect(ActionOpenProject, &QAction::enabledChanged, menuOpen, &QAction::setEnabled);
    // The submenu is created empty and kept in a member, so that its entries can be added and
    // replaced later.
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
    // An editable text field with the focus claims Ctrl+X for Cut before window shortcuts are
    // tried, so there the keys cut text and do not exit.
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
    // This calls the handler directly and does not go through ActionStopScan, so the disabled
    // state of that action does not hold it back: the handler is also reached when no scan is
    // running. The shortcut belongs to this window, so Esc in a separate dialog does not come
    // here.
    connect(escape, &QShortcut::activated, this, [this] { ActionStopScanExecute(); });
}

// Builds the text on the left and the progress panel on the right. The grid's PreparingResults
// handler and the delete command write to these members, so they have to exist before either can
// run.
void TMainForm::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    // A label is used instead of the status bar's showMessage, so a text stays until code replaces
    // or clears it; it has no timeout.
    StatusText = new QLabel(bar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    bar->addWidget(StatusText, 1);
    auto* panel = new QWidget(bar);
    // The fixed width keeps the bar from moving as the status text changes length. Of the 380
    // pixels the margins take 4 on each side, which leaves 372 for the label, the gap and the bar.
    panel->setFixedWidth(380);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 0, 4, 0);
    ProgressLabel = new QLabel(QStringLiteral("Progress:"), panel);
    layout->addWidget(ProgressLabel);
    ProgressBar = new TProgressBar(panel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    layout->addWidget(ProgressBar, 1);
    // Permanent widgets sit at the right end and are not covered by temporary messages, such as
    // the status tips of menu entries.
    bar->addPermanentWidget(panel);
    TaskbarListProgress = new TTaskbarProgress(this);
    // The taskbar display is tied to ProgressBar, so the bar has to be created first.
    TaskbarListProgress->Bind(ProgressBar);
}

// Returns the page without a parent; addTab in createPanels then gives it to the tab widget, which
// owns it from there on. It also creates FoldersGrid, AddFolderButton and FoldersModel, which
// createFolderCommands and the drop handlers rely on.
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
    // The model has to be set before the calls on columns 0 and 1 below: without it the header has
    // no sections for the resize modes and widths to apply to.
    FoldersGrid->setModel(FoldersModel);
    FoldersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FoldersGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FoldersGrid->verticalHeader()->hide();
    FoldersGrid->setWordWrap(false);
    FoldersGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A path too long for its column loses its middle, so its root and its last folder both stay
    // readable.
    FoldersGrid->setTextElideMode(Qt::ElideMiddle);
    // Columns 0 and 1 hold the flag boxes that createFolderCommands gives a delegate. They stay 32
    // pixels wide and cannot be dragged, and the last column takes whatever width is left.
    FoldersGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    FoldersGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    FoldersGrid->horizontalHeader()->setStretchLastSection(true);
    FoldersGrid->setColumnWidth(0, 32);
    FoldersGrid->setColumnWidth(1, 32);
    // Without the filter, eventFilter would not see the Delete key pressed in this grid, which it
    // turns into RemoveFolderButtonClick.
    FoldersGrid->installEventFilter(this);
    connect(FoldersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { FoldersGridHeaderClick(column); });
    FoldersGridPopupMenu = new QMenu(FoldersGrid);
    FoldersGridPopupMenu->setObjectName(QStringLiteral("FoldersGridPopupMenu"));
    // Each entry holds a caption, a flag and the value to set. The flags are negative, so the
    // positive captions clear them: "Enable Self-scan" calls
    // SetFolderFlag(FolderFlagDisableSelfScan, false). A null caption stands for a separator.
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
        // The values are copied into the lambda under their own names because C++17 does not let a
        // lambda capture structured bindings directly. Copies are needed anyway, as flagItems is
        // gone by the time an entry is clicked.
        connect(item, &QAction::triggered, this, [this, flag = flag, on = on] { SetFolderFlag(flag, on); });
    }
    QAction* removeItem = FoldersGridPopupMenu->addAction(QStringLiteral("Remove from List"));
    connect(removeItem, &QAction::triggered, this, [this] { RemoveFolderButtonClick(); });
    FoldersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The entries are enabled or disabled each time the menu opens, according to the selection at
    // that moment; with nothing selected the menu still appears, greyed out. For a table view the
    // position is relative to the viewport, so the viewport has to map it to the screen.
    connect(FoldersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool any = FoldersGrid->selectionModel()->hasSelection();
        for (QAction* item : FoldersGridPopupMenu->actions())
            item->setEnabled(any);
        FoldersGridPopupMenu->popup(FoldersGrid->viewport()->mapToGlobal(at));
    });
    layout->addWidget(FoldersGrid, 1);

    auto* buttons = new QHBoxLayout;
    // The enabled state of this button also governs dropping: dragEnterEvent and DropFolders turn
    // folders away while it is disabled.
    AddFolderButton = new QPushButton(QStringLiteral("Add Folder"), FoldersPanel);
    AddFolderButton->setObjectName(QStringLiteral("AddFolderButton"));
    AddFolderButton->setToolTip(QStringLiteral("Add Folder"));
    connect(AddFolderButton, &QPushButton::clicked, this, [this] { AddFolderButtonClick(); });
    RemoveFolderButton = new QPushButton(QStringLiteral("Remove Folder"), FoldersPanel);
    RemoveFolderButton->setObjectName(QStringLiteral("RemoveFolderButton"));
    RemoveFolderButton->setToolTip(QStringLiteral("Remove Folder"));
    // The button, the menu's "Remove from List" and the Delete key all end in this one handler.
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
    // Nothing is captured because Settings is not a member; the window is still given as context,
    // so the connection ends with it. toggled also fires when code changes the box, so that writes
    // the setting too. Without Settings the change is not stored.
    connect(ScanSubFolders, &QCheckBox::toggled, this, [](bool on) {
        if (Settings)
            Settings->Recurse = on;
    });
    layout->addWidget(ScanSubFolders);
    return FoldersPanel;
}

// Builds the panel under the folder tabs and returns it without a parent, for the layout in
// createPanels to adopt. The lists are filled first and the signals connected last, and that order
// matters.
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
    // The counter moves on only with the last widget of each line, where row++ stands. That gives
    // Method 0, Tag Name 1, Similarity 2, Cache 3, After scan 4 and the button 5. A new line needs
    // its own single row++, or two lines would share a row.
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Method:"), ScanInsidePanel), row, 0);
    CompareMethod = new QComboBox(ScanInsidePanel);
    CompareMethod->setObjectName(QStringLiteral("CompareMethod"));
    // The items carry no data, unlike those of TagNames, so their position is what numbers them: 0
    // for "Visual Compare" up to 4 for "Compare EXIF Tag". Inserting one in the middle renumbers
    // those after it.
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
    // Fills the list in the order of the enumeration, from asDisplayResults to asSaveAndShutDown,
    // so the first row is asDisplayResults. The values in between have to be consecutive, because
    // the loop casts every number in the range to the type.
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

    // Connected only after the lists are filled: adding the first item to an empty combo box makes
    // it current and emits currentIndexChanged, which would call the handlers while the panel is
    // half built.
    connect(CompareMethod, &QComboBox::currentIndexChanged, this, [this] { CompareMethodChange(); });
    connect(SimilaritySpinEdit, &QDoubleSpinBox::valueChanged, this, [this] { SimilaritySpinEditChange(); });
    // The setting takes the number stored with the row, not the row's position, so the list can be
    // in any order. Clearing the list sends index -1, which is skipped so that the stored tag
    // survives. A row without data would store 0.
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

// Lays out the results grid over the bottom tabs on the left, and the information tabs over the
// scan panel on the right. It runs after createActions, since it reads AutoCheckAction. Inside it
// the pages come before createPreviews, which is handed them, and the grid before
// createGridCommands, which connects to it.
void TMainForm::createPanels()
{
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* mainLayout = new QHBoxLayout(MainPanel);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    Splitter = new TWhisperSplitter(Qt::Horizontal, MainPanel);
    // Both members point to the same splitter. Its orientation is horizontal, so the panels stand
    // side by side and the handle between them is vertical.
    VertSplitter = Splitter;
    VertSplitter->setObjectName(QStringLiteral("VertSplitter"));
    VertSplitter->setHandleWidth(6);
    mainLayout->addWidget(VertSplitter);

    // A widget created with a splitter as its parent is added to it in order of creation.
    // LeftPanel thus becomes index 0 and RightPanel index 1, which the stretch factors and sizes
    // below count on; DupGrid and BottomPanel depend on it in the same way.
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
    // The order is fixed, as the pages are fetched below by index 0, 1 and 2. The names matter as
    // well: HandleGridKey finds the preview page as "PreviewTabSheet". The doubled "&&" shows as
    // one "&", since a single one would mark a shortcut letter.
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
        // enabledChanged reports only changes, so the present state is copied first. createActions
        // left the action disabled, and without this line the button would start enabled. The link
        // runs one way, from the action to the button.
        AutoCheckPanel->AutoCheckButton->setEnabled(AutoCheckAction->isEnabled());
        connect(AutoCheckAction, &QAction::enabledChanged, AutoCheckPanel->AutoCheckButton,
                &QWidget::setEnabled);
    }
    bottomLayout->addWidget(BottomPageControl);
    // Extra height goes to the results grid, while the bottom panel keeps its own when the window
    // grows.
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
    // This fills the two preview tabs and the information page, and has to come before the block
    // below, which measures the thumbnail list through Previews.
    createPreviews(BottomPageControl->widget(1), BottomPageControl->widget(2), infoPage);
    {
        // The bottom panel starts high enough for one whole row of thumbnails with their
        // names; on the desktop's font the tabs and names need more than the classic 170.
        QListView* thumbnails = Previews->MultiPreview();
        // Adds up the tab bar, one grid cell, the spacing and frame on both sides, and 12 pixels
        // of slack. For example, a tab bar of 30, a cell of 150, spacing 4 and frame 1 give 30 +
        // 150 + 8 + 2 + 12 = 202, which replaces 170; with a cell of 100 the sum is 152 and 170
        // stays.
        const int needed = BottomPageControl->tabBar()->sizeHint().height() +
                           thumbnails->gridSize().height() + 2 * thumbnails->spacing() +
                           2 * thumbnails->frameWidth() + 12;
        HorzSplitter->setSizes({400, std::max(170, needed)});
    }
    rightLayout->addWidget(RightPageControl, 1);
    rightLayout->addWidget(createScanPanel());
    // A wider window gives its extra width to the results side; the right panel stays at the width
    // it has, which starts at its minimum of 280.
    VertSplitter->setStretchFactor(0, 1);
    VertSplitter->setStretchFactor(1, 0);
    VertSplitter->setSizes({1046, 280});
    createFileActions();
    // Connects to DupGrid's signals and its delete action, so it cannot move above the grid's
    // creation.
    createGridCommands();

    setCentralWidget(MainPanel);
}

// Builds the tray icon and its menu from the same handlers the window uses. A new tray icon is
// invisible until it is shown, and this method does not show it.
void TMainForm::createTray()
{
    TrayIcon = new QSystemTrayIcon(ProgramIcon(), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // setContextMenu does not take ownership of the menu, so the window is made its parent and
    // deletes it.
    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    TrayStartScan = TrayPopupMenu->addAction(QStringLiteral("Start Scan"));
    connect(TrayStartScan, &QAction::triggered, this, [this] {
        // Uses the tool button's current action, as the big scan button does, so the entry does
        // whatever that button would do at the time.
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
    // Runs the Restore handler first and then closes the window in the ordinary way, so the close
    // event is still delivered and can be refused, which quitting the application outright would
    // not guarantee.
    connect(TrayExit, &QAction::triggered, this, [this] {
        TrayIconDblClick();
        close();
    });
    TrayIcon->setContextMenu(TrayPopupMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a single click. Some platforms send it ahead of DoubleClick, so one double
        // click can call the handler twice in a row, and it has to tolerate that. A right click is
        // left out because the context menu opens by itself.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            TrayIconDblClick();
    });
}
