// The dock's progress: the fraction and visibility each bar state gives, and a bound bar's
// changes reaching it.
#include "ui/controls/taskbarprogress.h"

#include "ui/controls/progressbar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how a progress bar's state becomes the properties sent to the dock, first through the
// static conversion alone and then through a bound bar. In the table, 50 of 200 gives 0.25 and 300
// of 200 is held at 1.0. Position 0, an empty range and a busy bar all give 0.0 and hide the
// progress.
TEST(TaskbarProgress, PropertiesOfEachBarState)
{
    struct TCase
    {
        const char* Name;
        int Min, Max, Position;
        bool Marquee;
        double Progress;
        bool Visible;
    };
    const TCase cases[] = {
        {"at the start", 0, 200, 0, false, 0.0, false}, {"a quarter", 0, 200, 50, false, 0.25, true},
        {"full", 0, 200, 200, false, 1.0, true},        {"past the end", 0, 200, 300, false, 1.0, true},
        {"no range", 0, 0, 5, false, 0.0, false},       {"busy", 0, 200, 50, true, 0.0, false},
    };
    for (const TCase& c : cases) {
        const QVariantMap properties =
            TTaskbarProgress::LauncherProperties(c.Min, c.Max, c.Position, c.Marquee);
        EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), c.Progress) << c.Name;
        EXPECT_EQ(properties.value("progress-visible").toBool(), c.Visible) << c.Name;
    }
    EXPECT_EQ(TTaskbarProgress::AppUri(), QStringLiteral("application://nimbrel.desktop"));
}

TEST(TaskbarProgress, FollowsTheBoundBarAndOutlivesIt)
{
    TTaskbarProgress taskbar;
    auto bar = std::make_unique<TProgressBar>();
    taskbar.Bind(bar.get());
    bar->SetRange(0, 100);
    bar->SetPosition(40);
    EXPECT_DOUBLE_EQ(taskbar.LastSent().value("progress").toDouble(), 0.4);
    // The bar still stands at 40 of 100, so it is the busy state alone that hides the progress.
    taskbar.SetMarquee(true);
    taskbar.Refresh();
    EXPECT_FALSE(taskbar.LastSent().value("progress-visible").toBool());
    // The bar goes first on purpose: the taskbar object must notice that and not use the old
    // pointer.
    bar.reset();
    taskbar.Refresh(); // nothing to follow any more: no crash, nothing sent
}

} // namespace
