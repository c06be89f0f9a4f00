// Grey disabled copies of tool-bar pictures and icons loaded from the resources.
#include "ui/controls/imgtools.h"

#include <gtest/gtest.h>

namespace {

struct TGreyCase
{
    const char* Name;
    QRgb In;
    int Grey;
};

// Channels are lightened by 20, capped at 255, and only then weighted by 77, 150 and 29, which sum
// to 256. Red gives (77 * 255 + 150 * 20 + 29 * 20) >> 8 = 23215 >> 8 = 90; weighting first and
// lightening afterwards would give 96.
constexpr TGreyCase GreyCases[] = {
    {"White", qRgb(255, 255, 255), 255},
    {"Black", qRgb(0, 0, 0), 20},
    {"Red", qRgb(255, 0, 0), 90},
    {"Green", qRgb(0, 255, 0), (77 * 20 + 150 * 255 + 29 * 20) >> 8},
    {"NearWhite", qRgb(235, 240, 250), 255},
};

class GreyTest : public ::testing::TestWithParam<TGreyCase>
{};

TEST_P(GreyTest, PixelBecomesLightenedGreyWithItsAlpha)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(GetParam().In);
    // The last pixel keeps the colour but gets alpha 0, so a copy that makes every pixel opaque
    // fails.
    image.setPixel(2, 1, qRgba(qRed(GetParam().In), qGreen(GetParam().In), qBlue(GetParam().In), 0));
    const QImage grey = MakeGreyLightened(image);
    const int g = GetParam().Grey;
    EXPECT_EQ(grey.pixel(0, 0), qRgba(g, g, g, 255));
    EXPECT_EQ(qAlpha(grey.pixel(2, 1)), 0);
}

INSTANTIATE_TEST_SUITE_P(Pixels, GreyTest, ::testing::ValuesIn(GreyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ImgToolsTest, LightenChannel)
{
    EXPECT_EQ(LightenChannel(0), 20);
    EXPECT_EQ(LightenChannel(100), 120);
    // 234 is the last value below the cap; 235 reaches 255 exactly, and higher values stay there
    // instead of wrapping round.
    EXPECT_EQ(LightenChannel(234), 254);
    EXPECT_EQ(LightenChannel(235), 255);
    EXPECT_EQ(LightenChannel(255), 255);
}

// The drawing's own colour at (0, 0) does not make that grey vanish elsewhere: the copy keeps
// the alpha of every pixel instead of keying a colour out.
TEST(ImgToolsTest, DrawingAtTheCornerStaysVisible)
{
    QPixmap source(4, 4);
    source.fill(Qt::black);
    // Two pictures go in and the second result is examined, so the list must be converted beyond
    // its first entry.
    const QList<QPixmap> grey = CreateGreyImageList({source, source});
    ASSERT_EQ(grey.size(), 2);
    const QImage image = grey[1].toImage();
    EXPECT_EQ(image.size(), QSize(4, 4));
    EXPECT_EQ(image.pixel(3, 3), qRgba(20, 20, 20, 255));
}

TEST(ImgToolsTest, AddIconResource)
{
    QList<QPixmap> list;
    // The return value is the index of the added icon: 0 in the empty list, then 1.
    EXPECT_EQ(AddIconResource(16, "TESTLOGO", list), 0);
    EXPECT_EQ(AddIconResource(32, "TESTLOGO", list), 1);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].size(), QSize(32, 32));
    try {
        AddIconResource(16, "NOSUCHICON", list);
        FAIL() << "no error for a missing icon";
    } catch (const TIconResourceError& e) {
        EXPECT_STREQ(e.what(), "Icon resource not found: NOSUCHICON");
    }
    // The failed call must leave the list as it was, or the indexes of later icons would shift.
    EXPECT_EQ(list.size(), 2);
}

} // namespace
