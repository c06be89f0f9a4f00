// Painting of the results grid's two drawn columns: the file name with its row number and file
// icon, and the similarity as a coloured bar.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyledItemDelegate>

#include <functional>

// UI thread only. The icon cache keeps one icon per lower-case extension for the life of the
// grid, so painting many rows asks the icon theme once per distinct extension.
class TDupGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TDupGridDelegate(QObject* parent = nullptr);

    // The number of digits the row-number field is wide for (the digits of the engine's image
    // count).
    void SetDigitCount(std::function<int()> digits) { m_digits = std::move(digits); }
    // Values at or below the low bound draw red, 100 and above green, the rest orange.
    void SetLowBound(int bound) { m_lowBound = bound; }
    int LowBound() const { return m_lowBound; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The icon of files with that name's extension; a null icon when the theme has none.
    QIcon FileIcon(const QString& fileName) const;
    // Width of the row-number field in the font's metrics.
    int NumberFieldWidth(const QFontMetrics& metrics) const;

    static QColor BarColor(int value, int lowBound);

private:
    // The check box, centred in its cell.
    QRect CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintFileName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void PaintSimilarity(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const;

    std::function<int()> m_digits;
    int m_lowBound = 96;
    QMimeDatabase m_mimeTypes;
    mutable QHash<QString, QIcon> m_icons;
};
