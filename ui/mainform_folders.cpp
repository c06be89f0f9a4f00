// The main window's folder list commands (the flags by popup and by header, the folder picker)
// and the size limits of the panels around the results grid.
#include "ui/mainform.h"

#include "core/pyxfinder.h"
#include "ui/browseforfoldersform.h"
#include "ui/controls/centredcheckdelegate.h"
#include "ui/folderlistmodel.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QTableView>

#include <algorithm>

namespace {

constexpr int MinRightPanelWidth = 280;
constexpr int RightPanelSpare = 660;
constexpr int MinBottomPanelHeight = 160;
constexpr int BottomPanelSpare = 300;

// Keeps the splitters' limits in step with the window's size: the right panel narrower than
// the window less 660 pixels, the bottom panel between 160 pixels and the window less 300.
class TPanelLimits : public QObject
{
public:
    explicit TPanelLimits(TMainForm& form) : QObject(&form), m_form(form) { form.installEventFilter(this); }

    void Apply()
    {
        if (m_form.RightPanel)
            m_form.RightPanel->setMaximumWidth(
                std::max(MinRightPanelWidth, m_form.width() - RightPanelSpare - 1));
        if (m_form.BottomPanel) {
            m_form.BottomPanel->setMinimumHeight(MinBottomPanelHeight);
            m_form.BottomPanel->setMaximumHeight(
                std::max(MinBottomPanelHeight, m_form.height() - BottomPanelSpare - 1));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_form && event->type() == QEvent::Resize)
            Apply();
        return false;
    }

private:
    TMainForm& m_form;
};

} // namespace

void TMainForm::createFolderCommands()
{
    PickFolders = [this](const QString& start) { return TBrowseForFoldersForm::PickFolders(this, start); };

    FoldersGridPopupMenu = new QMenu(FoldersGrid);
    FoldersGridPopupMenu->setObjectName(QStringLiteral("FoldersGridPopupMenu"));
    auto add = [this](const char* name, const QString& caption) {
        QAction* action = FoldersGridPopupMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    Includeinautocheck1 = add("Includeinautocheck1", QStringLiteral("Include in Auto-check"));
    Excludefromautocheck1 = add("Excludefromautocheck1", QStringLiteral("Exclude from Auto-check"));
    FoldersGridPopupMenu->addSeparator();
    Enableselfscan1 = add("Enableselfscan1", QStringLiteral("Enable Self-scan"));
    Disableselfscan1 = add("Disableselfscan1", QStringLiteral("Disable Self-scan"));
    FoldersGridPopupMenu->addSeparator();
    RemoveFromList1 = add("RemoveFromList1", QStringLiteral("Remove from List"));
    connect(Includeinautocheck1, &QAction::triggered, this, [this] { Includeinautocheck1Click(); });
    connect(Excludefromautocheck1, &QAction::triggered, this, [this] { Excludefromautocheck1Click(); });
    connect(Enableselfscan1, &QAction::triggered, this, [this] { Enableselfscan1Click(); });
    connect(Disableselfscan1, &QAction::triggered, this, [this] { Disableselfscan1Click(); });
    connect(RemoveFromList1, &QAction::triggered, this, [this] { RemoveFolderButtonClick(); });
    connect(FoldersGridPopupMenu, &QMenu::aboutToShow, this, [this] { FoldersGridPopupMenuPopup(); });
    FoldersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FoldersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        FoldersGridPopupMenu->popup(FoldersGrid->viewport()->mapToGlobal(at));
    });

    // A header click on a flag column sets the flag for every row; it never selects the column.
    QHeaderView* header = FoldersGrid->horizontalHeader();
    header->setFixedHeight(20);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    disconnect(header, &QHeaderView::sectionPressed, FoldersGrid, nullptr);
    disconnect(header, &QHeaderView::sectionEntered, FoldersGrid, nullptr);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { FoldersGridHeaderClick(column); });
    FoldersGrid->setShowGrid(true);
    auto* flagBoxes = new TCentredCheckDelegate(FoldersGrid);
    FoldersGrid->setItemDelegateForColumn(0, flagBoxes);
    FoldersGrid->setItemDelegateForColumn(1, flagBoxes);

    auto* limits = new TPanelLimits(*this);
    limits->Apply();
}

void TMainForm::FoldersGridPopupMenuPopup()
{
    const bool any = FoldersGrid->selectionModel() && FoldersGrid->selectionModel()->hasSelection();
    for (QAction* action : FoldersGridPopupMenu->actions())
        action->setEnabled(any);
}

void TMainForm::SetFolderFlag(int bit, bool set)
{
    if (bit < 0 || bit > 1 || !FoldersGrid->selectionModel())
        return;
    const std::uint32_t flag = bit == 0 ? FolderFlagExcludeFromAutoCheck : FolderFlagDisableSelfScan;
    for (const QModelIndex& index : FoldersGrid->selectionModel()->selectedRows())
        FoldersModel->SetFlag(index.row(), flag, set);
}

void TMainForm::FoldersGridHeaderClick(int column)
{
    if (column < 0 || column > 1)
        return;
    FoldersGrid->clearSelection();
    const int count = FoldersModel->rowCount();
    if (count == 0)
        return;
    const std::uint32_t flag = column == 0 ? FolderFlagExcludeFromAutoCheck : FolderFlagDisableSelfScan;
    auto isSet = [&](int row) {
        return FoldersModel->data(FoldersModel->index(row, column), Qt::CheckStateRole).toInt() ==
               Qt::Checked;
    };
    // The first row does not count: when the rest agree the column flips, otherwise it fills.
    const bool last = isSet(count - 1);
    bool uniform = true;
    for (int row = 1; row < count && uniform; ++row)
        uniform = isSet(row) == last;
    const bool value = uniform ? !last : true;
    for (int row = 0; row < count; ++row)
        FoldersModel->SetFlag(row, flag, value);
}

bool TMainForm::VertSplitterCanResize(int newSize) const
{
    const int current = RightPanel->width();
    if (newSize == current)
        return false;
    if (newSize < current)
        return current >= MinRightPanelWidth && newSize >= MinRightPanelWidth;
    return newSize < width() - RightPanelSpare;
}

bool TMainForm::HorzSplitterCanResize(int newSize) const
{
    const int current = BottomPanel->height();
    if (newSize == current)
        return false;
    if (newSize < current)
        return newSize >= MinBottomPanelHeight;
    return newSize < height() - BottomPanelSpare;
}
