// Waiting in the window's tests for work handed over by another thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

// Serves the UI thread's events until done() holds; false when it still does not after a
// generous bound (a hang, not a speed limit).
inline bool WaitFor(const std::function<bool()>& done, int boundMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The same with the longer bound a whole scan may want on a loaded machine.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 120000)
{
    return WaitFor(done, limitMs);
}

// Serves the UI thread's events until all that was posted to it before the call has been
// delivered: a marker posted now comes after them.
inline bool ServePostedEvents(int boundMs = 60000)
{
    const auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return WaitFor([delivered] { return *delivered; }, boundMs);
}

// Serves the UI thread's events for ms, for work that leaves nothing to wait on.
inline void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
