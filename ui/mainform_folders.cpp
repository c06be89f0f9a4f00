// The main window's folder list, beyond its creation: the folder picker it uses, the flag
// columns' boxes, the header's behaviour and the folders dropped on the window.
#include "ui/mainform.h"

#include "ui/browseforfoldersform.h"
#include "ui/controls/centredcheckdelegate.h"
#include "ui/dialogcommands.h"
#include "ui/folderlistmodel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>

void TMainForm::createFolderCommands()
{
    PickFolders = [this](const QString& start) { return TBrowseForFoldersForm::PickFolders(this, start); };

    // A header click on a flag column sets the flag for every row; it never selects the column.
    QHeaderView* header = FoldersGrid->horizontalHeader();
    header->setFixedHeight(20);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    disconnect(header, &QHeaderView::sectionPressed, FoldersGrid, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, FoldersGrid, nullptr);
    FoldersGrid->setShowGrid(true);
    auto* flagBoxes = new TCentredCheckDelegate(FoldersGrid);
    FoldersGrid->setItemDelegateForColumn(0, flagBoxes);
    FoldersGrid->setItemDelegateForColumn(1, flagBoxes);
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
