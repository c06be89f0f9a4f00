// Items of a view whose decoration is a picture, drawn in the picture's own colours.
#include "ui/controls/pictureitemdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QRegion>

namespace {
QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

QPalette::ColorGroup ColorGroupOf(const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_Enabled))
        return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}
} // namespace

void TPictureItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->features & QStyleOptionViewItem::HasDecoration)
        option->decorationSize = PictureBox(*option) + QSize(2 * FrameMargin, 2 * FrameMargin);
}

void TPictureItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    PaintItem(painter, item);
}

void TPictureItemDelegate::PaintItem(QPainter* painter, const QStyleOptionViewItem& item) const
{
    QStyle* style = StyleOf(item);
    // The style draws the background, the caption and the focus without the picture; the
    // decoration's place stays reserved, so the caption stays where it was.
    QStyleOptionViewItem rest = item;
    rest.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &rest, painter, item.widget);
    if (!(item.features & QStyleOptionViewItem::HasDecoration) || item.icon.isNull())
        return;

    const QIcon::Mode mode = item.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = item.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, item.widget)
                          .adjusted(FrameMargin, FrameMargin, -FrameMargin, -FrameMargin);
    // Painted into a rectangle of its own size, the picture is drawn pixel for pixel.
    const QRect picture = QStyle::alignedRect(item.direction, item.decorationAlignment,
                                              item.icon.actualSize(box.size(), mode, state), box);
    item.icon.paint(painter, picture, Qt::AlignCenter, mode, state);
    if (!(item.state & QStyle::State_Selected))
        return;
    const QRect outer = picture.adjusted(-FrameMargin, -FrameMargin, FrameMargin, FrameMargin);
    const QRect inner = picture.adjusted(-FrameGap, -FrameGap, FrameGap, FrameGap);
    const QColor highlight = item.palette.color(ColorGroupOf(item), QPalette::Highlight);
    for (const QRect& strip : QRegion(outer).subtracted(QRegion(inner)))
        painter->fillRect(strip, highlight);
}
