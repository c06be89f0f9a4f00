// Finding a thumbnail's own pixels in a grab of the view that draws it, and reading what is
// drawn around them.
#pragma once

#include <QAccessible>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QRect>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

// Where picture appears in grab pixel for pixel, its top-left corner searched within area;
// pixels inside skip (a check box drawn over a corner on purpose) are not compared. nullopt
// when it appears nowhere with all its own colours.
inline std::optional<QRect> FindPicture(const QImage& grab, const QImage& picture, const QRect& area,
                                        const QRect& skip = QRect())
{
    const QImage shown = grab.convertToFormat(QImage::Format_RGB32);
    const QImage own = picture.convertToFormat(QImage::Format_RGB32);
    const QRect bounds = area.intersected(shown.rect());
    for (int top = bounds.top(); top + own.height() - 1 <= bounds.bottom(); ++top)
        for (int left = bounds.left(); left + own.width() - 1 <= bounds.right(); ++left) {
            bool same = true;
            for (int y = 0; same && y < own.height(); ++y) {
                const QRgb* shownRow = reinterpret_cast<const QRgb*>(shown.constScanLine(top + y));
                const QRgb* ownRow = reinterpret_cast<const QRgb*>(own.constScanLine(y));
                for (int x = 0; same && x < own.width(); ++x)
                    same = shownRow[left + x] == ownRow[x] || skip.contains(left + x, top + y);
            }
            if (same)
                return QRect(left, top, own.width(), own.height());
        }
    return std::nullopt;
}

// The colours on the outline of rect grown by distance on every side, without those inside skip.
inline std::vector<QRgb> RingAround(const QImage& grab, const QRect& rect, int distance,
                                    const QRect& skip = QRect())
{
    const QImage shown = grab.convertToFormat(QImage::Format_RGB32);
    const QRect ring = rect.adjusted(-distance, -distance, distance, distance);
    std::vector<QRgb> colours;
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x) {
            const bool onOutline =
                y == ring.top() || y == ring.bottom() || x == ring.left() || x == ring.right();
            if (onOutline && !skip.contains(x, y) && shown.rect().contains(x, y))
                colours.push_back(shown.pixel(x, y) | 0xff000000u);
        }
    return colours;
}

// One cell of an icon view of pictures, as grab shows it: its picture (the model's decoration)
// appears with its own pixels, whether the cell is selected or not; the pixels 2 away from it
// all have the view's highlight colour when the cell is selected and its background colour
// when not; and a screen reader hears the same selection. skip: see FindPicture.
inline void ExpectPictureAsItIs(QListView& view, const QImage& grab, int row, const QRect& skip = QRect())
{
    const QModelIndex index = view.model()->index(row, 0);
    const bool selected = view.selectionModel()->isSelected(index);
    SCOPED_TRACE(testing::Message() << "row " << row << (selected ? ", selected" : ", not selected"));
    const QImage picture = index.data(Qt::DecorationRole).value<QPixmap>().toImage();
    ASSERT_FALSE(picture.isNull());
    const std::optional<QRect> shown = FindPicture(grab, picture, view.visualRect(index), skip);
    ASSERT_TRUE(shown) << "the picture is not drawn with its own colours";
    const std::vector<QRgb> ring = RingAround(grab, *shown, 2, skip);
    ASSERT_FALSE(ring.empty());
    const QRgb expected = view.palette().color(selected ? QPalette::Highlight : QPalette::Base).rgb();
    const auto other = std::find_if(ring.begin(), ring.end(), [expected](QRgb c) { return c != expected; });
    EXPECT_EQ(other, ring.end()) << "around the picture " << std::hex << (other != ring.end() ? *other : 0)
                                 << " where " << expected << " was expected";
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(list && list->tableInterface());
    QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(bool(cell->state().selected), selected);
}
