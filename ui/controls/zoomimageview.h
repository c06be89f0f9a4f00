// The full-size preview's picture view: zoom by steps, by mouse clicks and by the wheel,
// scrolling by the scroll bars and, when switched on, by dragging; auto-shrink, auto-stretch
// and smoothing as in the panes.
#pragma once

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>

// The zoom steps up to 100%, in percent.
inline constexpr int ZoomSteps[] = {5, 10, 25, 33, 50, 66, 75, 100};
constexpr double MaxZoomStepIn = 2000.0;

// The zoom one step in from zoom: the next step up to 100%, then 100 more each step up to
// 2000%, where it stays.
double NextZoomIn(double zoom);
// The zoom one step out: 100 less above 100%, the step before (or the largest below) up to
// 100%, never under the first step.
double NextZoomOut(double zoom);

// UI thread only.
class TZoomImageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TZoomImageView(QWidget* parent = nullptr);

    // Shows the picture and fits it as the options say; where they do not, the zoom stays.
    void SetImage(const QImage& image);
    // Shows why the picture cannot be shown, in place of a picture.
    void SetFailure(const QString& text);
    void Clear();
    const QImage& Image() const { return m_image; }
    const QString& FailureText() const { return m_failureText; }

    void SetAutoShrink(bool on);
    void SetAutoStretch(bool on);
    void SetSmoothResize(bool on);
    bool AutoShrink() const { return m_autoShrink; }
    bool AutoStretch() const { return m_autoStretch; }
    bool SmoothResize() const { return m_smoothResize; }
    double Zoom() const { return m_zoom; }
    // A zoom chosen by hand; shrink and stretch no longer apply until the next fit.
    void SetZoom(double percent);
    // The picture as large as the window shows it whole, also above 100%.
    void Fit();
    // Shrinks or stretches the picture as the options say; the zoom stays where neither does.
    void ApplyAutoFit();
    // Dragging with the left button scrolls instead of zooming.
    void SetMouseScroll(bool on) { m_mouseScroll = on; }
    bool MouseScroll() const { return m_mouseScroll; }

    static QCursor ZoomInCursor();
    static QCursor ZoomOutCursor();

signals:
    void ZoomChanged(double zoom);
    void MouseEntered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double FitZoom() const;
    void ZoomAt(double zoom, const QPointF& viewportPoint);
    void UpdateScrollBars();
    QRectF PictureRect() const;

    QImage m_image;
    QPixmap m_pixmap;
    QString m_failureText;
    bool m_autoShrink = false;
    bool m_autoStretch = false;
    bool m_smoothResize = false;
    bool m_fitted = true;
    bool m_mouseScroll = false;
    double m_zoom = 100.0;
    QPoint m_pressPoint;
    QPoint m_pressScroll;
    bool m_dragging = false;
};
