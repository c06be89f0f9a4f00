// What the previews need of the results grid: its rows, their images, the focused and
// selected rows, and the commands that change check states or remove rows.
#pragma once

#include <QString>

class TPyxImage;

// Implemented over the results grid by the main window; called on the UI thread only. The
// images it returns belong to the engine and are valid until the next command that removes
// rows or loads a project, so callers never keep them past the call that asked.
class TResultRows
{
public:
    virtual ~TResultRows() = default;

    virtual int RowCount() const = 0;
    // The focused (selected) row; -1 when there is none.
    virtual int FocusedRow() const = 0;
    virtual int SelectedRowCount() const = 0;
    // Null for a row out of range or without an image.
    virtual TPyxImage* RowImage(int row) const = 0;
    // Focuses and selects just this row.
    virtual void SelectRow(int row) = 0;
    // The image's check state was just set by a preview: the grid shows it and the project
    // counts as changed.
    virtual void ImageCheckChanged(TPyxImage* image) = 0;
    // The grid's commands on its selected rows.
    virtual void RemoveSelectedFromList() = 0;
    virtual void DeleteSelectedFromDisk() = 0;
    // The two commands ask the user themselves, so a caller must not ask first as well.
    virtual bool CommandsAsk() const { return false; }

    // First row holding the image whose full name is fullName; -1 when none does.
    int FindRow(const QString& fullName) const;
};
