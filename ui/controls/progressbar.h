// The status bar's progress bar: a normal or a marquee (busy) style over one remembered range.
#pragma once

#include <QProgressBar>

enum TProgressBarStyle
{
    pbstNormal = 0,
    pbstMarquee,
};

// UI thread only. Qt draws a bar whose range is 0 to 0 as busy; the bar keeps the range set
// for the normal style apart, so switching back to normal brings the range back.
class TProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Position() const { return m_position; }
    // Nothing when the value is the current position.
    void SetPosition(int value);
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetRange(int min, int max);
    TProgressBarStyle Style() const { return m_style; }
    void SetStyle(TProgressBarStyle style);

signals:
    // Range, position or style changed; the taskbar mirror follows.
    void ProgressChanged();

private:
    void apply();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    TProgressBarStyle m_style = pbstNormal;
};
