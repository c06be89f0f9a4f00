// Window placements: the stored value byte for byte, restoring edge by edge against the
// desktop, the maximised and missing-key cases, and fitting a form to the primary monitor.
#include "ui/formplacement.h"

#include "core/apptexts.h"
#include "platform/settingsstore.h"
#include "tests/testsupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Follows a window placement from rectangle to stored bytes and back to a widget. EncodePlacement
// and DecodePlacement are checked on their own, then SaveFormPlacement and RestoreFormPlacement
// through the settings store, where the key is passed in and the value is named after the widget's
// object name. PlacedBounds, which weighs the stored edges against the desktop, is tested as a
// pure function with a table. The settings are cleared before each fixture test, so a key exists
// only if that test wrote it.
class FormPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        form.setObjectName(QStringLiteral("TestForm"));
        form.setGeometry(100, 120, 300, 200);
    }
    QWidget form;
};

TEST_F(FormPlacementTest, TheValueIsFourLittleEndianEdges)
{
    // The stored right and bottom edges are left + width and top + height, so 10 + 300 = 310
    // (0x136) and 20 + 200 = 220 (0xdc), not the one smaller values QRect::right() and bottom()
    // return.
    const QByteArray value = EncodePlacement(QRect(10, 20, 300, 200), false);
    // 10, 20, 310, 220
    EXPECT_EQ(value.toHex(), QByteArray("0a0000001400000036010000dc000000"));
    // A maximised form gives up its top edge for the marker MaximisedTop; the other three edges
    // are kept, such as -8 + 1936 = 1928.
    const QByteArray maximised = EncodePlacement(QRect(-8, -8, 1936, 1056), true);
    const std::optional<TStoredPlacement> back = DecodePlacement(maximised);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Left, -8);
    EXPECT_EQ(back->Top, MaximisedTop);
    EXPECT_EQ(back->Right, 1928);
    EXPECT_EQ(back->Bottom, 1048);
    // The value must be exactly 16 bytes: one byte less or one more is refused.
    EXPECT_FALSE(DecodePlacement(value.left(15)));
    EXPECT_FALSE(DecodePlacement(value + '\0'));
}

TEST_F(FormPlacementTest, SavedBoundsComeBack)
{
    SaveFormPlacement(form, QStringLiteral("TestKey"));
    const std::optional<QByteArray> stored =
        TSettingsStore(RegistryPath + QStringLiteral("TestKey")).ReadBinary(QStringLiteral("TestForm"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, EncodePlacement(QRect(100, 120, 300, 200), false));

    QWidget other;
    // The same object name makes this second widget read the value saved for the first.
    other.setObjectName(QStringLiteral("TestForm"));
    other.setGeometry(0, 0, 50, 50);
    RestoreFormPlacement(other, QStringLiteral("TestKey"));
    EXPECT_EQ(other.geometry(), QRect(100, 120, 300, 200));
    EXPECT_FALSE(other.isMaximized());
}

TEST_F(FormPlacementTest, AMaximisedPlacementRestoresMaximisedWhateverTheEdges)
{
    // The edges describe no usable rectangle, yet the marker in the top edge decides alone.
    TSettingsStore(RegistryPath + QStringLiteral("TestKey"))
        .WriteBinary(QStringLiteral("TestForm"), EncodePlacement(QRect(7000, 0, 5, 5), true));
    RestoreFormPlacement(form, QStringLiteral("TestKey"));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPlacementTest, WithoutTheKeyOnlyTheMainFormIsMaximised)
{
    RestoreFormPlacement(form, QStringLiteral("Missing"));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 300, 200));

    QWidget mainForm;
    mainForm.setObjectName(QStringLiteral("MainForm"));
    RestoreFormPlacement(mainForm, QStringLiteral("Missing"));
    EXPECT_TRUE(mainForm.windowState() & Qt::WindowMaximized);
}

TEST_F(FormPlacementTest, AKeyWithoutAReadableValueLeavesTheForm)
{
    TSettingsStore store(RegistryPath + QStringLiteral("TestKey"));
    // Twelve bytes cannot be decoded, and the valid value beside it belongs to another form, so
    // neither may move this one.
    store.WriteBinary(QStringLiteral("TestForm"), QByteArray(12, '\1'));
    store.WriteBinary(QStringLiteral("OtherForm"), EncodePlacement(QRect(1, 2, 3, 4), false));
    RestoreFormPlacement(form, QStringLiteral("TestKey"));
    EXPECT_EQ(form.geometry(), QRect(100, 120, 300, 200));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

struct TPlacedCase
{
    const char* Name;
    TStoredPlacement Stored;
    QRect Wanted; // from a current form at (100, 120) 300 x 200 on a 1920 x 1080 desktop
};

// The limit for left and top lies ten pixels inside the far edge: 1910 on a 1920 wide desktop is
// refused and 1909 taken, and a top of 1075 is refused on 1080. Width and height come from the
// stored edges, not from the edge finally used: 2010 - 1910 = 100 applies although the left edge
// stays at 100.
const TPlacedCase PlacedCases[] = {
    {"OnTheDesktop", {10, 20, 810, 620}, QRect(10, 20, 800, 600)},
    // The left edge lies off the desktop: the form keeps its own, the width still applies.
    {"LeftOffTheDesktop", {5000, 20, 5800, 620}, QRect(100, 20, 800, 600)},
    {"LeftTenShortOfTheEdge", {1910, 20, 2010, 620}, QRect(100, 20, 100, 600)},
    {"LeftJustOnTheDesktop", {1909, 20, 2009, 620}, QRect(1909, 20, 100, 600)},
    {"TopOffTheDesktop", {10, 1075, 810, 1675}, QRect(10, 120, 800, 600)},
    // The right edge does not reach the desktop: the width is not taken.
    {"RightLeftOfTheDesktop", {-900, 20, -10, 620}, QRect(-900, 20, 300, 600)},
    {"BottomAboveTheDesktop", {10, -700, 810, -5}, QRect(10, -700, 800, 200)},
    // A damaged value with the right edge left of the left one gives no width.
    {"NegativeWidth", {500, 20, 400, 620}, QRect(500, 20, 300, 600)},
};

class PlacedBoundsTest : public ::testing::TestWithParam<TPlacedCase>
{};

TEST_P(PlacedBoundsTest, EachEdgeIsTakenOnItsOwn)
{
    const QRect desktop(0, 0, 1920, 1080);
    EXPECT_EQ(PlacedBounds(GetParam().Stored, QRect(100, 120, 300, 200), desktop), GetParam().Wanted);
}

INSTANTIATE_TEST_SUITE_P(Values, PlacedBoundsTest, ::testing::ValuesIn(PlacedCases), CaseName);

TEST_F(FormPlacementTest, AFormOffEveryMonitorIsFittedToThePrimaryOne)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The form starts far off the screen and small. Being contained in the available area and
    // equal to it in size means that it fills that area exactly.
    form.setGeometry(-5000, -5000, 200, 100);
    CenterFormOnPrimaryMonitor(form);
    EXPECT_TRUE(screen->availableGeometry().contains(form.geometry()));
    EXPECT_EQ(form.size(), screen->availableGeometry().size());
}

} // namespace
