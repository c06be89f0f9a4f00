// A check box drawn in the middle of its cell and toggled by a click on it.
#pragma once

#include <QStyledItemDelegate>

// UI thread only. For the cells of a view whose items are user-checkable; other cells are drawn
// as usual.
class TCentredCheckDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the box of a cell is drawn.
    static QRect CheckRect(const QStyleOptionViewItem& option);
};
