// The light timer: a zero interval never starts, enabling a running timer restarts it, a
// one-shot timer stops after its first tick.
#include "ui/controls/simpletimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Checks the timer by counting the calls of its handler. Ticks arrive only while the event loop is
// served, so each wait pumps events. This helper gives up silently after ten seconds, so its
// callers must check the count afterwards.
void RunEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Serves events until a witness timer of the given interval, started now, has ticked the given
// number of times: a timer of that interval still running would have ticked meanwhile too.
void RunEventsForTicksOf(int interval, int ticks)
{
    int witnessed = 0;
    QTimer witness;
    witness.setTimerType(Qt::PreciseTimer);
    QObject::connect(&witness, &QTimer::timeout, [&] { ++witnessed; });
    witness.start(interval);
    RunEventsUntil([&] { return witnessed >= ticks; });
    ASSERT_GE(witnessed, ticks) << "the witness timer never ticked";
}

TEST(SimpleTimer, ZeroIntervalNeverStarts)
{
    int ticks = 0;
    TSimpleTimer timer(0, [&](TSimpleTimer*) { ++ticks; });
    EXPECT_FALSE(timer.Start());
    EXPECT_FALSE(timer.Enabled());
    // The second way to start must refuse a zero interval as well.
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.Enabled());
}

TEST(SimpleTimer, TicksUntilStoppedAndRestartsWhenEnabledAgain)
{
    int ticks = 0;
    TSimpleTimer* seen = nullptr;
    TSimpleTimer timer(5, [&](TSimpleTimer* sender) {
        seen = sender;
        ++ticks;
    });
    EXPECT_FALSE(timer.Enabled());
    ASSERT_TRUE(timer.Start());
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Start()); // running: stopped and started anew
    RunEventsUntil([&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(seen, &timer);
    timer.Stop();
    EXPECT_FALSE(timer.Enabled());
    const int stoppedAt = ticks;
    RunEventsForTicksOf(5, 4);
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(SimpleTimer, OneShotStopsAfterItsFirstTick)
{
    int ticks = 0;
    bool enabledInHandler = true;
    TSimpleTimer timer(5, nullptr);
    timer.OneShot = true;
    timer.OnTimer = [&](TSimpleTimer* sender) {
        enabledInHandler = sender->Enabled();
        ++ticks;
    };
    ASSERT_TRUE(timer.Start());
    RunEventsUntil([&] { return ticks >= 1; });
    RunEventsForTicksOf(5, 4);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(enabledInHandler);
    EXPECT_FALSE(timer.Enabled());
}

} // namespace
