// The "Image Information" grid and its Copy command.
#include "ui/infogrid.h"

#include "ui/exifgridmodel.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>

// Shows EXIF fields in a read-only table whose rows are refilled as a whole, and copies the
// selected rows to the clipboard as text. A fill replaces the model's rows, sorts them by the
// first column and refreshes the Copy action. The model, menu and action are children of the grid,
// which deletes them with itself.
TInfoGrid::TInfoGrid(QWidget* parent)
    : QTableView(parent), m_model(new TExifGridModel(this)), m_popup(new QMenu(this)),
      m_copy(new QAction(QStringLiteral("Copy"), this))
{
    setObjectName(QStringLiteral("InfoGrid"));
    // The caption of its tab, for screen readers.
    setAccessibleName(QStringLiteral("Image Information"));
    // Comes before the header calls below, as section 0 can be resized only once a model supplies
    // its columns.
    setModel(m_model);
    QFont gridFont(QStringLiteral("Tahoma"));
    gridFont.setPixelSize(11);
    setFont(gridFont);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    setSortingEnabled(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->resizeSection(0, 120);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSectionsClickable(true);
    // The header has already flipped its sort indicator when this signal arrives, so the order
    // read here is the new one.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0)
            m_model->sort(0, horizontalHeader()->sortIndicatorOrder());
    });
    m_popup->setObjectName(QStringLiteral("InfoGridPopup"));
    m_copy->setObjectName(QStringLiteral("InfoGridCopy"));
    m_popup->addAction(m_copy);
    connect(m_copy, &QAction::triggered, this, &TInfoGrid::InfoGridCopyClick);
    connect(m_popup, &QMenu::aboutToShow, this, &TInfoGrid::InfoGridContextPopup);
    InfoGridContextPopup();
}

void TInfoGrid::FillExifGrid(const TExifHeader* exif)
{
    m_model->Fill(exif);
    m_model->sort(0, Qt::AscendingOrder);
    // Moving the indicator emits no sectionClicked, so the sort above has to be called explicitly;
    // this keeps the arrow in step with it.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    InfoGridContextPopup();
}

void TInfoGrid::InfoGridContextPopup()
{
    m_copy->setEnabled(m_model->rowCount() > 0);
}

void TInfoGrid::InfoGridCopyClick()
{
    QList<int> rows;
    // Selection works by whole rows, so each selected row yields one index here.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    // With nothing selected the clipboard keeps its contents.
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_model->CopyText(rows));
}

void TInfoGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Returns at once; aboutToShow updates the Copy action first.
    m_popup->popup(event->globalPos());
}
