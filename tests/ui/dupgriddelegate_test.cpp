// Painting of the results grid's drawn columns: the row number right-aligned in a field as wide
// as the image count's digits, and the similarity bar's colours around its low bound.
#include "ui/dupgriddelegate.h"

#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/dupgrid_fixture.h"
#include "ui/dupgridmodel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TBarCase
{
    const char* Name;
    int Value;
    QColor Color;
};

class DupGridBarTest : public ::testing::TestWithParam<TBarCase>
{};

// A similarity setting of 95 gives the low bound 96.
TEST_P(DupGridBarTest, ColourFollowsTheBounds)
{
    EXPECT_EQ(TDupGridDelegate::BarColor(GetParam().Value, 96), GetParam().Color);
}

const TBarCase BarCases[] = {
    {"FarBelow", 50, QColor(255, 0, 0)},
    {"AtLowBound", 96, QColor(255, 0, 0)},
    {"AboveLowBound", 97, QColor(255, 128, 64)},
    {"JustBelowFull", 99, QColor(255, 128, 64)},
    {"Full", 100, QColor(0, 128, 0)},
};

INSTANTIATE_TEST_SUITE_P(Values, DupGridBarTest, ::testing::ValuesIn(BarCases),
                         [](const ::testing::TestParamInfo<TBarCase>& info) { return info.param.Name; });

// 1234 images: the field holds four digits, and row 7 draws "7" at its right end, not "0007".
TEST(DupGridDelegate, RowNumberIsRightAlignedInTheDigitField)
{
    ClearUserSettings();
    TSettings settings;
    TPyxFinder finder;
    std::vector<TImageSpec> specs(1234, TImageSpec{"/p/x.jpg"});
    BuildGroups(finder, {specs});
    TDupGridModel model;
    model.SetEngine(&finder, &settings);
    model.Fill();
    QTableView view;
    view.setModel(&model);
    TDupGridDelegate delegate;
    delegate.SetDigitCount([&] { return static_cast<int>(QString::number(finder.Images.size()).size()); });

    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.rect = QRect(0, 0, 240, 20);
    option.state = QStyle::State_Enabled;
    const QFontMetrics metrics(option.font);
    const int field = delegate.NumberFieldWidth(metrics);
    EXPECT_EQ(field, metrics.horizontalAdvance(QStringLiteral("0000")) + 2);

    QImage cell(option.rect.size(), QImage::Format_RGB32);
    cell.fill(Qt::white);
    {
        QPainter painter(&cell);
        delegate.paint(&painter, option, model.index(6, dgcFileName));
    }
    const QRgb band = TDupGridModel::BandColor(0).rgb();
    int firstInk = -1;
    int lastInk = -1;
    for (int x = 0; x < field; ++x)
        for (int y = 0; y < cell.height(); ++y)
            if (qGray(cell.pixel(x, y)) < qGray(band) - 60) {
                if (firstInk < 0)
                    firstInk = x;
                lastInk = x;
            }
    ASSERT_GE(firstInk, 0) << "no row number drawn";
    EXPECT_GE(firstInk, field - metrics.horizontalAdvance(QStringLiteral("7")) - 2);
    EXPECT_LT(lastInk, field);

    // The measured width of the name column leaves room for the number field and the icon.
    const QSize hint = delegate.sizeHint(option, model.index(6, dgcFileName));
    EXPECT_EQ(hint.width(), metrics.horizontalAdvance(QStringLiteral("x.jpg")) + field + 18);
}

} // namespace
