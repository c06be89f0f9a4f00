// The results grid: the groups of a scan, one row per image, with check boxes, sorting,
// keyboard navigation and the row commands of its popup menu.
#include "ui/dupgrid.h"

#include "core/apptexts.h"
#include "core/fileactionresults.h"
#include "core/filetimehelper.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "platform/settingsstore.h"
#include "ui/autocheck.h"
#include "ui/checktableaccessible.h"
#include "ui/dupgriddelegate.h"
#include "ui/dupgridmodel.h"
#include "ui/notices.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>
#include <unordered_set>

namespace {

// SaveLayout writes and RestoreLayout reads the header state under this section and value name.
// Changing either one leaves layouts stored earlier unread.
const char* const GridSection = "Grid";
const char* const LayoutValue = "Layout";

struct TColumnLayout
{
    // Pixels before the constructor scales them. It also raises each width to what the caption
    // needs, so a value above 0 is a lower bound and not the final width.
    int Width;
};
// Initial widths; 0 leaves the header's default.
constexpr TColumnLayout ColumnLayouts[DupGridColumnCount] = {{40}, {124}, {124}, {0}, {0}, {70}, {50}, {40}};

// Restores the cursor and the column auto-size of a fill on every way out.
class TFillGuard
{
public:
    // With auto-size off, columns are not fitted to a grid that is half filled. The destructor
    // turns it on again, which measures the columns once against the finished rows.
    explicit TFillGuard(TDupGrid& grid) : m_grid(grid)
    {
        m_grid.ApplyColumnAutoSize(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TFillGuard()
    {
        QGuiApplication::restoreOverrideCursor();
        m_grid.ApplyColumnAutoSize(true);
    }
    // A copy would restore the override cursor a second time and so upset Qt's cursor stack.
    TFillGuard(const TFillGuard&) = delete;
    TFillGuard& operator=(const TFillGuard&) = delete;

private:
    TDupGrid& m_grid;
};

// Disables the window and shows the hourglass while rows are taken out, restoring both on
// every way out.
class TBusyGuard
{
public:
    explicit TBusyGuard(QWidget& window) : m_window(window)
    {
        // The earlier state is kept so that a window someone else had already disabled is not
        // enabled by this guard.
        m_wasEnabled = m_window.isEnabled();
        m_window.setEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyGuard()
    {
        QGuiApplication::restoreOverrideCursor();
        m_window.setEnabled(m_wasEnabled);
    }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    QWidget& m_window;
    bool m_wasEnabled = true;
};

} // namespace

TDupGrid::TDupGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("DupGrid"));
    UseCheckTableAccessibility(this);
    // The caption of its panel, for screen readers.
    setAccessibleName(QStringLiteral("Duplicates"));
    m_model = new TDupGridModel(this);
    m_delegate = new TDupGridDelegate(this);
    // The count is worked out at each call from the engine set at that moment, so a later
    // SetEngine needs no new callback. 1500 images give 4 digits; without an engine the text is
    // "0" and the result 1.
    m_delegate->SetDigitCount([this] {
        const std::size_t count = m_finder ? m_finder->Images.size() : 0;
        return static_cast<int>(QString::number(static_cast<qulonglong>(count)).size());
    });
    // The model has to be set before the header code and the connections below: the header has no
    // sections to size without it, and setModel gives the view a new selection model.
    setModel(m_model);
    setItemDelegate(m_delegate);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // The view never measures rows: every row has the same height, so a big result costs no
    // per-row layout work.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Font height plus 4 pixels, but at least 18: a height of 17 gives rows of 21, a height of 12
    // gives 18.
    verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(20);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 marks no column as sorted. The signal is connected only further down, so this
    // setup cannot start a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The widths were chosen for a small 8-point face; with the desktop's font they grow so
    // that every caption, and a whole date and time, stay readable.
    const QFontMetrics metrics(font());
    // An average character 5 pixels wide counts as scale 1, and a narrower one never shrinks the
    // columns. At 7 pixels the scale is 1.4, so a width of 124 becomes 173 after truncation and 40
    // becomes 56.
    const double scale = std::max(1.0, metrics.averageCharWidth() / 5.0);
    // The sample date has two digits in the month, day, hour, minute and second, so ordinary dates
    // need about the same room or less. The 12 pixels are margin.
    const int dateWidth =
        metrics.horizontalAdvance(LocalDateTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)))) + 12;
    for (int column = 0; column < DupGridColumnCount; ++column) {
        int width = ColumnLayouts[column].Width > 0 ? static_cast<int>(ColumnLayouts[column].Width * scale)
                                                    : header->sectionSize(column);
        width = std::max(width, header->sectionSizeHint(column));
        if (column == dgcDateTime)
            width = std::max(width, dateWidth);
        header->resizeSection(column, width);
    }
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TDupGrid::OnSortIndicatorChanged);

    // A selected row keeps a visible grey when the grid loses the focus.
    QPalette colors = palette();
    colors.setColor(QPalette::Inactive, QPalette::Highlight, QColor(128, 128, 128));
    colors.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(colors);

    // These connections belong to the present selection model. Another setModel call would replace
    // it, and the current-image signal and the action states would then stop following the
    // selection.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit CurrentImageChanged(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TDupGrid::UpdateActions);
    // A click on a box reports both the single row and the general change. Code that sets many
    // states at once, such as UncheckCurrentGroup, emits only the general signal.
    connect(m_model, &TDupGridModel::UserCheckChanged, this, [this](int row) {
        emit ImageCheckChanged(row);
        emit CheckStatesChanged();
    });

    CreateActions();
    UpdateActions();
}

TDupGrid::~TDupGrid() = default;

// Builds the popup menu and its Check submenu. Each action is a child of the grid, with an object
// name by which it can be found, and its pointer is kept in a member.
void TDupGrid::CreateActions()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("DupGridPopupMenu"));
    auto add = [this](QMenu* menu, const char* text, const char* name, const QKeySequence& key = {}) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QString::fromLatin1(name));
        // An action with a key is also added to the grid itself, so the shortcut works while the
        // menu is closed. The context limits it to the grid and its children, so Delete or F2
        // pressed in another panel does not reach these commands.
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        menu->addAction(action);
        return action;
    };
    OpenMenu = add(m_popup, "Open", "OpenMenu");
    m_popup->setDefaultAction(OpenMenu);
    OpenWithMenu = add(m_popup, "Open with Associated Program", "OpenWithMenu");
    RenameMenu = add(m_popup, "Rename...", "RenameMenu", QKeySequence(Qt::Key_F2));
    m_popup->addSeparator();
    RemoveFromListMenu =
        add(m_popup, "Remove from List...", "RemoveFromListMenu", QKeySequence(Qt::Key_Delete));
    RemoveGroupMenu = add(m_popup, "Remove Group from List...", "RemoveGroupMenu");
    DeleteFromDiskMenu =
        add(m_popup, "Delete from Disk...", "DeleteFromDiskMenu", QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    m_popup->addSeparator();
    LocateMenu = add(m_popup, "Locate in Explorer", "LocateMenu");
    m_popup->addSeparator();
    CheckMenu = m_popup->addMenu(QStringLiteral("Check"));
    CheckMenu->setObjectName(QStringLiteral("CheckMenu"));
    CheckAllExceptExcludedMenu = add(CheckMenu, "All Except Excluded", "CheckAllExceptExcludedMenu",
                                     QKeySequence(Qt::CTRL | Qt::Key_E));
    CheckSelectedMenu = add(CheckMenu, "Selected", "CheckSelectedMenu", QKeySequence(Qt::CTRL | Qt::Key_K));
    CheckAllInFolderMenu = add(CheckMenu, "All in This Folder", "CheckAllInFolderMenu");
    CheckAllInFolderAndSubfoldersMenu =
        add(CheckMenu, "All in This Folder and Subfolders", "CheckAllInFolderAndSubfoldersMenu");
    UncheckSelectedMenu =
        add(m_popup, "Uncheck Selected", "UncheckSelectedMenu", QKeySequence(Qt::CTRL | Qt::Key_U));
    InvertSelectedMenu =
        add(m_popup, "Invert Selected", "InvertSelectedMenu", QKeySequence(Qt::CTRL | Qt::Key_I));
    SelectCheckedMenu = add(m_popup, "Select Checked", "SelectCheckedMenu");
    m_popup->addSeparator();
    PropertiesMenu = add(m_popup, "Properties", "PropertiesMenu", QKeySequence(Qt::ALT | Qt::Key_Return));

    // Only the commands that the grid carries out itself get a handler here. The other actions are
    // created without one in this method.
    connect(OpenWithMenu, &QAction::triggered, this, &TDupGrid::OpenWithAssociatedProgram);
    connect(LocateMenu, &QAction::triggered, this, &TDupGrid::LocateInFileManager);
    connect(RemoveFromListMenu, &QAction::triggered, this, &TDupGrid::RemoveFromList);
    connect(RemoveGroupMenu, &QAction::triggered, this, &TDupGrid::RemoveGroupFromList);
    connect(m_popup, &QMenu::aboutToShow, this, &TDupGrid::UpdateActions);
}

// Enables the row commands only while a row is selected. A disabled action does not answer its
// shortcut either, so F2 or Delete does nothing in an empty grid.
void TDupGrid::UpdateActions()
{
    const bool selected = SelectedRow() >= 0;
    for (QAction* action : m_popup->actions())
        action->setEnabled(selected);
    // The submenu's actions need their own loop, because the popup lists only the submenu's entry.
    // Without it Ctrl+E and Ctrl+K would stay active with no row selected.
    for (QAction* action : CheckMenu->actions())
        action->setEnabled(selected);
}

// Switches the grid and its model to another engine. The rows are not filled here; that takes a
// call such as DoAutoSelect2.
void TDupGrid::SetEngine(TPyxFinder* finder, TSettings* settings)
{
    m_finder = finder;
    m_settings = settings;
    // This pointer refers to an image of the previous engine and must not outlive the switch.
    SortFocusImage = nullptr;
    m_model->SetEngine(finder, settings);
    // The low bound is one above the scan's similarity: 90 gives 91, and 98 gives 99. From 99
    // upwards the bound stays as it was, so it is never set to 100 here.
    if (settings && settings->Similarity + 1 < 100)
        SetSimilarityLowBound(static_cast<int>(settings->Similarity) + 1);
    UpdateActions();
}

void TDupGrid::SetSimilarityLowBound(int bound)
{
    m_delegate->SetLowBound(bound);
    // The bound lives in the delegate and no model data changes, so the view has to be told to
    // repaint.
    viewport()->update();
}

int TDupGrid::SimilarityLowBound() const
{
    return m_delegate->LowBound();
}

// Shorthand for callers that need no result: true acts like the button, with its question and its
// folder test, and false only refills. A refusal by the user goes unreported.
void TDupGrid::DoAutoSelect2(bool applyAutoCheck)
{
    DoAutoSelect2(applyAutoCheck ? assButton : assNone);
}

// Refills the grid, applying the auto-check rule unless the sender is assNone. Returns false with
// nothing changed when there is no engine, the user declines to lose own check marks, or the
// button finds nothing to select. A plain refill asks nothing.
bool TDupGrid::DoAutoSelect2(TAutoSelectSender sender)
{
    if (!m_finder || !m_settings)
        return false;
    if (sender != assNone) {
        if (m_finder->HasUserCheckedImages() && !ConfirmBox(QString::fromLatin1(AutoCheckConfirmText), this))
            return false;
        // The test applies to the button only: when every folder entry is flagged, the rule has
        // nothing left to check. An empty folder list is let through, since 0 flagged of 0 folders
        // would otherwise count as all.
        if (sender == assButton && !m_finder->Folders.empty() &&
            FlaggedFolderEntryCount(*m_finder) == static_cast<std::int32_t>(m_finder->Folders.size())) {
            ErrorBox(QString::fromLatin1(AutoCheckNothingToSelectText), this);
            return false;
        }
    }
    Fill(sender != assNone);
    return true;
}

// Rebuilds the rows in a fixed order: clear, apply the rule, drop single-file groups, write the
// rows, then select the remembered image. Needs m_finder and m_settings, which DoAutoSelect2 has
// tested. The guard's block ends before the last signals, so their receivers run with the normal
// cursor and fitted columns.
void TDupGrid::Fill(bool applyRule)
{
    {
        const TFillGuard guard(*this);
        // The old rows go first: the clean-up below frees groups they point into.
        m_model->Clear();
        try {
            if (applyRule)
                for (const auto& group : m_finder->Groups)
                    if (group->Count() > 0)
                        AutoCheckGroup(*group, m_settings->AutoCheckType, *m_settings, *m_finder);
            // Before the rows are written, so the band colours still alternate from group to
            // group.
            if (m_settings->RemoveSingleFileGroups)
                RemoveSingleFileGroups();
        } catch (...) {
            // The rows still show the groups as they are, whatever the rule got to.
            m_model->Fill();
            // The rule may have changed some groups before it failed, so the check states are
            // announced before the exception goes on to the caller.
            emit CheckStatesChanged();
            throw;
        }
        m_model->Fill();
        emit CheckStatesChanged();

        // The image that was selected when the sort began gets the selection back at its new row.
        // If it is no longer listed, no row is selected here.
        const int row = m_model->RowOf(SortFocusImage);
        if (row >= 0) {
            SelectRow(row);
            emit ShowGroupInMultiPreview(m_model->GroupAt(row));
        }
    }
    UpdateActions();
    emit CurrentImageChanged();
}

void TDupGrid::RemoveSingleFileGroups()
{
    auto& groups = m_finder->Groups;
    // The predicate also detaches the image, which is sound because remove_if calls it exactly
    // once per group. The image's group pointer is cleared before erase destroys the group, so it
    // is not left dangling. Groups with no members are kept, and the remaining groups keep their
    // order.
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const auto& group) {
                                    if (group->Count() != 1)
                                        return false;
                                    TPyxImage* image = group->Item(0);
                                    group->Remove(image);
                                    image->Group.store(nullptr);
                                    return true;
                                }),
                 groups.end());
}

void TDupGrid::Clear()
{
    SortFocusImage = nullptr;
    m_model->Clear();
    UpdateActions();
    emit CurrentImageChanged();
}

// The current row wins if it is selected, otherwise the topmost selected row, and -1 if there is
// none. If Ctrl+click deselects the current row 7 while rows 3 and 5 stay selected, the result is
// 3.
int TDupGrid::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return current.row();
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    return std::min_element(rows.begin(), rows.end(),
                            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); })
        ->row();
}

// Returns each selected row once, in ascending order. Selection ranges come in the order they were
// made and may overlap: 4 to 6 and then 2 to 4 give 2, 3, 4, 5, 6.
std::vector<int> TDupGrid::SelectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// With nothing selected the model is asked for row -1, so callers have to test the result for
// null.
TPyxImage* TDupGrid::CurrentImage() const
{
    return m_model->ImageAt(SelectedRow());
}

TPyxGroup* TDupGrid::CurrentGroup() const
{
    return m_model->GroupAt(SelectedRow());
}

// Makes the row the only selected one, current and visible. A row out of range is ignored, and the
// remove commands rely on this: once the grid is empty they pass -1.
void TDupGrid::SelectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The check-box column is never hidden.
    const QModelIndex index = m_model->index(row, dgcCheck);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TDupGrid::RefreshCheckStates()
{
    m_model->RefreshCheckStates();
}

void TDupGrid::ToggleRow(int row)
{
    const TPyxImage* image = m_model->ImageAt(row);
    // Only an unchecked image becomes checked; an image in any other state becomes unchecked.
    if (image)
        m_model->SetUserChecked(row, image->CheckState == icsUnchecked);
}

// Widens from the selected row in both directions while the neighbours belong to the same group.
// With the group in rows 4 to 6 and row 5 selected, first becomes 4 and last 6.
void TDupGrid::UncheckCurrentGroup()
{
    const int row = SelectedRow();
    const TPyxGroup* group = m_model->GroupAt(row);
    if (!group)
        return;
    int first = row;
    while (first > 0 && m_model->GroupAt(first - 1) == group)
        --first;
    int last = row;
    while (last + 1 < m_model->rowCount() && m_model->GroupAt(last + 1) == group)
        ++last;
    // The states are written directly, not through SetUserChecked, so one dataChanged for the
    // whole block must follow for the view to show them.
    for (int r = first; r <= last; ++r)
        m_model->ImageAt(r)->CheckState = icsUnchecked;
    emit m_model->dataChanged(m_model->index(first, 0), m_model->index(last, DupGridColumnCount - 1));
    emit CheckStatesChanged();
}

// The first loop leaves the current group and lands on the last row of the one above; the second
// climbs to that group's first row. With groups in rows 0 to 2 and 3 to 5, row 4 leads to 2 and
// then to 0. Within the first group it ends at row 0.
void TDupGrid::GoToPreviousGroup()
{
    int row = currentIndex().row();
    if (row <= 0)
        return;
    const TPyxGroup* group = m_model->GroupAt(row);
    while (row > 0 && m_model->GroupAt(row) == group)
        --row;
    while (row > 0 && !m_model->IsFirstMember(row))
        --row;
    SelectRow(row);
}

// Leaving the group downwards already lands on the first row of the next one, so the second loop
// usually does nothing. With groups in rows 0 to 2 and 3 to 5, row 1 leads to 3. In the last group
// it stops at the last row. An empty grid has no current row and returns at once.
void TDupGrid::GoToNextGroup()
{
    int row = currentIndex().row();
    const int last = m_model->rowCount() - 1;
    if (row < 0 || row >= last)
        return;
    const TPyxGroup* group = m_model->GroupAt(row);
    while (row < last && m_model->GroupAt(row) == group)
        ++row;
    while (row < last && !m_model->IsFirstMember(row))
        ++row;
    SelectRow(row);
}

void TDupGrid::keyPressEvent(QKeyEvent* event)
{
    // Keys of the numeric pad carry their own modifier. Without masking it, the pad's Enter would
    // not count as a plain key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (SelectedRow() >= 0)
                emit ImageDoubleClicked();
            // The plain keys handled here are accepted even when they have nothing to act on, so
            // they do not go on to the parent widget. B and F also bypass the view's search by
            // typing.
            event->accept();
            return;
        case Qt::Key_Space:
            // Whatever column has the focus, so the box toggles exactly once.
            if (SelectedRow() >= 0)
                ToggleRow(currentIndex().isValid() ? currentIndex().row() : SelectedRow());
            event->accept();
            return;
        case Qt::Key_Left:
        case Qt::Key_B:
            GoToPreviousGroup();
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_F:
            GoToNextGroup();
            event->accept();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDupGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class goes first so that the view has dealt with the click before receivers of the
    // signal ask for the current image. A double click below the last row hits no valid index and
    // emits nothing.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit ImageDoubleClicked();
}

void TDupGrid::contextMenuEvent(QContextMenuEvent* event)
{
    UpdateActions();
    m_popup->popup(event->globalPos());
    event->accept();
}

void TDupGrid::ApplyColumnVisibility()
{
    // Bit n stands for column n, and without settings every column is shown. A value of 10 has
    // bits 1 and 3 set, so columns 1 and 3 are shown and the others hidden, except the check-box
    // column, whose bit is ignored.
    const std::uint32_t columns = m_settings ? m_settings->Columns : 0x7FFFFFFF;
    setColumnHidden(dgcCheck, false);
    for (int column = 1; column < DupGridColumnCount; ++column)
        setColumnHidden(column, (columns & (1u << column)) == 0);
    // A column that was hidden until now was skipped by earlier auto-sizing, so the widths are
    // fitted again.
    ApplyColumnAutoSize(true);
}

// Fits the columns chosen in the settings to their contents. Nothing is measured while
// DeferAutoSize is set, without settings or in an empty grid, so the present widths stay. Hidden
// columns and the check-box column are left out.
void TDupGrid::ApplyColumnAutoSize(bool on)
{
    m_autoSize = on;
    if (!on || DeferAutoSize || !m_settings || m_model->rowCount() == 0)
        return;
    for (int column = DupGridColumnCount - 1; column >= 1; --column)
        if ((m_settings->ColumnsAutoSize & (1u << column)) != 0 && !isColumnHidden(column))
            resizeColumnToContents(column);
}

void TDupGrid::SaveLayout() const
{
    TSettingsStore(RegistryPath + QString::fromLatin1(GridSection))
        .WriteBinary(QString::fromLatin1(LayoutValue), horizontalHeader()->saveState());
}

// The stored state also holds the hidden columns and the sort indicator. A later
// ApplyColumnVisibility replaces the hidden ones by those of the settings.
void TDupGrid::RestoreLayout()
{
    const std::optional<QByteArray> state = TSettingsStore(RegistryPath + QString::fromLatin1(GridSection))
                                                .ReadBinary(QString::fromLatin1(LayoutValue));
    if (!state)
        return;
    // A stored layout that the header does not accept leaves the initial one.
    m_settingIndicator = true;
    horizontalHeader()->restoreState(*state);
    m_settingIndicator = false;
    m_sortColumn = horizontalHeader()->sortIndicatorSection();
    m_sortOrder = horizontalHeader()->sortIndicatorOrder();
    // A stored indicator on the check-box column or outside the grid counts as no sort column. The
    // model only learns the column here; no rows are sorted.
    if (m_sortColumn <= dgcCheck || m_sortColumn >= DupGridColumnCount)
        m_sortColumn = -1;
    m_model->SetSortColumn(m_sortColumn);
}

// Qt emits sortIndicatorChanged from inside this call, and the flag makes OnSortIndicatorChanged
// ignore it. Without the flag, SortByColumn would be entered again from its own indicator update.
void TDupGrid::SetSortIndicatorQuietly(int column, Qt::SortOrder order)
{
    m_settingIndicator = true;
    horizontalHeader()->setSortIndicator(column, order);
    m_settingIndicator = false;
}

void TDupGrid::OnSortIndicatorChanged(int column, Qt::SortOrder order)
{
    if (m_settingIndicator)
        return;
    if (column <= dgcCheck || column >= DupGridColumnCount) {
        // The check-box column is not sorted by.
        SetSortIndicatorQuietly(m_sortColumn, m_sortOrder);
        return;
    }
    SortByColumn(column, order, true);
}

// Sorts in one of two ways: with PreserveGroupOrder the engine orders whole groups and the grid is
// refilled, otherwise the model sorts its rows. The column and order are recorded first, so they
// hold even when there is no engine yet.
void TDupGrid::SortByColumn(int column, Qt::SortOrder order, bool fromUser, bool presorted)
{
    if (column <= dgcCheck || column >= DupGridColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    SetSortIndicatorQuietly(column, order);
    m_model->SetSortColumn(column);
    // Has to be read before the refill clears the rows; Fill uses it to find the image again.
    SortFocusImage = CurrentImage();
    if (!m_finder || !m_settings)
        return;

    // Groups that already stand in this order need only the indicator. Without PreserveGroupOrder
    // the rows are still sorted below, whatever the caller says about the groups.
    if (presorted && m_settings->PreserveGroupOrder)
        return;
    if (!m_settings->PreserveGroupOrder) {
        m_model->sort(column, order);
        const QModelIndex current = currentIndex();
        if (current.isValid())
            scrollTo(current);
        return;
    }

    {
        // The status bar is set back also when the refill fails.
        struct TBusy
        {
            TDupGrid& Grid;
            explicit TBusy(TDupGrid& grid) : Grid(grid) { emit Grid.PreparingResults(true); }
            ~TBusy() { emit Grid.PreparingResults(false); }
        } busy(*this);
        m_finder->SortGroups(column, order == Qt::DescendingOrder);
        // Sent before the refill, because Fill may announce a group to the multi-preview again and
        // that announcement must come last.
        emit MultiPreviewGroupForgotten();
        DoAutoSelect2(assNone);
    }
    // The notice is only for a sort by the user, once the scan is past comparing, and with at
    // least two groups, since a single group has no order to preserve.
    if (fromUser && !HideSortNotice && m_finder->Phase.load() > spComparing && m_finder->Groups.size() > 1)
        ShowSortNotice();
}

void TDupGrid::ShowSortNotice()
{
    // The answer decides whether the next sort by the user shows the notice again.
    HideSortNotice = ShowPreserveGroupsNotice(this);
}

// Shared by both remove commands; m_finder must be set. Receivers are told first, while the images
// are still listed, then the rows go, and the results change last, so that no row is left
// referring to an image already taken out.
void TDupGrid::RemoveImages(const std::vector<TPyxImage*>& images)
{
    if (images.empty())
        return;
    emit ImagesAboutToBeRemoved();
    const std::vector<const TPyxImage*> rows(images.begin(), images.end());
    m_model->RemoveImages(rows);
    const std::unordered_set<const TPyxImage*> gone(images.begin(), images.end());
    // Otherwise the next fill would look for an image that is no longer in the results.
    if (gone.count(SortFocusImage) != 0)
        SortFocusImage = nullptr;
    RemoveImagesFromResults(*m_finder, gone);
}

void TDupGrid::RemoveFromList()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_finder)
        return;
    if (!ConfirmBox(QStringLiteral("Do you want to remove the selected items from the list (no files will be "
                                   "deleted)?"),
                    this))
        return;
    const int kept = SelectedRow();
    std::vector<TPyxImage*> images;
    images.reserve(rows.size());
    // The images are gathered before anything is removed, because row numbers shift as soon as the
    // first row goes.
    for (int row : rows)
        images.push_back(m_model->ImageAt(row));
    {
        const TBusyGuard busy(*window());
        RemoveImages(images);
    }
    // The selection stays at the same row number, where a following image has moved up, or goes to
    // the last row. With 10 rows, rows 8 and 9 removed and row 9 selected, 8 rows remain and row 7
    // is selected.
    SelectRow(std::min(kept, m_model->rowCount() - 1));
    UpdateActions();
    emit CurrentImageChanged();
    emit CheckStatesChanged();
}

void TDupGrid::RemoveGroupFromList()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || !m_finder)
        return;
    if (!ConfirmBox(QStringLiteral("Do you want to remove the selected item's group from the list (no files "
                                   "will be deleted)?"),
                    this))
        return;
    const int kept = SelectedRow();
    // Several selected rows of one group add it only once, so its images are not listed twice for
    // removal.
    std::unordered_set<const TPyxGroup*> groups;
    for (int row : rows)
        if (const TPyxGroup* group = m_model->GroupAt(row))
            groups.insert(group);
    // The members come from the engine's groups and not from the rows, so the whole group goes
    // even if only one of its rows is selected. They are copied first because the removal changes
    // the results being walked.
    std::vector<TPyxImage*> images;
    for (const auto& group : m_finder->Groups)
        if (groups.count(group.get()) != 0)
            images.insert(images.end(), group->begin(), group->end());
    {
        const TBusyGuard busy(*window());
        RemoveImages(images);
    }
    SelectRow(std::min(kept, m_model->rowCount() - 1));
    UpdateActions();
    emit CurrentImageChanged();
    emit CheckStatesChanged();
}

void TDupGrid::OpenWithAssociatedProgram()
{
    const TPyxImage* image = CurrentImage();
    if (!image)
        return;
    const QString fileName = image->FullName();
    // Tested first so that a vanished file gets its own message and is not reported as a missing
    // program.
    if (!QFileInfo::exists(fileName)) {
        ErrorBox(QStringLiteral("The file \"%1\" does not exist any more.").arg(fileName), this);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)))
        ErrorBox(QStringLiteral("No program could be started to open \"%1\".").arg(fileName), this);
}

void TDupGrid::LocateInFileManager()
{
    const TPyxImage* image = CurrentImage();
    if (!image)
        return;
    const QString fileName = image->FullName();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(fileName).toString()} << QString();
    // The call blocks the UI thread until the file manager answers, for 5 seconds at most. An
    // error reply or a timeout is no ReplyMessage and leads to the folder being opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // Without a file manager that selects items, its folder at least.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(image->Path)))
        ErrorBox(QStringLiteral("The folder \"%1\" could not be shown.").arg(image->Path), this);
}
