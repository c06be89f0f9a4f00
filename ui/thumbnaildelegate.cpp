// A multi-preview thumbnail with its check box in the corner.
#include "ui/thumbnaildelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Each item is drawn by the base delegate with its check indicator removed, and the box is then
// painted over the item's top-left corner. Painting and mouse handling both take the box's place
// from CheckRect, so the spot that shows the box is the spot that reacts to a click. A toggle goes
// straight to the model through setData; no state of an item is kept here.
QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}
} // namespace

// The style gives the box its size and the item gives its place, 4 pixels in from the left and
// top: an item at (100, 50) with a 16 by 16 indicator has its box at (104, 54).
QRect TThumbnailDelegate::CheckRect(const QStyleOptionViewItem& option)
{
    QStyleOptionButton box;
    box.rect = option.rect;
    const QRect indicator =
        StyleOf(option)->subElementRect(QStyle::SE_CheckBoxIndicator, &box, option.widget);
    return QRect(option.rect.topLeft() + QPoint(4, 4), indicator.size());
}

QSize TThumbnailDelegate::PictureBox(const QStyleOptionViewItem& option) const
{
    // A picture's own size would be the item's: a tall one pushes the name out of its cell,
    // and with uniform item sizes the first thumbnail's shape decides every cell's.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        view && view->iconSize().isValid())
        return view->iconSize();
    return option.decorationSize;
}

void TThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    const bool checkable = plain.features & QStyleOptionViewItem::HasCheckIndicator;
    // Checkability is read before this, as the flag is gone afterwards; without the flag the base
    // has no indicator of its own to draw.
    plain.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    PaintItem(painter, plain);
    if (!checkable)
        return;
    QStyleOptionViewItem box = option;
    box.rect = CheckRect(option);
    // The check state comes from plain, which initStyleOption filled from the model. Anything but
    // Checked is drawn as off.
    box.state = (box.state & ~(QStyle::State_On | QStyle::State_Off)) | QStyle::State_Enabled |
                (plain.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    painter->fillRect(box.rect.adjusted(-1, -1, 1, 1), option.palette.color(QPalette::Base));
    StyleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
}

bool TThumbnailDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress ||
        event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CheckRect(option).contains(mouse->position().toPoint()))
            return false;
        // The press and double click on the box are taken, so they neither select nor open.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
    } else {
        return false;
    }
    // Reached only by a left release on the box or by Space or Select. A partly checked item
    // counts as not checked and becomes checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
