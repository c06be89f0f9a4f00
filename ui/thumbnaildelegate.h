// Paints a multi-preview thumbnail with its check box in the thumbnail's top-left corner,
// and toggles the box by a click on it or by Space.
#pragma once

#include <QStyledItemDelegate>

class TThumbnailDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Where the check box of a thumbnail drawn in rect lies.
    static QRect CheckRect(const QStyleOptionViewItem& option);

protected:
    // Every thumbnail takes the view's icon size whatever the shape of its picture (drawn
    // inside, centred), so a portrait leaves the file name below it its place as a landscape does.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
