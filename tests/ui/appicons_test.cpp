// The program's icons: loaded by resource name at the menus' and the tool bars' sizes, their
// disabled images the grey, lightened copies of the image-list tools, and a missing name an
// error, in the window as on its own.
#include "ui/appicons.h"

#include "tests/ui/mainformfixture.h"
#include "ui/controls/imgtools.h"

#include <QToolButton>

namespace {

QImage Resource(const QString& name, int size)
{
    QList<QPixmap> list;
    AddIconResource(size, name, list);
    return list[0].toImage().convertToFormat(QImage::Format_ARGB32);
}

// The grey copy as a pixmap shows it (premultiplied on the way, as every pixmap is).
QImage Grey(const QString& name, int size)
{
    return QPixmap::fromImage(MakeGreyLightened(Resource(name, size)))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

TEST(AppIconTest, EachSizeIsTheResourceWithItsGreyCopyForDisabled)
{
    const QIcon icon = AppIcon(QStringLiteral("P_PAUSE"));
    for (int size : {16, 32}) {
        const QImage normal =
            icon.pixmap(size, size, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage disabled =
            icon.pixmap(size, size, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(normal, Resource(QStringLiteral("P_PAUSE"), size)) << size;
        EXPECT_EQ(disabled, Grey(QStringLiteral("P_PAUSE"), size)) << size;
    }
}

TEST(AppIconTest, AMissingResourceIsAnErrorNamingIt)
{
    try {
        AppIcon(QStringLiteral("P_NOSUCH"));
        FAIL() << "an empty icon for a missing resource";
    } catch (const TIconResourceError& e) {
        EXPECT_STREQ(e.what(), "Icon resource not found: P_NOSUCH");
    }
}

class MainFormIconsTest : public TMainFormFixture
{};

TEST_F(MainFormIconsTest, DisabledToolButtonsShowTheGreyCopy)
{
    // Disabled until a scan runs or there are results.
    struct TButton
    {
        const char* Name;
        const char* Icon;
    };
    for (const TButton& button :
         {TButton{"PauseToolButton", "P_PAUSE"}, TButton{"AutoCheckToolButton", "P_AUTO"},
          TButton{"QuickCheckToolButton", "P_QUICK"}}) {
        auto* tool = form->findChild<QToolButton*>(QString::fromLatin1(button.Name));
        ASSERT_NE(tool, nullptr) << button.Name;
        EXPECT_FALSE(tool->isEnabled()) << button.Name;
        EXPECT_EQ(tool->iconSize(), QSize(32, 32));
        const QImage shown =
            tool->icon().pixmap(32, 32, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, Grey(QString::fromLatin1(button.Icon), 32)) << button.Name;
    }
}

} // namespace
