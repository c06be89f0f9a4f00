// The picture pane of the previews: a view painting one picture with the shrink, stretch,
// zoom and smoothing options, fed by a loader thread of its own.
#pragma once

#include "ui/controls/loadimagethread.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class TSettings;

// UI thread only. The pane asks its loader for a file at its own size; only the newest
// request is decoded, and its result is turned upright by the EXIF orientation (when the
// settings ask for it) and shown. A file that cannot be shown gives a plain pane in the
// button colour with the reason written on it, never the previous picture.
class TPreviewImage : public QWidget
{
    Q_OBJECT

public:
    explicit TPreviewImage(QWidget* parent = nullptr);
    ~TPreviewImage() override;

    // The settings read at each display (orientation, shrink, stretch, smoothing); without
    // them the view keeps its own options and pictures are turned upright.
    void SetSettings(TSettings* settings) { m_settings = settings; }

    // Loads fileName at the pane's present size; an empty name only drops what is queued.
    void RequestImage(const QString& fileName);
    // Forgets ShownImage and what is queued; with blank the view is emptied at once. A load
    // that already runs still ends and is shown.
    void ClearPreview(bool blank);
    bool LoaderIdle() const;
    // Ends the loader; it waits for the decode that runs.
    void StopLoader();

    // The view's own options, as the option buttons set them.
    void SetAutoShrink(bool on);
    void SetAutoStretch(bool on);
    void SetSmoothResize(bool on);
    // Percent; used where neither shrink nor stretch fits the picture.
    void SetZoom(double percent);
    bool AutoShrink() const { return m_autoShrink; }
    bool AutoStretch() const { return m_autoStretch; }
    bool SmoothResize() const { return m_smoothResize; }
    double Zoom() const { return m_zoom; }
    // The zoom the picture is painted at now (the fit when shrunk or stretched).
    double EffectiveZoom() const;

    // What is painted: the upright picture (null when blank or failed), and why a file
    // cannot be shown (empty when it can).
    const QImage& Picture() const { return m_picture; }
    const QString& FailureText() const { return m_failureText; }
    // File of the result shown last (failed or not), empty when blank.
    const QString& LoadedFile() const { return m_loadedFile; }

    TLoadImageThread& Loader() { return m_loader; }

    // Full name of the image the owner last asked the pane to show; empty for none. The
    // owner finds the record by it, so a removed row leaves nothing dangling here.
    QString ShownImage;

    // Text written on a pane whose file cannot be shown, above the reason.
    static QString CannotShowText();

signals:
    // A click or double click on the picture.
    void DblClick();
    // After every load attempt, on the UI thread, with what the attempt gave.
    void ImageLoaded(const TPreviewResult& result);
    // The loader has finished its work and has nothing queued.
    void BecameIdle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Display(const TPreviewResult& result);
    QRectF PictureRect() const;
    // The picture's size in the widget's (logical) pixels at 100%.
    QSizeF PictureSize() const;

    TLoadImageThread m_loader;
    TSettings* m_settings = nullptr;
    QImage m_picture;
    QPixmap m_pixmap;
    QString m_failureText;
    QString m_loadedFile;
    bool m_autoShrink = true;
    bool m_autoStretch = true;
    bool m_smoothResize = true;
    double m_zoom = 100.0;
};
