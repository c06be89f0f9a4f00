// A light timer on the UI thread.
#include "ui/controls/simpletimer.h"

#include <QTimer>

// Start and Stop drive an owned QTimer that repeats until stopped, and each timeout goes through
// tick to the handler.
TSimpleTimer::TSimpleTimer(std::int32_t interval, TTimerEvent onTimer, QObject* parent)
    : QObject(parent), OnTimer(std::move(onTimer)), m_timer(new QTimer(this)), m_interval(interval)
{
    connect(m_timer, &QTimer::timeout, this, &TSimpleTimer::tick);
}

TSimpleTimer::~TSimpleTimer()
{
    Stop();
}

void TSimpleTimer::SetEnabled(bool on)
{
    if (on)
        Start();
    else
        Stop();
}

bool TSimpleTimer::Start()
{
    if (m_interval <= 0)
        return false;
    if (m_enabled)
        Stop();
    m_timer->start(m_interval);
    m_enabled = true;
    return true;
}

// With clearEnabled false the timer halts but Enabled still reports true.
void TSimpleTimer::Stop(bool clearEnabled)
{
    if (clearEnabled)
        m_enabled = false;
    m_timer->stop();
}

void TSimpleTimer::tick()
{
    // Stopping before the handler runs lets the handler call Start again for another round.
    if (OneShot)
        Stop();
    if (OnTimer)
        OnTimer(this);
}
