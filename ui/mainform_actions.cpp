// The main window's file commands and small pieces: the file-action box on the bottom panel,
// renaming a result, the about box and the collapsible right panel with its first width.
#include "ui/mainform.h"

#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "ui/aboutform.h"
#include "ui/controls/whispersplitter.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/fileactionbox.h"
#include "ui/renamefileform.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace {

// The grip drawn on the splitter: a small raised dot, 4 x 4 pixels.
QPixmap GripPixmap()
{
    QPixmap grip(4, 4);
    grip.fill(Qt::transparent);
    QPainter painter(&grip);
    painter.fillRect(1, 1, 2, 2, QColor(255, 255, 255));
    painter.fillRect(2, 2, 1, 1, QColor(96, 96, 96));
    return grip;
}

} // namespace

void TMainForm::createFileActions()
{
    Splitter->SetMinSize(1);
    Splitter->SetControl(RightPanel);
    Splitter->SetGripBitmap(GripPixmap());
    Splitter->SetGripCount(20);
    Splitter->RestoreOnHover = false;
    // The user's own width for the panel is never overridden.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { m_captionFitPending = false; });

    FileActionBox = new TFileActionBox;
    if (QWidget* page = BottomPageControl->findChild<QWidget*>(QStringLiteral("AutoCheckTabSheet"))) {
        auto* layout = qobject_cast<QHBoxLayout*>(page->layout());
        if (layout == nullptr)
            layout = new QHBoxLayout(page);
        // The box takes the right half, where the page keeps a stretch for it; the auto-check
        // group has the left.
        for (int i = layout->count() - 1; i >= 0; --i)
            if (layout->itemAt(i)->spacerItem() != nullptr) {
                delete layout->takeAt(i);
                break;
            }
        layout->addWidget(FileActionBox, 1);
    }
    connect(FileActionBox, &TFileActionBox::ImagesAboutToBeRemoved, this, [this] { DupGrid->Clear(); });
    connect(FileActionBox, &TFileActionBox::ResultsChanged, this, [this] { DoAutoSelect2(0); });
    // The commands that work on results follow the grid's rows, however they come or go (a
    // fill, a file action, a removal from the list); while the window is busy they stay off.
    const auto followRows = [this] { EnableResultCommands(ActionStartScan->isEnabled()); };
    connect(DupGrid->Model(), &QAbstractItemModel::modelReset, this, followRows);
    connect(DupGrid->Model(), &QAbstractItemModel::rowsRemoved, this, followRows);
    connect(FileActionBox, &TFileActionBox::ActionEnded, this,
            [this](const QString& summary) { StatusText->setText(summary); });

    connect(MenuHelpAbout, &QAction::triggered, this, &TMainForm::MenuHelpAboutClick);
    connect(DupGrid->RenameMenu, &QAction::triggered, this, &TMainForm::RenameImageMenuClick);
}

// The folder list's caption column stretches over what its two flag columns leave: the panel
// gets their widths, the caption's own and whatever frames and margins lie around the list's
// viewport. The results grid keeps its room: never wider than the window less 660 pixels.
void TMainForm::FitRightPanelToFolderCaption()
{
    if (!m_captionFitPending)
        return;
    if (Splitter->Collapsed()) {
        m_captionFitPending = false;
        return;
    }
    // Frames and margins are only known while the list is laid out on the screen.
    if (!FoldersGrid->isVisible())
        return;
    const int caption = FoldersGrid->columnWidth(0) + FoldersGrid->columnWidth(1) +
                        FoldersGrid->horizontalHeader()->sectionSizeHint(2);
    const int needed = RightPanel->width() - FoldersGrid->viewport()->width() + caption;
    const int allowed = std::max(RightPanel->minimumWidth(), width() - 660);
    const int target = std::min(needed, allowed);
    if (target > RightPanel->width()) {
        const QList<int> sizes = VertSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        VertSplitter->setSizes({total - target, target});
    }
    if (RightPanel->width() >= needed)
        m_captionFitPending = false;
}

void TMainForm::MenuHelpAboutClick()
{
    TAboutForm form(this);
    form.exec();
}

void TMainForm::RenameImageMenuClick()
{
    if (DupGrid->selectionModel() == nullptr)
        return;
    const QModelIndexList rows = DupGrid->selectionModel()->selectedRows();
    if (rows.size() != 1)
        return;
    TPyxImage* image = DupGrid->Model()->ImageAt(rows[0].row());
    if (image == nullptr)
        return;
    if (Busy())
        return;
    const QString cacheName = m_project ? m_project->CacheName : QString();
    const QString oldName = image->FullName();
    if (!TRenameFileForm::RenameImage(*image, this))
        return;
    RenameCacheKeysInBackground(cacheName, oldName, image->FullName());
    // Every cell's text is made when it is drawn: the new name shows at the next paint.
    DupGrid->viewport()->update();
    UpdateTitle(true);
}
