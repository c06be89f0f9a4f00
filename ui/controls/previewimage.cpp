// The picture pane of the previews and its display step.
#include "ui/controls/previewimage.h"

#include "core/settings.h"
#include "platform/imageloader.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
// A pane that has no size yet still decodes at a modest size, never at the full one.
constexpr int FallbackRequestSide = 256;
constexpr int MinimumRequestSide = 16;
} // namespace

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Qt does not erase the pane before painting, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Loaded is emitted on the loader thread; the queued connection runs Display on the pane's own
    // thread, where widgets and pixmaps may be used.
    connect(&m_loader, &TLoadImageThread::Loaded, this, &TPreviewImage::Display, Qt::QueuedConnection);
}

TPreviewImage::~TPreviewImage()
{
    m_loader.Stop();
}

QString TPreviewImage::CannotShowText()
{
    return QStringLiteral("This image cannot be shown.");
}

void TPreviewImage::RequestImage(const QString& fileName)
{
    // An empty name only forgets the waiting request: the shown picture stays, and a decode
    // already running still reaches Display.
    if (fileName.isEmpty()) {
        m_loader.DropPending();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The box is in screen pixels: a 300 x 200 pane at ratio 1.5 asks for 450 x 300.
    QSize size(qRound(width() * ratio), qRound(height() * ratio));
    // One short side is enough: 400 x 10 becomes 256 x 256. This also keeps out 0 x 0, which would
    // ask for a full-size decode.
    if (size.width() < MinimumRequestSide || size.height() < MinimumRequestSide)
        size = QSize(FallbackRequestSide, FallbackRequestSide);
    TPreviewRequest request;
    request.FileName = fileName;
    request.Size = size;
    request.RawMode = rlmFullDecode;
    request.RawHalfSize = true;
    request.Upright = m_settings ? m_settings->AdjustOrientation : true;
    m_loader.Request(std::move(request));
}

void TPreviewImage::ClearPreview(bool blank)
{
    ShownImage.clear();
    m_loader.DropPending();
    // Without blank the old picture stays on screen until the next result replaces it.
    if (blank) {
        m_picture = QImage();
        m_pixmap = QPixmap();
        m_failureText.clear();
        m_loadedFile.clear();
        update();
    }
}

bool TPreviewImage::LoaderIdle() const
{
    return m_loader.Idle();
}

void TPreviewImage::StopLoader()
{
    // This is final: the loader's abort flag is not reset, so a later RequestImage starts no
    // decode.
    m_loader.Stop();
}

void TPreviewImage::SetAutoShrink(bool on)
{
    m_autoShrink = on;
    update();
}

void TPreviewImage::SetAutoStretch(bool on)
{
    m_autoStretch = on;
    update();
}

void TPreviewImage::SetSmoothResize(bool on)
{
    m_smoothResize = on;
    update();
}

void TPreviewImage::SetZoom(double percent)
{
    m_zoom = std::clamp(percent, 1.0, 10000.0);
    update();
}

void TPreviewImage::Display(const TPreviewResult& result)
{
    result.HandOver.Receive();
    m_loadedFile = result.FileName;
    // A result marked Ok but with a null image is shown as a failure.
    if (result.Ok && !result.Image.isNull()) {
        // Turned upright on the loader thread when the request asked for it.
        m_picture = result.Image;
        m_pixmap = QPixmap::fromImage(m_picture);
        m_failureText.clear();
    } else {
        m_picture = QImage();
        m_pixmap = QPixmap();
        m_failureText = result.Error.isEmpty() ? QStringLiteral("The file cannot be decoded.") : result.Error;
    }
    // With settings present, each result overwrites what SetAutoShrink, SetAutoStretch and
    // SetSmoothResize set before.
    if (m_settings) {
        m_autoShrink = m_settings->AutoShrink;
        m_autoStretch = m_settings->AutoStretch;
        m_smoothResize = m_settings->SmoothResize;
    }
    if (!m_autoShrink && !m_autoStretch)
        m_zoom = 100.0;
    update();
    emit ImageLoaded(result);
    // Asked after ImageLoaded, because a directly connected listener may request the next file
    // there; the loader is then not idle and BecameIdle waits for a later result.
    if (m_loader.Idle())
        emit BecameIdle();
}

QSizeF TPreviewImage::PictureSize() const
{
    // At 100% a picture pixel is a pixel of the screen, also where a logical pixel is several.
    return QSizeF(m_picture.size()) / devicePixelRatioF();
}

double TPreviewImage::EffectiveZoom() const
{
    // A null picture has size 0 x 0, which would make the divisions below divide by zero.
    if (m_picture.isNull())
        return m_zoom;
    const QSizeF picture = PictureSize();
    // The tighter side decides: an 800 x 400 picture in a 400 x 300 pane gives min(50, 75) = 50%.
    const double fit = std::min(width() / picture.width(), height() / picture.height()) * 100.0;
    // One side sticking out makes the picture larger; one that fits exactly counts as not larger,
    // and its fit is then 100% or less only through rounding.
    const bool larger = picture.width() > width() || picture.height() > height();
    if (larger && m_autoShrink)
        return fit;
    if (!larger && m_autoStretch)
        return fit;
    return m_zoom;
}

QRectF TPreviewImage::PictureRect() const
{
    const double scale = EffectiveZoom() / 100.0;
    const QSizeF size = PictureSize() * scale;
    // The offsets turn negative when the picture exceeds the pane: 800 wide in 400 starts at -200,
    // so both sides are cut equally.
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

void TPreviewImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(m_failureText.isEmpty() ? QPalette::Window : QPalette::Button));
    if (!m_failureText.isEmpty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         CannotShowText() + QLatin1Char('\n') + m_failureText);
        return;
    }
    if (m_pixmap.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smoothResize);
    painter.drawPixmap(PictureRect(), m_pixmap, QRectF(m_pixmap.rect()));
}

void TPreviewImage::mouseReleaseEvent(QMouseEvent* event)
{
    // A single left release inside the pane emits DblClick; dragging out before letting go emits
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit DblClick();
    QWidget::mouseReleaseEvent(event);
}
