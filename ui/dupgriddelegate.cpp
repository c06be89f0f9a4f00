// Painting of the results grid's two drawn columns: the file name with its row number and file
// icon, and the similarity as a coloured bar.
#include "ui/dupgriddelegate.h"

#include "ui/dupgridmodel.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Draws the cells of the results grid that need more than plain text: a centred check box, the
// file name behind its row number and icon, and the similarity as a bar. Each of these painters
// lets the style draw the bare item first, for background and selection, and then paints its own
// content on top. One check box rectangle serves both painting and mouse hits, so what is drawn is
// what can be clicked. A click stores nothing here: it goes through the model's setData.
constexpr int IconSize = 16;
// Room right of the number field: the icon and a gap before the name.
constexpr int NameOffset = 18;

} // namespace

TDupGridDelegate::TDupGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor TDupGridDelegate::BarColor(int value, int lowBound)
{
    // Tested first, so 100 stays green even with a low bound of 100. With the bound at 96, 96 is
    // red and 97 to 99 are orange.
    if (value >= 100)
        return QColor(0, 128, 0);
    if (value <= lowBound)
        return QColor(255, 0, 0);
    return QColor(255, 128, 64);
}

int TDupGridDelegate::NumberFieldWidth(const QFontMetrics& metrics) const
{
    // Without a digit source, or with one that gives less than 1, the field is one digit wide.
    // Four digits give the width of "0000" plus 2 pixels.
    const int digits = m_digits ? std::max(1, m_digits()) : 1;
    return metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 2;
}

QIcon TDupGridDelegate::FileIcon(const QString& fileName) const
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const auto cached = m_icons.constFind(ext);
    if (cached != m_icons.constEnd())
        return *cached;
    // By the name alone: the file is never opened, so a missing file still gets its icon.
    const QMimeType type = m_mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    // A null icon is stored too, so an extension the theme has nothing for is not looked up again
    // at each painted row.
    m_icons.insert(ext, icon);
    return icon;
}

void TDupGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    if (index.column() == dgcCheck)
        PaintCheckBox(painter, option, index);
    else if (index.column() == dgcFileName)
        PaintFileName(painter, option, index);
    else if (index.column() == dgcSimilarity)
        PaintSimilarity(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QRect TDupGridDelegate::CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    // The style gives the indicator its size only when the option says there is one, so the option
    // must be filled from the index first. The size is kept from the result; the position is
    // replaced by the middle of the cell.
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    box.moveCenter(option.rect.center());
    return box;
}

void TDupGridDelegate::PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool checked = opt.checkState != Qt::Unchecked;
    // With this feature left on, the style would draw a second box at its own place beside the
    // centred one.
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStyleOptionViewItem box = opt;
    box.rect = CheckBoxRect(option, index);
    box.state &= ~QStyle::State_HasFocus;
    box.state |= checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}

bool TDupGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (index.column() != dgcCheck)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons and clicks beside the box return false, which leaves them to the view as
        // ordinary row clicks.
        if (mouse->button() != Qt::LeftButton ||
            !CheckBoxRect(option, index).contains(mouse->position().toPoint()))
            return false;
        // The press and the double click inside the box are eaten, so the row's selection
        // and the preview stay put; the release toggles.
        if (event->type() == QEvent::MouseButtonRelease) {
            const bool checked = index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
            return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return true;
    }
    default:
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
}

void TDupGridDelegate::PaintFileName(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString name = opt.text;
    // Text and icon are taken out of the option so that the style draws just the cell itself; the
    // name was saved above.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QColor textColor = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    painter->setFont(opt.font);
    painter->setPen(textColor);
    const QFontMetrics metrics(opt.font);
    const QRect cell = opt.rect;
    const int field = NumberFieldWidth(metrics);
    const QString number = QString::number(index.row() + 1);
    const int numberWidth = metrics.horizontalAdvance(number);
    // The added 1 moves an odd pixel to the top: an 18 pixel cell and a 13 pixel font give a top
    // of 3. Drawing at a point expects the baseline, hence the ascent below.
    const int top = cell.top() + (cell.height() - metrics.height() + 1) / 2;
    painter->drawText(QPoint(cell.left() + field - numberWidth - 1, top + metrics.ascent()), number);

    const QIcon icon = FileIcon(name);
    if (!icon.isNull())
        icon.paint(painter, QRect(cell.left() + field + 1, cell.top() + 1, IconSize, IconSize),
                   Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);

    // The icon covers pixels 1 to 16 after the number field, so an offset of 18 leaves one free
    // pixel before the name.
    const QRect textRect(cell.left() + field + NameOffset, cell.top(), cell.width() - field - NameOffset,
                         cell.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, opt.textElideMode, textRect.width()));
    painter->restore();
}

void TDupGridDelegate::PaintSimilarity(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int value = std::clamp(index.data(SimilarityValueRole).toInt(), 0, 100);
    // One pixel more is cut at the right and bottom because drawRect with a one pixel pen reaches
    // that far beyond its rectangle. A 100 pixel wide cell leaves 95, and a value of 97 then fills
    // 95 * 97 / 100 = 92 pixels.
    const QRect inner = opt.rect.adjusted(2, 2, -3, -3);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    const QRect bar(inner.left(), inner.top(), inner.width() * value / 100, inner.height());
    painter->save();
    painter->fillRect(bar, BarColor(value, m_lowBound));
    painter->setPen(Qt::black);
    painter->drawRect(bar);
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(8);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(bar, Qt::AlignCenter, QString::number(value));
    painter->restore();
}

QSize TDupGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.column() == dgcFileName) {
        const QFontMetrics metrics(option.font);
        // The name's own width, the row-number field and the icon with its gaps.
        size.setWidth(metrics.horizontalAdvance(index.data().toString()) + NumberFieldWidth(metrics) +
                      NameOffset);
        // The icon is drawn one pixel below the cell's top, so 18 pixels leave it a free pixel
        // above and below.
        size.setHeight(std::max(size.height(), IconSize + 2));
    }
    return size;
}
