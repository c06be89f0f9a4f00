// The taskbar entry's progress over the session bus.
#include "ui/controls/taskbarprogress.h"

#include "ui/controls/progressbar.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <algorithm>

// Follows one progress bar: its ProgressChanged signal runs Refresh, which turns range, position
// and style into a property map and broadcasts that on the session bus.
TTaskbarProgress::TTaskbarProgress(QObject* parent) : QObject(parent) {}

void TTaskbarProgress::Bind(TProgressBar* bar)
{
    // Without this, a bar followed earlier would go on triggering Refresh.
    if (m_bar)
        disconnect(m_bar, nullptr, this, nullptr);
    m_bar = bar;
    if (bar)
        connect(bar, &TProgressBar::ProgressChanged, this, &TTaskbarProgress::Refresh);
}

void TTaskbarProgress::SetMarquee(bool on)
{
    // Only stored; it reaches the dock with the next Refresh.
    m_marquee = on;
}

QString TTaskbarProgress::AppUri()
{
    return QStringLiteral("application://nimbrel.desktop");
}

QVariantMap TTaskbarProgress::LauncherProperties(int min, int max, int position, bool marquee)
{
    QVariantMap properties;
    if (marquee) {
        // A dock has no busy state; a bar standing still at some value would mislead.
        properties.insert(QStringLiteral("progress"), 0.0);
        properties.insert(QStringLiteral("progress-visible"), false);
        return properties;
    }
    const int span = max - min;
    // For 0 to 200 at position 50 this gives 0.25. An empty range gives 0 instead of a division by
    // zero, and a position outside the range is clamped.
    const double done = span > 0 ? std::clamp(double(position - min) / span, 0.0, 1.0) : 0.0;
    properties.insert(QStringLiteral("progress"), done);
    properties.insert(QStringLiteral("progress-visible"), span > 0 && position > min);
    return properties;
}

void TTaskbarProgress::Refresh()
{
    // The QPointer turns null when the bar is deleted.
    if (!m_bar)
        return;
    // Stored before the bus check, so LastSent is up to date even without a session bus.
    m_lastSent = LauncherProperties(m_bar->Min(), m_bar->Max(), m_bar->Position(),
                                    m_marquee || m_bar->Style() == pbstMarquee);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/nimbrel/LauncherEntry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << AppUri() << m_lastSent;
    bus.send(signal);
}
