// The loader thread of a preview pane and the decode it runs.
#include "ui/controls/loadimagethread.h"

#include "platform/heapmemory.h"

#include <QFile>
#include <QFileInfo>

#include <span>

TPreviewResult DecodePreview(const TPreviewRequest& request)
{
    TPreviewResult result;
    // Filled in before the first check, so that each early return still says which request it
    // answers.
    result.Serial = request.Serial;
    result.FileName = request.FileName;
    const QFileInfo info(request.FileName);
    if (!info.exists() || !info.isFile()) {
        result.Error = QStringLiteral("The file does not exist.");
        return result;
    }
    // Tested on the size reported by the file system, before a byte of the file is read into
    // memory.
    if (info.size() > MaxImageFileBytes) {
        result.Error = QStringLiteral("The file is too large to be shown.");
        return result;
    }
    QFile file(request.FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("The file cannot be read: %1").arg(file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got so far and does not report a failure itself, so a read broken
    // off midway shows only here.
    if (file.error() != QFileDevice::NoError) {
        result.Error = QStringLiteral("The file cannot be read: %1").arg(file.errorString());
        return result;
    }
    // The span only points into bytes, which must stay alive and unchanged until both the decoding
    // and the EXIF reading below are done.
    const std::span<const std::byte> data(reinterpret_cast<const std::byte*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size()));
    TImageLoadOptions options;
    options.Width = request.Size.width();
    options.Height = request.Size.height();
    options.RawMode = request.RawMode;
    options.RawHalfSize = request.RawHalfSize;
    options.FormatHint = request.FileName;
    TImageLoadResult loaded = LoadImageFromMemory(data, options);
    if (!loaded.Ok) {
        result.Error = loaded.Error.isEmpty() ? QStringLiteral("The file cannot be decoded.") : loaded.Error;
        return result;
    }
    result.Ok = true;
    result.Image = std::move(loaded.Image);
    result.Orientation = loaded.Orientation;
    // A file without readable EXIF still counts as loaded. The header is shared and const, so
    // copies of the result passed through the signal all use one.
    if (std::optional<TExifHeader> exif = ReadExifHeader(data); exif && exif->HasExif)
        result.Exif = std::make_shared<const TExifHeader>(std::move(*exif));
    return result;
}

TLoadImageThread::TLoadImageThread(QObject* parent) : QThread(parent), m_decoder(DecodePreview)
{
    // Needed for the queued hand-over of Loaded, which copies the result from the loader thread to
    // the receiver's thread.
    qRegisterMetaType<TPreviewResult>();
}

TLoadImageThread::~TLoadImageThread()
{
    // Must happen here, while the mutex, the condition and the decoder that run() uses still
    // exist.
    Stop();
}

void TLoadImageThread::SetDecoder(TPreviewDecoder decoder)
{
    std::scoped_lock locker(m_mutex);
    m_decoder = std::move(decoder);
}

std::uint64_t TLoadImageThread::Request(TPreviewRequest request)
{
    std::scoped_lock locker(m_mutex);
    // Counted up under the lock; the first request gets 1, so 0 never stands for a request made
    // here.
    request.Serial = ++m_lastSerial;
    m_pending = std::move(request);
    // m_abort stays set after Stop, so a later request still gets a serial but is never decoded.
    if (m_abort)
        return m_lastSerial;
    // The thread starts with the first request. It may begin while the lock is held here; it then
    // waits for the mutex and finds m_pending already set, so no notification is needed.
    if (!isRunning())
        start(QThread::LowPriority);
    else
        m_wake.notify_one();
    return m_lastSerial;
}

void TLoadImageThread::DropPending()
{
    std::scoped_lock locker(m_mutex);
    m_pending.reset();
}

bool TLoadImageThread::Idle() const
{
    std::scoped_lock locker(m_mutex);
    // run() moves a request from pending to busy under this same lock, so a request just being
    // taken up is not mistaken for idle.
    return !m_busy && !m_pending;
}

void TLoadImageThread::Stop()
{
    {
        // The inner block releases the lock before wait(): run() needs the mutex to see m_abort,
        // and holding it here would block both threads for good.
        std::scoped_lock locker(m_mutex);
        m_abort = true;
        m_pending.reset();
        m_wake.notify_one();
    }
    wait();
}

void TLoadImageThread::run()
{
    for (;;) {
        TPreviewRequest request;
        TPreviewDecoder decoder;
        {
            std::unique_lock locker(m_mutex);
            m_wake.wait(locker, [this] { return m_pending || m_abort; });
            if (m_abort)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
            decoder = m_decoder;
            m_busy = true;
        }
        TPreviewResult result;
        try {
            result = decoder(request);
        } catch (const std::exception& e) {
            result = {};
            result.Error = QString::fromUtf8(e.what());
        }
        result.Serial = request.Serial;
        result.FileName = request.FileName;
        if (!result.Ok && result.Error.isEmpty())
            result.Error = QStringLiteral("The file cannot be decoded.");
        if (result.Ok && request.Upright && result.Orientation != 1) {
            result.Image = UprightImage(result.Image, result.Orientation);
            result.Orientation = 1;
        }
        // In the form the screen takes, so the UI thread does not convert every pixel.
        if (result.Ok && result.Image.format() != QImage::Format_RGB32)
            result.Image.convertTo(QImage::Format_RGB32);
        // Not busy before the hand-over, so that a listener of Loaded sees the loader idle
        // when nothing else is pending.
        m_busy = false;
        if (!m_abort)
            emit Loaded(result);
        result = {};
        // A whole picture decoded can leave tens of MB free in the heap; once nothing else
        // waits they go back, so that a window showing one preview does not keep them. Not after
        // every picture: a release holds up every thread that allocates, the UI thread too.
        std::unique_lock locker(m_mutex);
        const bool waiting = m_pending.has_value() || m_abort;
        locker.unlock();
        if (!waiting)
            ReleaseFreeHeapMemoryWhileIdle(locker, m_wake,
                                           [this] { return m_pending.has_value() || m_abort; });
    }
}
