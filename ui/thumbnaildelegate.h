// Paints a multi-preview thumbnail with its check box in the thumbnail's top-left corner,
// and toggles the box by a click on it or by Space.
#pragma once

#include "ui/controls/pictureitemdelegate.h"

// UI thread only. The thumbnail keeps its own colours when selected (TPictureItemDelegate).
class TThumbnailDelegate : public TPictureItemDelegate
{
    Q_OBJECT

public:
    using TPictureItemDelegate::TPictureItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Where the check box of a thumbnail drawn in rect lies.
    static QRect CheckRect(const QStyleOptionViewItem& option);

protected:
    // Every thumbnail takes the view's icon size whatever the shape of its picture (drawn
    // inside, centred), so a portrait leaves the file name below it its place as a landscape does.
    QSize PictureBox(const QStyleOptionViewItem& option) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
