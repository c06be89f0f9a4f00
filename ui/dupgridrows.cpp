// The results grid as the previews see it.
#include "ui/dupgridrows.h"

#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"

#include <QAction>
#include <QItemSelectionModel>

int TDupGridRows::RowCount() const
{
    return m_grid->Model()->rowCount();
}

int TDupGridRows::FocusedRow() const
{
    return m_grid->SelectedRow();
}

int TDupGridRows::SelectedRowCount() const
{
    return static_cast<int>(m_grid->selectionModel()->selectedRows().size());
}

TPyxImage* TDupGridRows::RowImage(int row) const
{
    return row >= 0 && row < RowCount() ? m_grid->Model()->ImageAt(row) : nullptr;
}

void TDupGridRows::SelectRow(int row)
{
    if (row >= 0 && row < RowCount())
        m_grid->SelectRow(row);
}

void TDupGridRows::ImageCheckChanged(TPyxImage*)
{
    m_grid->RefreshCheckStates();
    // As a check box changed in the grid: the project is modified, the checked-files line
    // and the thumbnails follow.
    emit m_grid->CheckStatesChanged();
}

void TDupGridRows::RemoveSelectedFromList()
{
    m_grid->RemoveFromList();
}

void TDupGridRows::DeleteSelectedFromDisk()
{
    if (m_grid->DeleteFromDiskMenu)
        m_grid->DeleteFromDiskMenu->trigger();
}
