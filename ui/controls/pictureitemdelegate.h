// Items of a view whose decoration is a picture, drawn in the picture's own colours.
#pragma once

#include <QStyledItemDelegate>

// UI thread only. Qt's styles draw the icon of a selected item in its Selected mode, blended
// with the highlight colour: a red thumbnail turns crimson and a grey one blue, which in a view
// of pictures to be compared misleads. Here the picture is always drawn as it is (greyed only
// when the view is disabled), and a selected item is marked around it: a frame in the highlight
// colour, and the style's highlighted caption. Room for the frame is kept around every picture,
// so that selecting an item never moves or covers it.
class TPictureItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int FrameWidth = 3;
    // Between the picture and its frame, so that the frame never touches the picture's edge.
    static constexpr int FrameGap = 1;
    static constexpr int FrameMargin = FrameWidth + FrameGap;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // The box a picture is fitted into; by default the size of the picture itself.
    virtual QSize PictureBox(const QStyleOptionViewItem& option) const { return option.decorationSize; }
    // Draws an item whose option initStyleOption has filled.
    void PaintItem(QPainter* painter, const QStyleOptionViewItem& item) const;
};
