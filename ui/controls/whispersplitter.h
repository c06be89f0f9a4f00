// A splitter whose panel collapses and comes back with a click on the grip band or a double
// click, painted with a gradient and a row of grips that lights up under the mouse.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>

class TWhisperSplitter;

// The handle of a TWhisperSplitter: paints and turns mouse input into the splitter's
// commands. UI thread only.
class TWhisperSplitterHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    TWhisperSplitterHandle(Qt::Orientation orientation, TWhisperSplitter* parent);

    // The colour now (the normal one, or the hover one while the mouse is over it).
    QColor Color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool IsControlHandle() const;
    TWhisperSplitter* Owner() const;

    QColor m_color;
    QPoint m_pressAt;
    bool m_dragged = false;
    bool m_clickToggled = false;
    bool m_afterDoubleClick = false;
};

// The panel (Control) is the first or the last widget of the splitter; the handle beside it
// collapses it to MinSize and restores it. The size that counts is the panel's width in a
// horizontal splitter and its height in a vertical one. UI thread only.
class TWhisperSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit TWhisperSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Takes the panel (already a widget of the splitter) as the one to collapse; its
    // current size becomes the size to restore. A drag still keeps the panel's own minimum
    // size while it is open; collapsing takes it down to MinSize.
    void SetControl(QWidget* panel);
    QWidget* Control() const { return m_control; }
    // The handle beside Control, or null.
    TWhisperSplitterHandle* ControlHandle() const;

    void SetMinSize(int size);
    int MinSize() const { return m_minSize; }
    // Takes over the grip picture; a null pixmap draws no grip.
    void SetGripBitmap(const QPixmap& grip) { m_gripBitmap = grip; }
    const QPixmap& GripBitmap() const { return m_gripBitmap; }
    // Also the height of the click band: 4 pixels per grip.
    void SetGripCount(int count) { m_gripCount = count; }
    int GripCount() const { return m_gripCount; }

    bool RestoreOnHover = false;
    QColor NormalColor;
    QColor HoverColor = Qt::white;

    bool Collapsed() const { return m_collapsed; }
    int RestoreSize() const { return m_restoreSize; }
    int TargetSize() const { return m_targetSize; }
    int PanelSize() const;

    // Collapses when open, else sets the size to restore; the size changes in ApplySize.
    void Toggle();
    // Runs Toggle when at (in handle coordinates) lies in the grip band.
    bool Click(const QPoint& at, const QSize& handleSize);
    // Takes a dragged size as the size to keep, then gives the panel TargetSize.
    void ApplySize();
    void RestoreIfCollapsed();

    // The rectangle a click must hit: the handle's width, 4 x count high, centred vertically.
    static QRect GripBand(const QSize& handleSize, int count);
    // Where each grip is drawn in a handle of that size.
    QList<QPoint> GripPositions(const QSize& handleSize) const;

protected:
    QSplitterHandle* createHandle() override;

private:
    int ControlIndex() const;
    void SetPanelSize(int size);
    void SetPanelMinimum(int size);

    QPointer<QWidget> m_control;
    QPixmap m_gripBitmap;
    int m_gripCount = 10;
    int m_minSize = 1;
    // The panel's own minimum size when it was taken on; 0 for none.
    int m_panelMinimum = 0;
    bool m_collapsed = false;
    int m_restoreSize = 0;
    int m_targetSize = 0;
};
