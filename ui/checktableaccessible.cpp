// The accessible table of a grid with check boxes.
//
// Children are numbered as the item views number them in their focus and selection events:
// row by row with the header row first, each row led by its row-header cell, so cell (r, c) is
// child (r + 1) * (columns + 1) + c + 1 and child 0 is the corner.
#include "ui/checktableaccessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Names the dynamic property that marks a view as wanting this table. UseCheckTableAccessibility
// sets it and CheckTableFactory reads it, so both must go through this one constant.
const char* const UseProperty = "nimbrelCheckTableAccessible";

QAccessible::State ViewState(const QWidget& widget)
{
    QAccessible::State state;
    state.invisible = !widget.isVisible();
    state.focusable = widget.focusPolicy() != Qt::NoFocus;
    state.focused = widget.hasFocus();
    state.disabled = !widget.isEnabled();
    return state;
}

// Only the top left corner is mapped; the size is carried over unchanged. local must be in
// widget's own coordinates, so cells pass the viewport and header sections pass their header.
QRect GlobalRect(const QWidget& widget, const QRect& local)
{
    return QRect(widget.mapToGlobal(local.topLeft()), local.size());
}

// A header cell, or the corner (no orientation) where the two headers meet.
class THeaderCell : public QAccessibleInterface
{
public:
    // Make passes section -1 with corner set, as column 0 of the header row gives 0 - 1. The
    // corner flag therefore has to be tested before the section is used.
    THeaderCell(QTableView* view, int section, Qt::Orientation orientation, bool corner)
        : m_view(view), m_section(section), m_orientation(orientation), m_corner(corner)
    {}

    bool IsCorner() const { return m_corner; }
    int Section() const { return m_section; }
    Qt::Orientation Orientation() const { return m_orientation; }

    // Counts are read from the model on each call, so a header cell that a client still holds
    // turns invalid once its row or column is gone. With 5 rows, section 4 is valid; after one is
    // removed it is not.
    bool isValid() const override
    {
        if (!m_view || !m_view->model())
            return false;
        if (m_corner)
            return true;
        const int count =
            m_orientation == Qt::Horizontal ? m_view->model()->columnCount() : m_view->model()->rowCount();
        return m_section >= 0 && m_section < count;
    }
    // A header cell has no QObject behind it, so Qt knows it only by the id that
    // TCheckTable::child registers for it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (m_corner || !isValid())
            return {};
        // Only the name and the description have a model role; -1 stands for other kinds of text,
        // which come back empty.
        const int role = t == QAccessible::Name          ? Qt::AccessibleTextRole
                         : t == QAccessible::Description ? Qt::AccessibleDescriptionRole
                                                         : -1;
        if (role < 0)
            return {};
        QString value = m_view->model()->headerData(m_section, m_orientation, role).toString();
        // The display text stands in for a missing accessible name only. A missing description
        // stays empty, so that the caption isn't read out twice.
        if (value.isEmpty() && t == QAccessible::Name)
            value = m_view->model()->headerData(m_section, m_orientation, Qt::DisplayRole).toString();
        return value;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QHeaderView* header = Header();
        if (!header || m_corner)
            return {};
        // The viewport position already takes scrolling into account. In an unscrolled vertical
        // header with rows 20 pixels high, section 2 gives position 40 and so the local rectangle
        // (0, 40, width, 20).
        const int position = header->sectionViewportPosition(m_section);
        const int size = header->sectionSize(m_section);
        const QRect local = m_orientation == Qt::Horizontal ? QRect(position, 0, size, header->height())
                                                            : QRect(0, position, header->width(), size);
        return GlobalRect(*header, local);
    }
    QAccessible::Role role() const override
    {
        if (m_corner)
            return QAccessible::Pane;
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QHeaderView* header = Header();
        // A hidden section counts as invisible even while its header is shown. The corner has no
        // section to ask about, so it follows the header alone, which is the horizontal one
        // because Make gives the corner that orientation.
        state.invisible =
            !header || !header->isVisible() || (!m_corner && header->isSectionHidden(m_section));
        state.disabled = header && !header->isEnabled();
        return state;
    }

private:
    QHeaderView* Header() const
    {
        if (!m_view)
            return nullptr;
        return m_orientation == Qt::Horizontal ? m_view->horizontalHeader() : m_view->verticalHeader();
    }

    // Clears itself when the view is destroyed, which is why the methods test it before use: a
    // client may ask after the view has gone.
    QPointer<QTableView> m_view;
    int m_section;
    Qt::Orientation m_orientation;
    bool m_corner;
};

// One data cell, offered to clients as an interface, a table cell and an action at once. It holds
// no copy of the cell's data: text, flags and check state are read through the index on each call,
// so a data change needs no update here.
class TCell : public QAccessibleInterface,
              public QAccessibleTableCellInterface,
              public QAccessibleActionInterface
{
public:
    TCell(QTableView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    const QPersistentModelIndex& Index() const { return m_index; }

    // The persistent index turns invalid when its row or column is removed, so this also answers
    // whether the item still exists.
    bool isValid() const override { return m_view && m_view->model() && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString value = m_index.data(Qt::AccessibleTextRole).toString();
            return value.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : value;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        // Without a role, setData writes Qt::EditRole, as an editor would. Requests for other
        // kinds of text, or for cells that aren't editable, are dropped silently.
        if (isValid() && t == QAccessible::Value && (m_index.flags() & Qt::ItemIsEditable))
            m_view->model()->setData(m_index, text);
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(m_index);
        // A null rectangle is returned as it is. Mapped to the screen, it would become an empty
        // rectangle at the viewport's corner, which looks like a real position.
        return local.isNull() ? QRect() : GlobalRect(*m_view->viewport(), local);
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QRect shown = GlobalRect(*m_view->viewport(), m_view->viewport()->rect());
        // A cell scrolled out of the viewport is reported invisible. So is one without a
        // rectangle, since a null QRect intersects nothing.
        state.invisible = !shown.intersects(rect());
        const QItemSelectionModel* selection = m_view->selectionModel();
        state.selected = selection && selection->isSelected(m_index);
        // Follows the view's current index and doesn't ask whether the view has the keyboard
        // focus; TCheckTable::focusChild does ask.
        state.focused = selection && selection->currentIndex() == m_index;
        const Qt::ItemFlags flags = m_index.flags();
        if (flags & Qt::ItemIsUserCheckable) {
            state.checkable = true;
            state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        }
        if (flags & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            // Both flags describe the view's selection mode, not this cell; in single selection
            // neither is set.
            state.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        state.disabled = !(flags & Qt::ItemIsEnabled);
        return state;
    }
    // The casts must name the base class. The result travels as void*, and with several bases each
    // one sits at its own address inside the object, so returning plain this would give the caller
    // a pointer to the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // The table cell.
    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    // Header cells have row 0 or column 0 in the child numbering, hence the + 1 on the data column
    // here and on the data row in rowHeaderCells.
    QList<QAccessibleInterface*> columnHeaderCells() const override
    {
        return HeaderCell(0, m_index.column() + 1);
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return HeaderCell(m_index.row() + 1, 0); }
    int columnIndex() const override { return isValid() ? m_index.column() : -1; }
    int rowIndex() const override { return isValid() ? m_index.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return QAccessible::queryAccessibleInterface(m_view); }

    // The action: a check box toggles through the model, as a click on it does; any other cell
    // toggles its row's selection.
    QStringList actionNames() const override { return {toggleAction()}; }
    // Other action names and cells whose item is gone are ignored. A checkable cell never reaches
    // the selection code below, even when it is disabled.
    void doAction(const QString& actionName) override
    {
        if (actionName != toggleAction() || !isValid())
            return;
        const Qt::ItemFlags flags = m_index.flags();
        if (flags & Qt::ItemIsUserCheckable) {
            if (!(flags & Qt::ItemIsEnabled))
                return;
            // Anything but Unchecked counts as set, so a partly checked box is cleared. The model
            // has the last word, as the result of setData isn't looked at.
            const bool checked = m_index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
            m_view->model()->setData(m_index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
        QItemSelectionModel* selection = m_view->selectionModel();
        if (!selection || m_view->selectionMode() == QAbstractItemView::NoSelection)
            return;
        // NoUpdate is zero, so combining it with Select or Deselect adds nothing and just this
        // cell changes. Rows widens the change to the whole row, which keeps a row-selecting view
        // from ending up with part of a row selected.
        const auto rows = m_view->selectionBehavior() == QAbstractItemView::SelectRows
                              ? QItemSelectionModel::Rows
                              : QItemSelectionModel::NoUpdate;
        if (isSelected()) {
            selection->select(m_index, QItemSelectionModel::Deselect | rows);
        } else {
            // The selection model doesn't enforce the view's single selection mode; without this
            // the old selection would stay beside the new one. clearSelection leaves the current
            // index alone.
            if (m_view->selectionMode() == QAbstractItemView::SingleSelection)
                selection->clearSelection();
            selection->select(m_index, QItemSelectionModel::Select | rows);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Asks the table for the child instead of making a header cell, so clients get the same
    // registered interface each time. With 3 columns the stride is 4: cell (2, 1) finds its column
    // header at 0 * 4 + 2 = 2 and its row header at 3 * 4 + 0 = 12.
    QList<QAccessibleInterface*> HeaderCell(int row, int column) const
    {
        QAccessibleInterface* tableIface = table();
        // An invalid index has row and column -1, which the callers turn into 0; this check keeps
        // that from naming the corner.
        if (!tableIface || !isValid())
            return {};
        const int stride = m_view->model()->columnCount() + 1;
        if (QAccessibleInterface* cell = tableIface->child(row * stride + column))
            return {cell};
        return {};
    }

    QPointer<QTableView> m_view;
    // Persistent, so the cell stays with its item when rows are inserted or removed above it.
    // Matches relies on this to notice that a cell has moved away from its child number.
    QPersistentModelIndex m_index;
};

// Makes header and data cells on demand, registers them with Qt and remembers their ids by child
// number. Make and Matches read the numbering backwards, child checks each remembered cell before
// handing it out, and DropChildren clears them all when the numbering may have changed.
class TCheckTable : public QAccessibleObject, public QAccessibleTableInterface
{
public:
    explicit TCheckTable(QTableView* view) : QAccessibleObject(view) {}
    // The children live in Qt's own cache and would stay there after the table if they weren't
    // deleted here.
    ~TCheckTable() override { DropChildren(); }

    QTableView* View() const { return qobject_cast<QTableView*>(object()); }

    QWindow* window() const override { return View() ? View()->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return View() ? QAccessible::queryAccessibleInterface(View()->parentWidget()) : nullptr;
    }
    int childCount() const override
    {
        const QAbstractItemModel* model = Model();
        // The header row and the row-header column count too: 10 rows of 3 columns give 11 * 4 =
        // 44 children, numbered 0 to 43. A model with columns but no rows still has its corner and
        // column headers.
        return model ? (model->rowCount() + 1) * (model->columnCount() + 1) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QAbstractItemModel* model = Model();
        if (!model || index < 0 || index >= childCount())
            return nullptr;
        if (auto found = m_children.constFind(index); found != m_children.constEnd()) {
            // The lookup goes by id, so an interface that Qt has already deleted comes back as
            // null and is made anew, where a stored pointer would dangle.
            QAccessibleInterface* cached = QAccessible::accessibleInterface(found.value());
            if (cached && Matches(cached, index))
                return cached;
            // Rows came or went since it was made: make it again.
            QAccessible::deleteAccessibleInterface(found.value());
            m_children.remove(index);
        }
        QAccessibleInterface* made = Make(index);
        if (!made)
            return nullptr;
        // Registering hands the interface to Qt, which owns it from here on; it must be freed
        // through deleteAccessibleInterface and never with delete.
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Knows only the children made so far and searches them one by one. A child whose item has
    // moved gives -1, not its old number, until it is asked for again under the new one.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !Model())
            return -1;
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return Matches(child, it.key()) ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QTableView* view = View();
        if (!view)
            return nullptr;
        // The point arrives in screen coordinates, while indexAt expects those of the viewport,
        // not of the view with its headers. The answer can only be a data cell; header cells are
        // reached by number.
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QTableView* view = View();
        if (!view || !view->hasFocus())
            return nullptr;
        const QModelIndex current = view->currentIndex();
        return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const QTableView* view = View();
        if (!view)
            return {};
        if (t == QAccessible::Name)
            return view->accessibleName();
        if (t == QAccessible::Description)
            return view->accessibleDescription();
        return {};
    }
    QRect rect() const override
    {
        const QTableView* view = View();
        return view && view->isVisible() ? GlobalRect(*view, view->rect()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override { return View() ? ViewState(*View()) : QAccessible::State(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QAbstractItemModel* model = Model();
        // The column has to be checked here, as child only sees the combined number. With 3
        // columns, cell (0, 3) would become 1 * 4 + 3 + 1 = 8, which is the row header of row 1.
        if (!model || row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount())
            return nullptr;
        return child((row + 1) * (model->columnCount() + 1) + column + 1);
    }
    int selectedCellCount() const override { return int(SelectedIndexes().size()); }
    // Makes and registers an interface for each selected cell not yet asked for, so a large
    // selection costs much more here than in selectedCellCount.
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : SelectedIndexes())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column()))
                cells.append(cell);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return Model() ? Model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return Model() ? Model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return Model() ? Model()->columnCount() : 0; }
    int rowCount() const override { return Model() ? Model()->rowCount() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (const QItemSelectionModel* selection = Selection())
            for (const QModelIndex& index : selection->selectedColumns())
                columns.append(index.column());
        return columns;
    }
    // The selection model lists a row here only if all its columns are selected; single selected
    // cells show up in selectedCells instead.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = Selection())
            for (const QModelIndex& index : selection->selectedRows())
                rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return Selection() && Selection()->isColumnSelected(column, QModelIndex());
    }
    bool isRowSelected(int row) const override
    {
        return Selection() && Selection()->isRowSelected(row, QModelIndex());
    }
    // In the four calls below, -1 marks the direction that isn't meant; Select takes a row when
    // row is 0 or more, and otherwise a column.
    bool selectRow(int row) override { return Select(row, -1, true); }
    bool selectColumn(int column) override { return Select(-1, column, true); }
    bool unselectRow(int row) override { return Select(row, -1, false); }
    bool unselectColumn(int column) override { return Select(-1, column, false); }
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // Cells follow their items; only rows or columns that come or go renumber them.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            DropChildren();
    }

private:
    QAbstractItemModel* Model() const { return View() ? View()->model() : nullptr; }
    QItemSelectionModel* Selection() const { return View() ? View()->selectionModel() : nullptr; }
    QModelIndexList SelectedIndexes() const
    {
        return Selection() ? Selection()->selectedIndexes() : QModelIndexList();
    }

    // The inverse of the numbering in cellAt. With 3 columns, child 6 gives row 6 / 4 = 1 and
    // column 6 % 4 = 2, so data cell (0, 1). The caller must have checked that there is a model
    // and that index is in range.
    QAccessibleInterface* Make(int index) const
    {
        const int stride = Model()->columnCount() + 1;
        const int row = index / stride;
        const int column = index % stride;
        if (row == 0)
            return new THeaderCell(View(), column - 1, Qt::Horizontal, column == 0);
        if (column == 0)
            return new THeaderCell(View(), row - 1, Qt::Vertical, false);
        return new TCell(View(), Model()->index(row - 1, column - 1));
    }

    // Tells whether a remembered child is still the one its number stands for. iface must have
    // been made by Make, since the casts below aren't checked. If a row is inserted at the top,
    // the cell remembered as child 6 of a 3-column table now has row 1 where 0 is expected, and
    // fails.
    bool Matches(const QAccessibleInterface* iface, int index) const
    {
        const int stride = Model()->columnCount() + 1;
        const int row = index / stride;
        const int column = index % stride;
        // The role tells the two classes apart: TCell reports Cell, and THeaderCell never does.
        if (iface->role() == QAccessible::Cell) {
            const auto* cell = static_cast<const TCell*>(iface);
            return cell->Index().isValid() && cell->Index().row() == row - 1 &&
                   cell->Index().column() == column - 1;
        }
        const auto* header = static_cast<const THeaderCell*>(iface);
        // Orientation matters as well as section, because a new column count shifts the numbers.
        // Child 4 is the header of row 0 with 3 columns, but with 4 columns it is the header of
        // column 3.
        if (row == 0)
            return column == 0 ? header->IsCorner()
                               : !header->IsCorner() && header->Orientation() == Qt::Horizontal &&
                                     header->Section() == column - 1;
        return column == 0 && !header->IsCorner() && header->Orientation() == Qt::Vertical &&
               header->Section() == row - 1;
    }

    bool Select(int row, int column, bool on)
    {
        QTableView* view = View();
        QItemSelectionModel* selection = Selection();
        if (!view || !selection || view->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // The direction that isn't meant becomes 0, so any row is represented by its first cell
        // and any column by its top one. A row or column past the end gives an invalid index, and
        // so does a column in a table without rows.
        const QModelIndex index = Model()->index(std::max(row, 0), std::max(column, 0));
        if (!index.isValid())
            return false;
        // A view that selects whole columns refuses row requests, and the next test does the
        // reverse. The selection model itself would accept a selection the user couldn't make in
        // that view.
        if (row >= 0 && view->selectionBehavior() == QAbstractItemView::SelectColumns)
            return false;
        if (column >= 0 && view->selectionBehavior() == QAbstractItemView::SelectRows)
            return false;
        const auto whole = row >= 0 ? QItemSelectionModel::Rows : QItemSelectionModel::Columns;
        if (on && view->selectionMode() == QAbstractItemView::SingleSelection)
            selection->clearSelection();
        selection->select(index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | whole);
        // True means the request was passed on, even if the row or column was already in the
        // wanted state.
        return true;
    }

    void DropChildren() const
    {
        // m_children is mutable and so not const even in this method; as_const keeps the loop from
        // detaching the hash.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // Child number to registered id. Mutable because Qt declares child as const, while it has to
    // record what it makes. A key is the number at the time of making and may be out of date until
    // Matches has looked at it.
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface* CheckTableFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QTableView*>(object);
    // Returning null lets Qt go on to other factories, so table views that didn't opt in keep
    // their usual interface. An unset property reads as false.
    if (!view || !view->property(UseProperty).toBool())
        return nullptr;
    return new TCheckTable(view);
}

} // namespace

void UseCheckTableAccessibility(QTableView* view)
{
    // Installing a factory twice keeps one entry.
    QAccessible::installFactory(CheckTableFactory);
    view->setProperty(UseProperty, true);
}
