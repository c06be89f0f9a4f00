// The full-size preview's picture view and its zoom steps.
#include "ui/controls/zoomimageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Paints one picture at a percentage zoom in a scroll area and turns clicks, wheel turns and drags
// into zoom steps or scrolling. The zoom, the viewport size and the scroll bar values together
// place the picture, so a change of zoom sets the bar ranges again before it repaints and emits
// ZoomChanged. A flag remembers whether the automatic fit still governs: while it is set a resize
// fits again, and after a zoom by hand or Fit a resize only renews the ranges. A failure text
// takes the place of the picture and leaves the zoom as it was.
double NextZoomIn(double zoom)
{
    if (zoom < 100) {
        const int whole = static_cast<int>(zoom);
        const auto* step = std::find(std::begin(ZoomSteps), std::end(ZoomSteps), whole);
        if (step != std::end(ZoomSteps) && step + 1 != std::end(ZoomSteps))
            return *(step + 1);
        // For a zoom between the steps, as a fit gives, the first larger step is taken: 42.5 gives
        // 50, and 3 gives 5.
        for (int s : ZoomSteps)
            if (s > zoom)
                return s;
        return 100;
    }
    // The limit is tested before adding: 1900 gives 2000 and 2000 stays. A fit that already lies
    // higher is kept too.
    if (zoom < MaxZoomStepIn)
        return zoom + 100;
    return zoom;
}

double NextZoomOut(double zoom)
{
    if (zoom <= 100) {
        // Dropping the fraction makes 33.7 count as step 33, so it goes out to 25 and not to the
        // barely different 33.
        const int whole = static_cast<int>(zoom);
        const auto* step = std::find(std::begin(ZoomSteps), std::end(ZoomSteps), whole);
        if (step != std::end(ZoomSteps) && step != std::begin(ZoomSteps))
            return *(step - 1);
        // The steps rise, so the last one below wins: 42 gives 33. At 5 nothing lies below and the
        // start value 5 comes back.
        double below = ZoomSteps[0];
        for (int s : ZoomSteps)
            if (s < zoom)
                below = s;
        return below;
    }
    return zoom - 100;
}

namespace {
// A magnifier with a plus or a minus, its hot spot in the middle of the glass.
QCursor MagnifierCursor(bool in)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wide white stroke goes first and the thin black one over it, which leaves a white rim
    // that keeps the cursor visible on dark pictures.
    for (const auto& [colour, width] :
         {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.drawLine(QPointF(18, 18), QPointF(28, 28));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        if (in)
            painter.drawLine(QPointF(12, 8), QPointF(12, 16));
    }
    return QCursor(pixmap, 12, 12);
}
} // namespace

QCursor TZoomImageView::ZoomInCursor()
{
    return MagnifierCursor(true);
}

QCursor TZoomImageView::ZoomOutCursor()
{
    return MagnifierCursor(false);
}

TZoomImageView::TZoomImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::NoFrame);
    viewport()->setCursor(ZoomInCursor());
    // Without tracking, moves arrive only while a button is held, which is all that dragging
    // needs.
    viewport()->setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TZoomImageView::SetImage(const QImage& image)
{
    m_image = image;
    m_pixmap = QPixmap::fromImage(image);
    m_failureText.clear();
    // Set even where neither option applies, so that a later resize tries the fit again, for
    // instance when the window becomes smaller than the picture.
    m_fitted = true;
    // Where neither option fits the picture, the zoom the user chose stays for the next one.
    ApplyAutoFit();
}

void TZoomImageView::SetFailure(const QString& text)
{
    m_image = QImage();
    m_pixmap = QPixmap();
    m_failureText = text;
    UpdateScrollBars();
    viewport()->update();
}

void TZoomImageView::Clear()
{
    // With an empty reason and no pixmap, paintEvent stops after filling the background.
    SetFailure(QString());
}

void TZoomImageView::SetAutoShrink(bool on)
{
    // Only stored; it takes effect at the next ApplyAutoFit, which SetImage and a resize of a
    // fitted view also run.
    m_autoShrink = on;
}

void TZoomImageView::SetAutoStretch(bool on)
{
    m_autoStretch = on;
}

void TZoomImageView::SetSmoothResize(bool on)
{
    m_smoothResize = on;
    viewport()->update();
}

double TZoomImageView::FitZoom() const
{
    if (m_image.isNull())
        return m_zoom;
    const QSize area = viewport()->size();
    // The smaller ratio lets both sides fit: a 1600 x 900 picture in an 800 x 600 viewport gives
    // min(0.5, 0.67), so 50%.
    return std::min(double(area.width()) / m_image.width(), double(area.height()) / m_image.height()) * 100.0;
}

void TZoomImageView::ApplyAutoFit()
{
    if (!m_image.isNull()) {
        const QSize area = viewport()->size();
        // One side too long is enough to count as larger. A picture of exactly the viewport's size
        // falls under stretch, which gives 100%.
        const bool larger = m_image.width() > area.width() || m_image.height() > area.height();
        if ((larger && m_autoShrink) || (!larger && m_autoStretch)) {
            m_zoom = FitZoom();
            m_fitted = true;
        }
    }
    UpdateScrollBars();
    viewport()->update();
    emit ZoomChanged(m_zoom);
}

void TZoomImageView::SetZoom(double percent)
{
    ZoomAt(percent, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void TZoomImageView::Fit()
{
    m_zoom = FitZoom();
    // Cleared so that a later resize keeps this zoom and does not apply shrink or stretch.
    m_fitted = false;
    UpdateScrollBars();
    viewport()->update();
    emit ZoomChanged(m_zoom);
}

// Keeps the picture point under viewportPoint where it is.
void TZoomImageView::ZoomAt(double zoom, const QPointF& viewportPoint)
{
    zoom = std::clamp(zoom, 1.0, 10000.0);
    // Must be taken before m_zoom changes, since PictureRect computes from it.
    const QRectF before = PictureRect();
    const QPointF relative = before.width() > 0
                                 ? QPointF((viewportPoint.x() - before.left()) / before.width(),
                                           (viewportPoint.y() - before.top()) / before.height())
                                 : QPointF(0.5, 0.5);
    m_zoom = zoom;
    m_fitted = false;
    // The ranges must grow before the values are set, because a scroll bar clamps its value to its
    // range.
    UpdateScrollBars();
    const double width = m_image.width() * m_zoom / 100.0;
    const double height = m_image.height() * m_zoom / 100.0;
    // Example: a picture 1000 wide at 100%, unscrolled in an 800 wide viewport, is clicked at x
    // 300, so relative is 0.3. At 200% the value is 0.3 x 2000 - 300 = 300, and the same point
    // stays under the mouse. Where the picture is narrower than the viewport the range is 0 and it
    // is centred instead.
    horizontalScrollBar()->setValue(qRound(relative.x() * width - viewportPoint.x()));
    verticalScrollBar()->setValue(qRound(relative.y() * height - viewportPoint.y()));
    viewport()->update();
    emit ZoomChanged(m_zoom);
}

void TZoomImageView::UpdateScrollBars()
{
    const QSize area = viewport()->size();
    const int width = m_image.isNull() ? 0 : qRound(m_image.width() * m_zoom / 100.0);
    const int height = m_image.isNull() ? 0 : qRound(m_image.height() * m_zoom / 100.0);
    // The range is the part that does not fit: 800 pixels of picture in a 600 wide viewport scroll
    // from 0 to 200.
    horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

QRectF TZoomImageView::PictureRect() const
{
    const QSize area = viewport()->size();
    const double width = m_image.width() * m_zoom / 100.0;
    const double height = m_image.height() * m_zoom / 100.0;
    // Centred where it is smaller than the window, scrolled where it is larger.
    const double left = width < area.width() ? (area.width() - width) / 2.0 : -horizontalScrollBar()->value();
    const double top =
        height < area.height() ? (area.height() - height) / 2.0 : -verticalScrollBar()->value();
    return QRectF(left, top, width, height);
}

void TZoomImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Button));
    if (!m_failureText.isEmpty()) {
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("This image cannot be shown.\n") + m_failureText);
        return;
    }
    if (m_pixmap.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smoothResize);
    painter.drawPixmap(PictureRect(), m_pixmap, QRectF(m_pixmap.rect()));
}

void TZoomImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fitted)
        ApplyAutoFit();
    else
        UpdateScrollBars();
}

void TZoomImageView::mousePressEvent(QMouseEvent* event)
{
    m_pressPoint = event->position().toPoint();
    m_pressScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    m_dragging = false;
    viewport()->setCursor(event->button() == Qt::RightButton ? ZoomOutCursor() : ZoomInCursor());
}

void TZoomImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mouseScroll || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - m_pressPoint;
    // Under 4 pixels the press still counts as a click. Once a drag has begun, moves back near the
    // press point go on scrolling.
    if (!m_dragging && moved.manhattanLength() < 4)
        return;
    m_dragging = true;
    viewport()->setCursor(Qt::ClosedHandCursor);
    // Counted from the values at the press, not from the last move, so the picture stays tied to
    // the mouse after running against an edge.
    horizontalScrollBar()->setValue(m_pressScroll.x() - moved.x());
    verticalScrollBar()->setValue(m_pressScroll.y() - moved.y());
}

void TZoomImageView::mouseReleaseEvent(QMouseEvent* event)
{
    viewport()->setCursor(ZoomInCursor());
    // The release that ends a drag must not zoom as a click would.
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    if (m_image.isNull())
        return;
    if (event->button() == Qt::LeftButton)
        ZoomAt(NextZoomIn(m_zoom), event->position());
    else if (event->button() == Qt::RightButton)
        ZoomAt(NextZoomOut(m_zoom), event->position());
}

void TZoomImageView::wheelEvent(QWheelEvent* event)
{
    if (m_image.isNull() || event->angleDelta().y() == 0)
        return;
    // One step for each event, however large its delta.
    ZoomAt(event->angleDelta().y() > 0 ? NextZoomIn(m_zoom) : NextZoomOut(m_zoom), event->position());
    event->accept();
}

void TZoomImageView::enterEvent(QEnterEvent* event)
{
    QAbstractScrollArea::enterEvent(event);
    emit MouseEntered();
}

void TZoomImageView::scrollContentsBy(int, int)
{
    // The deltas are not needed: PictureRect reads the scroll bars anew at each paint.
    viewport()->update();
}
