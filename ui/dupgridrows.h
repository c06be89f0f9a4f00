// The results grid as the previews see it: its rows, their images and its commands.
#pragma once

#include "ui/resultrows.h"

class TDupGrid;

// UI thread only; lives as long as the grid it reads.
class TDupGridRows : public TResultRows
{
public:
    explicit TDupGridRows(TDupGrid* grid) : m_grid(grid) {}

    int RowCount() const override;
    int FocusedRow() const override;
    int SelectedRowCount() const override;
    TPyxImage* RowImage(int row) const override;
    void SelectRow(int row) override;
    void ImageCheckChanged(TPyxImage* image) override;
    void RemoveSelectedFromList() override;
    void DeleteSelectedFromDisk() override;
    // The grid's remove and delete commands put their own question.
    bool CommandsAsk() const override { return true; }

private:
    TDupGrid* m_grid;
};
