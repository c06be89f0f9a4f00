// The preview pane on a high-DPI screen (two device pixels to a logical one): at 100% a
// picture shows at its own pixel size, neither doubled nor cropped.
#include "ui/controls/previewimage.h"

#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Before the application starts: the whole program runs on a screen of scale 2.
const bool ScaledScreen = [] {
    ::setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}();

// The box of the pixels that differ from the background at the grab's corner, in device pixels.
QRect PaintedBox(const QImage& grab)
{
    const QRgb background = grab.pixel(0, 0);
    QRect box;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (grab.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PreviewImageHighDpiTest, OneHundredPercentShowsEveryPictureAtItsOwnPixelSize)
{
    ASSERT_TRUE(ScaledScreen);
    QTemporaryDir dir;
    // A flat picture on a flat background: where it is painted shows exactly.
    struct TCase
    {
        const char* Name;
        QSize Picture;
    };
    const TCase cases[] = {
        {"smaller than the pane", QSize(120, 80)},
        // Larger than the pane in logical pixels, smaller in device pixels: not cropped.
        {"between the two sizes", QSize(360, 260)},
    };
    for (const TCase& c : cases) {
        const QString file =
            dir.filePath(QStringLiteral("%1x%2.png").arg(c.Picture.width()).arg(c.Picture.height()));
        QImage picture(c.Picture, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 40));
        ASSERT_TRUE(picture.save(file));

        TSettings settings;
        settings.AutoShrink = false;
        settings.AutoStretch = false;
        TPreviewImage pane;
        pane.SetSettings(&settings);
        pane.resize(200, 150);
        pane.show();
        ASSERT_GE(pane.devicePixelRatioF(), 2.0) << c.Name;
        pane.RequestImage(file);
        ASSERT_TRUE(WaitFor([&] { return pane.LoadedFile() == file && pane.LoaderIdle(); })) << c.Name;
        ASSERT_EQ(pane.Picture().size(), c.Picture) << c.Name;
        EXPECT_DOUBLE_EQ(pane.EffectiveZoom(), 100.0) << c.Name;

        const QImage grab = pane.grab().toImage();
        ASSERT_EQ(grab.size(), QSize(400, 300)) << c.Name;
        const QRect box = PaintedBox(grab);
        EXPECT_EQ(box.size(), c.Picture) << c.Name;
        // In the middle of the pane.
        EXPECT_EQ(box.center(), QRect(QPoint(0, 0), grab.size()).center()) << c.Name;
    }
}

} // namespace
