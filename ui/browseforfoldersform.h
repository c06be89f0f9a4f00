// The folder picker: one or many folders checked or selected in a folder tree, or typed in.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TFolderTreeModel;
class TSizeGrip;

// UI thread only; created for one use, shown modally, freed by its caller. The tree lists
// folders lazily off the UI thread. Its place and size are kept under "BrowseForm".
class TBrowseForFoldersForm : public QDialog
{
    Q_OBJECT

public:
    explicit TBrowseForFoldersForm(QWidget* parent = nullptr, bool standardRoots = true);
    ~TBrowseForFoldersForm() override;

    // Shows the dialog over owner, starting at start; the chosen folders (each ending with
    // "/"), empty on Cancel.
    static QStringList PickFolders(QWidget* owner, const QString& start);

    // Opens the tree down to the folder, selects it and gives the tree the focus. Folders still
    // being listed are opened as they arrive.
    void SetStartFolder(const QString& path);
    // The selected folder, ending with "/"; empty when none.
    QString SelectedPath() const;

    void GotoButtonClick();
    void OKButtonClick();
    void VETChange();
    void VETChecked();
    void BottomPanelResize();

    // The chosen folders after OK: sorted without regard to case, no duplicates, none inside
    // another.
    QStringList Folders;

    QWidget* TopPanel = nullptr;
    QTreeView* VET = nullptr;
    TFolderTreeModel* Model = nullptr;
    QWidget* EditPanel = nullptr;
    QLineEdit* FolderEdit = nullptr;
    QPushButton* GotoButton = nullptr;
    QWidget* BottomPanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TSizeGrip* SizeGrip = nullptr;

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One more step towards the folder being browsed to; false once there is nothing to wait for.
    bool BrowseStep();
    // The existing folder the box names, ending with "/"; empty when it names none.
    QString TypedFolder() const;
    // Browses to the folder the box names; false, after saying so, when there is none.
    bool GotoTypedFolder();

    QString m_browseTarget;
    QLabel* m_folderLabel = nullptr;
    bool m_typingPath = false;
};
