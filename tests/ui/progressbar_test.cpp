// The status bar's progress bar: the normal range comes back after a marquee, and every change
// is announced once.
#include "ui/controls/progressbar.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(ProgressBar, MarqueeKeepsTheNormalRange)
{
    TProgressBar bar;
    bar.SetRange(0, 200);
    bar.SetPosition(50);
    EXPECT_EQ(bar.value(), 50);
    bar.SetStyle(pbstMarquee);
    // Qt draws a bar without range as busy.
    EXPECT_EQ(bar.maximum(), 0);
    EXPECT_EQ(bar.Max(), 200);
    bar.SetStyle(pbstNormal);
    EXPECT_EQ(bar.maximum(), 200);
    EXPECT_EQ(bar.value(), 50);
}

TEST(ProgressBar, ChangesAreAnnouncedOnlyWhenSomethingChanged)
{
    TProgressBar bar;
    QSignalSpy changed(&bar, &TProgressBar::ProgressChanged);
    bar.SetPosition(0);
    bar.SetRange(0, 100);
    bar.SetStyle(pbstNormal);
    EXPECT_EQ(changed.count(), 0);
    bar.SetPosition(100); // at the maximum
    EXPECT_EQ(bar.value(), 100);
    bar.SetRange(0, 10); // a position past the range shows as full
    EXPECT_EQ(bar.value(), 10);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetStyle(pbstMarquee);
    EXPECT_EQ(changed.count(), 3);
}

} // namespace
