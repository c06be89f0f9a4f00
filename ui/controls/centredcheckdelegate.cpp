// A check box drawn in the middle of its cell and toggled by a click on it.
#include "ui/controls/centredcheckdelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {
// Both conditions are needed: an item can be user-checkable yet hold no check state, and such a
// cell is left to the base class.
bool IsCheckCell(const QModelIndex& index)
{
    return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) &&
           index.data(Qt::CheckStateRole).isValid();
}
} // namespace

QRect TCentredCheckDelegate::CheckRect(const QStyleOptionViewItem& option)
{
    // An option without a widget falls back to the application's style.
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget));
    // A 16 x 16 box in a cell 100 wide and 30 high lands 42 pixels from the left and 7 from the
    // top. Painting and hit testing both come here, so the clickable area is exactly the drawn
    // one.
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void TCentredCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    if (!IsCheckCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Worked on as a copy, since the option is const; initStyleOption then fills in the text,
    // colours and check state from the index.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    // The cell's background and selection without its own box, then the box in the middle.
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
    QStyleOptionViewItem box = cell;
    box.rect = CheckRect(option);
    // The focus mark belongs to the whole cell, drawn just above, and is not repeated round the
    // box.
    box.state &= ~QStyle::State_HasFocus;
    const int state = index.data(Qt::CheckStateRole).toInt();
    box.state |= state == Qt::Checked            ? QStyle::State_On
                 : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                 : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
}

bool TCentredCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // A disabled check cell goes to the base class as well, so the toggling below applies to
    // enabled cells only.
    if (!IsCheckCell(index) || !(index.flags() & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    // A plain press is answered with false, which leaves the view to its usual selecting; the
    // toggle comes with the release.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Taken, so that a double click does not toggle twice.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
               CheckRect(option).contains(static_cast<QMouseEvent*>(event)->position().toPoint()) &&
               event->type() == QEvent::MouseButtonDblClick;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Letting the button go outside the box changes nothing, so a press can be abandoned by
        // dragging away.
        if (mouse->button() != Qt::LeftButton || !CheckRect(option).contains(mouse->position().toPoint()))
            return false;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // A partially checked cell counts as not checked, so the toggle takes it to Checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model has the last word: if it refuses the change, false is returned and the event
    // counts as unhandled.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
