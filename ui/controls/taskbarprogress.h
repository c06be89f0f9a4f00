// The progress of the program's taskbar (dock) entry, mirrored from a progress bar.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class TProgressBar;

// The desktop's dock hears of the progress through the com.canonical.Unity.LauncherEntry
// Update signal on the session bus, keyed by the program's desktop file. Where no session bus
// or no dock listens, nothing happens. UI thread only.
class TTaskbarProgress : public QObject
{
    Q_OBJECT
public:
    explicit TTaskbarProgress(QObject* parent = nullptr);

    // Follows the bar from now on; the bar may go away first.
    void Bind(TProgressBar* bar);
    // Sends the bar's state now (also when it has not changed).
    void Refresh();
    // A marquee shown for the bar whatever its style (the scan switches it off at its end).
    void SetMarquee(bool on);

    // The properties of one Update signal: the fraction done and whether it shows. A marquee,
    // a bar at its minimum and a bar without range show nothing.
    static QVariantMap LauncherProperties(int min, int max, int position, bool marquee);
    static QString AppUri();

    // The last properties sent, for tests.
    QVariantMap LastSent() const { return m_lastSent; }

private:
    QPointer<TProgressBar> m_bar;
    bool m_marquee = false;
    QVariantMap m_lastSent;
};
