// The results grid: the groups of a scan, one row per image, with check boxes, sorting,
// keyboard navigation and the row commands of its popup menu.
#pragma once

#include <QTableView>

#include <vector>

class QAction;
class QMenu;
class TDupGridDelegate;
class TDupGridModel;
class TPyxFinder;
class TPyxGroup;
class TPyxImage;
class TSettings;

// Who asked for a fill: nobody (a refill keeping the check states), the Autocheck buttons, or
// something else such as the end of a scan (the auto-check without the folder-list test).
enum TAutoSelectSender
{
    assNone = 0,
    assButton,
    assOther,
};

// UI thread only. The grid is filled and sorted only while no scan runs: whoever starts a scan
// (or otherwise frees the engine's images or groups) calls Clear first, since the rows point at
// the engine's records.
class TDupGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TDupGrid(QWidget* parent = nullptr);
    ~TDupGrid() override;

    void SetEngine(TPyxFinder* finder, TSettings* settings);
    TDupGridModel* Model() const { return m_model; }

    // Rebuilds the rows from the engine's groups; with true applies the auto-check rule first,
    // as the Autocheck buttons do.
    void DoAutoSelect2(bool applyAutoCheck);
    // The same with the sender told apart; false when the question was answered No or there is
    // nothing to check, and nothing changed.
    bool DoAutoSelect2(TAutoSelectSender sender);
    // Drops every row (and the remembered sort focus) before the engine's lists change.
    void Clear();

    TPyxImage* CurrentImage() const;
    TPyxGroup* CurrentGroup() const;
    // The focused row when it is selected, else the first selected row, else -1.
    int SelectedRow() const;
    // Focuses and selects the row alone and scrolls it into view.
    void SelectRow(int row);

    // After check states changed elsewhere: repaints the check boxes and colours.
    void RefreshCheckStates();
    // Unchecks every image of the focused row's group (the rows around it of that group).
    void UncheckCurrentGroup();

    // Column visibility from the settings' Columns bits (column 0 always shows), then auto-size.
    void ApplyColumnVisibility();
    // With on, sizes every column whose ColumnsAutoSize bit is set to its content; with off the
    // columns keep their widths (used while the rows are written).
    void ApplyColumnAutoSize(bool on);
    // The column layout (order, widths, visibility, sort state) in the settings store, under
    // "Grid". Saving raises TSettingsStoreError when the store refuses the write.
    void SaveLayout() const;
    void RestoreLayout();

    // A sort by column, as a click on its header gives with fromUser true.
    // presorted: the engine's groups are in this order already (sorted off the UI thread) and
    // the caller refills the rows; only the sort column and its indicator are set.
    void SortByColumn(int column, Qt::SortOrder order, bool fromUser, bool presorted = false);
    // Similarities at or below it draw red.
    void SetSimilarityLowBound(int bound);
    int SimilarityLowBound() const;

    // The row commands of the popup menu that this grid carries out itself.
    void RemoveFromList();
    void RemoveGroupFromList();
    // The current image in the program the desktop opens its type with, and shown in the file
    // manager (its folder opened where no file manager selects items).
    void OpenWithAssociatedProgram();
    void LocateInFileManager();

    QMenu* PopupMenu() const { return m_popup; }

    // The image selected when the last column sort started; selected again after a refill.
    TPyxImage* SortFocusImage = nullptr;
    // While set, a fill leaves the columns' auto-size to the caller's own
    // ApplyColumnAutoSize(true), in a later turn of the event loop.
    bool DeferAutoSize = false;
    // The notice after a group-preserving sort is not shown again: its box was ticked, for the
    // rest of the run until the next scan (whose own sort holds it off meanwhile).
    bool HideSortNotice = false;

    // The popup's items, in menu order. The grid connects Open with Associated Program, Remove
    // from List, Remove Group from List and Locate in Explorer itself; the others are for the
    // window to connect. Every item is enabled exactly
    // when a row is selected.
    QAction* OpenMenu = nullptr;
    QAction* OpenWithMenu = nullptr;
    QAction* RenameMenu = nullptr;
    QAction* RemoveFromListMenu = nullptr;
    QAction* RemoveGroupMenu = nullptr;
    QAction* DeleteFromDiskMenu = nullptr;
    QAction* LocateMenu = nullptr;
    QMenu* CheckMenu = nullptr;
    QAction* CheckAllExceptExcludedMenu = nullptr;
    QAction* CheckSelectedMenu = nullptr;
    QAction* CheckAllInFolderMenu = nullptr;
    QAction* CheckAllInFolderAndSubfoldersMenu = nullptr;
    QAction* UncheckSelectedMenu = nullptr;
    QAction* InvertSelectedMenu = nullptr;
    QAction* SelectCheckedMenu = nullptr;
    QAction* PropertiesMenu = nullptr;

signals:
    // All on the UI thread, for direct connections only: a pointer they carry is valid while
    // the handler runs.

    // Check states or the result list changed (a check box, a fill, a removal): the project is
    // modified and the checked-files line needs an update.
    void CheckStatesChanged();
    // The user changed the row's check box (the multi-preview's box of that image follows);
    // CheckStatesChanged comes right after.
    void ImageCheckChanged(int row);
    // The focused row moved, or the rows were rebuilt: the previews follow.
    void CurrentImageChanged();
    // A double click or Enter on a row: the full-size preview of the current image.
    void ImageDoubleClicked();
    // Images are about to leave the list and be freed: previews showing them must let go.
    void ImagesAboutToBeRemoved();
    // A group-preserving sort runs (true) or has ended (false), for the status bar.
    void PreparingResults(bool busy);
    // The groups were re-sorted: the multi-preview rebuilds at the next selection.
    void MultiPreviewGroupForgotten();
    // After a refill re-selected the sort focus: show its group in the multi-preview.
    void ShowGroupInMultiPreview(TPyxGroup* group);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateActions();
    void UpdateActions();
    void Fill(bool applyRule);
    void RemoveSingleFileGroups();
    void OnSortIndicatorChanged(int column, Qt::SortOrder order);
    void SetSortIndicatorQuietly(int column, Qt::SortOrder order);
    void ShowSortNotice();
    void ToggleRow(int row);
    void GoToPreviousGroup();
    void GoToNextGroup();
    // Takes the images out of the rows, their groups and the engine's list (which frees them);
    // groups left empty go too.
    void RemoveImages(const std::vector<TPyxImage*>& images);
    std::vector<int> SelectedRows() const;

    TDupGridModel* m_model = nullptr;
    TDupGridDelegate* m_delegate = nullptr;
    TPyxFinder* m_finder = nullptr;
    TSettings* m_settings = nullptr;
    QMenu* m_popup = nullptr;
    bool m_autoSize = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_settingIndicator = false;
};
