// The status bar's progress bar.
#include "ui/controls/progressbar.h"

#include <algorithm>

// Keeps range, position and style apart from the values given to QProgressBar; a setter stores a
// change, lets apply push it to Qt and then emits ProgressChanged.
TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    apply();
}

void TProgressBar::SetPosition(int value)
{
    if (value == m_position)
        return;
    m_position = value;
    apply();
    emit ProgressChanged();
}

void TProgressBar::SetRange(int min, int max)
{
    if (min == m_min && max == m_max)
        return;
    m_min = min;
    // A max below min is raised to it, because std::clamp in apply needs ordered bounds.
    m_max = std::max(min, max);
    apply();
    emit ProgressChanged();
}

void TProgressBar::SetStyle(TProgressBarStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    apply();
    emit ProgressChanged();
}

void TProgressBar::apply()
{
    if (m_style == pbstMarquee) {
        setRange(0, 0);
        return;
    }
    setRange(m_min, m_max);
    // Only the drawn value is clamped; m_position keeps what was set.
    setValue(std::clamp(m_position, m_min, m_max));
}
