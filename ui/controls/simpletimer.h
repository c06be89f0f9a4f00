// A light timer on the UI thread: an interval, a one-shot flag and one handler.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

// UI thread only; the handler runs there.
class TSimpleTimer : public QObject
{
    Q_OBJECT
public:
    using TTimerEvent = std::function<void(TSimpleTimer* sender)>;

    TSimpleTimer(std::int32_t interval, TTimerEvent onTimer, QObject* parent = nullptr);
    ~TSimpleTimer() override;

    bool Enabled() const { return m_enabled; }
    // On starts (or restarts) the timer, off stops it.
    void SetEnabled(bool on);
    // False at once for a zero interval; a running timer is stopped first and starts anew.
    bool Start();
    void Stop(bool clearEnabled = true);

    std::int32_t Interval() const { return m_interval; }
    void SetInterval(std::int32_t interval) { m_interval = interval; }
    bool OneShot = false;
    TTimerEvent OnTimer;

private:
    void tick();

    QTimer* m_timer;
    std::int32_t m_interval;
    bool m_enabled = false;
};
