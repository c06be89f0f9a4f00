// A splitter whose panel collapses and comes back with a click on its grip band.
#include "ui/controls/whispersplitter.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

// The handles paint the band and translate mouse input, while the splitter holds the sizes and the
// collapsed state. A click or double click runs Toggle, which only chooses a target size;
// ApplySize then reads the panel's real size, decides whether a drag replaces that target, and
// resizes the panel. Toggle therefore has to be followed by ApplySize to have a visible effect.
// Sizes are exchanged only between the panel and its direct neighbour.
TWhisperSplitterHandle::TWhisperSplitterHandle(Qt::Orientation orientation, TWhisperSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    m_color = parent->NormalColor.isValid() ? parent->NormalColor : palette().color(QPalette::Button);
    setAttribute(Qt::WA_Hover);
}

TWhisperSplitter* TWhisperSplitterHandle::Owner() const
{
    // The cast holds because createHandle builds this handle type and the constructor accepts only
    // a TWhisperSplitter.
    return static_cast<TWhisperSplitter*>(splitter());
}

bool TWhisperSplitterHandle::IsControlHandle() const
{
    return Owner()->ControlHandle() == this;
}

void TWhisperSplitterHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    const QColor half(m_color.red() / 2, m_color.green() / 2, m_color.blue() / 2);
    // Across the handle's thickness: left to right beside a panel at the side, top to
    // bottom beside one at the top or bottom.
    QLinearGradient gradient(area.topLeft(),
                             orientation() == Qt::Horizontal ? area.topRight() : area.bottomLeft());
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(1, half);
    painter.fillRect(area, gradient);
    const QPixmap& grip = Owner()->GripBitmap();
    if (!grip.isNull())
        for (const QPoint& at : Owner()->GripPositions(size()))
            painter.drawPixmap(at, grip);
}

void TWhisperSplitterHandle::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position().toPoint();
    m_dragged = false;
    // m_clickToggled is left alone here: Qt sends press, release, double click, release, and the
    // double click needs to know what the first release did.
    m_afterDoubleClick = false;
    QSplitterHandle::mousePressEvent(event);
}

void TWhisperSplitterHandle::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && event->position().toPoint() != m_pressAt)
        m_dragged = true;
    QSplitterHandle::mouseMoveEvent(event);
}

void TWhisperSplitterHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes its drag first, so that ApplySize below sees the final panel size.
    QSplitterHandle::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !IsControlHandle())
        return;
    // The release that ends a double click is no click of its own.
    if (m_afterDoubleClick)
        m_afterDoubleClick = false;
    else
        m_clickToggled = !m_dragged && Owner()->Click(event->position().toPoint(), size());
    Owner()->ApplySize();
}

void TWhisperSplitterHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !IsControlHandle())
        return;
    // A double click toggles once, also when its first click already did in the grip band.
    if (!m_clickToggled)
        Owner()->Toggle();
    m_clickToggled = false;
    m_afterDoubleClick = true;
    Owner()->ApplySize();
}

void TWhisperSplitterHandle::enterEvent(QEnterEvent* event)
{
    QSplitterHandle::enterEvent(event);
    m_color = Owner()->HoverColor;
    update();
    if (Owner()->RestoreOnHover && IsControlHandle())
        Owner()->RestoreIfCollapsed();
}

void TWhisperSplitterHandle::leaveEvent(QEvent* event)
{
    QSplitterHandle::leaveEvent(event);
    m_color = Owner()->NormalColor;
    update();
}

TWhisperSplitter::TWhisperSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    NormalColor = palette().color(QPalette::Button);
    // Qt must not collapse a panel to nothing during a drag; collapsing goes to m_minSize through
    // ApplySize.
    setChildrenCollapsible(false);
}

QSplitterHandle* TWhisperSplitter::createHandle()
{
    return new TWhisperSplitterHandle(orientation(), this);
}

int TWhisperSplitter::ControlIndex() const
{
    if (m_control == nullptr)
        return -1;
    const int index = indexOf(m_control);
    // A panel between two others, or one that is not in this splitter, counts as no control at
    // all.
    return index == 0 || index == count() - 1 ? index : -1;
}

TWhisperSplitterHandle* TWhisperSplitter::ControlHandle() const
{
    const int index = ControlIndex();
    if (index < 0 || count() < 2)
        return nullptr;
    // handle(i) lies before widget i; the first widget's handle is the one after it.
    return static_cast<TWhisperSplitterHandle*>(handle(index == 0 ? 1 : index));
}

void TWhisperSplitter::SetControl(QWidget* panel)
{
    m_control = panel;
    // The panel's own minimum must be read before SetPanelMinimum overwrites it on the widget.
    if (panel != nullptr)
        m_panelMinimum = orientation() == Qt::Horizontal ? panel->minimumWidth() : panel->minimumHeight();
    m_restoreSize = m_targetSize = PanelSize();
    m_collapsed = false;
    SetPanelMinimum(PanelSize());
}

void TWhisperSplitter::SetMinSize(int size)
{
    m_minSize = size;
    if (m_control != nullptr)
        SetPanelMinimum(PanelSize());
}

// The splitter keeps a panel above its minimum size. The panel's own minimum holds for drags
// while it is open; only a panel given a smaller size (collapsed) gets a smaller minimum.
void TWhisperSplitter::SetPanelMinimum(int size)
{
    // With an own minimum of 100, a size of 250 keeps 100 and a size of 1 lowers it to 1. A panel
    // without a minimum gets m_minSize, but at least 1.
    int minimum = size < m_panelMinimum ? size : m_panelMinimum;
    if (minimum <= 0)
        minimum = std::max(1, m_minSize);
    if (orientation() == Qt::Horizontal)
        m_control->setMinimumWidth(minimum);
    else
        m_control->setMinimumHeight(minimum);
}

int TWhisperSplitter::PanelSize() const
{
    const int index = ControlIndex();
    if (index < 0)
        return 0;
    return orientation() == Qt::Horizontal ? m_control->width() : m_control->height();
}

void TWhisperSplitter::SetPanelSize(int size)
{
    const int index = ControlIndex();
    if (index < 0)
        return;
    // The minimum is lowered before setSizes, or Qt would hold a collapsing panel at its old
    // minimum.
    SetPanelMinimum(size);
    QList<int> list = sizes();
    const int neighbour = index == 0 ? 1 : index - 1;
    // Both share their present total, so other panels keep their sizes: out of 600, a panel of 200
    // leaves the neighbour 400.
    const int total = list[index] + list[neighbour];
    list[index] = std::min(size, total);
    list[neighbour] = total - list[index];
    setSizes(list);
}

void TWhisperSplitter::Toggle()
{
    if (ControlIndex() < 0)
        return;
    const int s = PanelSize();
    // The real size decides, not m_collapsed, so a panel dragged open after a collapse is
    // collapsed again. Its size is remembered first for the way back.
    if (m_minSize < s) {
        m_restoreSize = s;
        m_targetSize = m_minSize;
        m_collapsed = true;
    } else {
        m_targetSize = m_restoreSize;
        m_collapsed = false;
    }
}

QRect TWhisperSplitter::GripBand(const QSize& handleSize, int count)
{
    // A handle 200 high with 10 grips gives top 80 and a band 40 high. In a handle shorter than
    // the band, top turns negative and the whole height is clickable.
    const int top = (handleSize.height() - 4 * count) / 2;
    const int bottom = handleSize.height() - top;
    return QRect(0, top, handleSize.width(), bottom - top);
}

bool TWhisperSplitter::Click(const QPoint& at, const QSize& handleSize)
{
    if (!GripBand(handleSize, m_gripCount).contains(at))
        return false;
    Toggle();
    return true;
}

void TWhisperSplitter::ApplySize()
{
    if (ControlIndex() < 0)
        return;
    const int s = PanelSize();
    // After Toggle the panel still has either m_restoreSize or m_minSize, so the chosen target
    // stands. Another size comes from a drag: with 200 to restore and 1 as minimum, a panel now at
    // 260 keeps 260.
    if (s != m_restoreSize && s != m_minSize)
        m_targetSize = s;
    SetPanelSize(m_targetSize);
    // Read back from the panel, since the splitter may not grant exactly the size asked for.
    m_collapsed = m_minSize >= PanelSize();
    m_control->update();
}

void TWhisperSplitter::RestoreIfCollapsed()
{
    // An open panel is left as it is.
    if (PanelSize() > m_minSize)
        return;
    m_targetSize = m_restoreSize;
    m_collapsed = false;
    ApplySize();
}

QList<QPoint> TWhisperSplitter::GripPositions(const QSize& handleSize) const
{
    QList<QPoint> positions;
    if (m_gripBitmap.isNull())
        return positions;
    // Logical size, so a 32 pixel pixmap with a device pixel ratio of 2 counts as 16.
    const QSize grip = m_gripBitmap.deviceIndependentSize().toSize();
    const int n = m_gripCount;
    if (orientation() == Qt::Horizontal) {
        // Beside a panel at the side: grips one under the other.
        const int x = (handleSize.width() - grip.width()) / 2;
        // Centres the whole column: 10 grips of height 4 in a handle 200 high start at 80, in line
        // with GripBand.
        const int y = (handleSize.height() - n * grip.height()) / 2;
        for (int i = 0; i < n; ++i)
            positions.append(QPoint(x, y + i * grip.height()));
    } else {
        const int x = (handleSize.width() - n * grip.width()) / 2;
        const int y = (handleSize.height() - grip.height()) / 2;
        for (int i = 0; i < n; ++i)
            positions.append(QPoint(x + i * grip.width(), y));
    }
    return positions;
}
