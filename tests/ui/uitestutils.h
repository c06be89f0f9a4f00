// Helpers of the window tests: answering a modal window from inside its own event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls act with the active modal window every few milliseconds until act returns true or
// the tries run out; the timer belongs to the caller's scope.
inline void WhenModal(QTimer& timer, std::function<bool(QWidget*)> act)
{
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [act, &timer] {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (act(modal))
                timer.stop();
    });
    timer.start();
}
