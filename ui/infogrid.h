// The "Image Information" grid: the EXIF fields of the image shown, sorted by name, with a
// Copy command for the selected rows.
#pragma once

#include <QTableView>

class QAction;
class QMenu;
class TExifGridModel;
struct TExifHeader;

// UI thread only.
class TInfoGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TInfoGrid(QWidget* parent = nullptr);

    // Refills the grid from the fields (null: a file without EXIF data empties it).
    void FillExifGrid(const TExifHeader* exif);
    TExifGridModel* Model() const { return m_model; }
    QMenu* Popup() const { return m_popup; }
    QAction* CopyAction() const { return m_copy; }

    // Before the popup opens: Copy is enabled exactly when the grid has rows.
    void InfoGridContextPopup();
    // The selected rows as text on the clipboard.
    void InfoGridCopyClick();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TExifGridModel* m_model;
    QMenu* m_popup;
    QAction* m_copy;
};
