// The main window's folder list, beyond its creation: the folder picker it uses, the flag
// columns' boxes and the header's behaviour.
#include "ui/mainform.h"

#include "ui/browseforfoldersform.h"
#include "ui/controls/centredcheckdelegate.h"

#include <QHeaderView>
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
