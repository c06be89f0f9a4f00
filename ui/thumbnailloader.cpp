// The thumbnail maker of the multi-preview.
#include "ui/thumbnailloader.h"

#include "platform/heapmemory.h"
#include "platform/imageloader.h"

#include <algorithm>

// Requests for thumbnails are worked off one at a time on a low-priority thread. Request queues an
// entry under m_mutex and starts or wakes the thread; run takes the front entry, decodes it
// through MakeThumbnail with the lock released, and emits Loaded. The destructor sets m_abort,
// which ends the loop.
TThumbnailResult MakeThumbnail(const TThumbnailRequest& request)
{
    TThumbnailResult result;
    result.FileName = request.FileName;
    result.Generation = request.Generation;
    TImageLoadOptions options;
    options.Width = request.Size.width();
    options.Height = request.Size.height();
    options.EmbeddedThumbnail = request.UseExifThumbnail;
    options.RawMode = request.UseExifThumbnail ? rlmExifThumbnail : rlmEmbeddedPreview;
    options.RawHalfSize = true;
    TImageLoadResult loaded = LoadImage(request.FileName, options);
    if (!loaded.Ok || loaded.Image.isNull()) {
        result.Error = loaded.Error;
        return result;
    }
    QImage image = request.AdjustOrientation ? UprightImage(loaded.Image, loaded.Orientation) : loaded.Image;
    // Scaling comes after turning, so the upright shape is what fits the box. For 150 by 130, a
    // 6000 by 4000 picture becomes 150 by 100; turned only afterwards it would be 150 high and
    // overflow.
    result.Image = image.scaled(request.Size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    result.Ok = !result.Image.isNull();
    // A missing EXIF header leaves Exif null but does not make the thumbnail fail.
    if (std::optional<TExifHeader> exif = ReadExifHeader(request.FileName); exif && exif->HasExif)
        result.Exif = std::make_shared<const TExifHeader>(std::move(*exif));
    return result;
}

TThumbnailLoader::TThumbnailLoader(QObject* parent) : QThread(parent)
{
    qRegisterMetaType<TThumbnailResult>();
}

TThumbnailLoader::~TThumbnailLoader()
{
    {
        std::scoped_lock locker(m_mutex);
        // Set under the lock, so the worker cannot test its wait condition, miss the wake and
        // sleep on.
        m_abort = true;
        m_queue.clear();
        m_wake.notify_one();
    }
    // The lock is released by now, since run needs it to see m_abort; the members must outlive the
    // thread.
    wait();
}

void TThumbnailLoader::Request(const TThumbnailRequest& request)
{
    std::scoped_lock locker(m_mutex);
    if (m_abort)
        return;
    m_queue.push_back(request);
    if (!isRunning())
        start(QThread::LowPriority);
    else
        m_wake.notify_one();
}

void TThumbnailLoader::DropOlderThan(std::uint64_t generation)
{
    std::scoped_lock locker(m_mutex);
    // The entry being decoded has already left the queue and is still delivered, so the receiver
    // has to compare generations too.
    std::erase_if(m_queue, [generation](const TThumbnailRequest& r) { return r.Generation < generation; });
}

bool TThumbnailLoader::Idle() const
{
    std::scoped_lock locker(m_mutex);
    return !m_busy && m_queue.empty();
}

void TThumbnailLoader::run()
{
    for (;;) {
        TThumbnailRequest request;
        {
            std::unique_lock locker(m_mutex);
            m_wake.wait(locker, [this] { return !m_queue.empty() || m_abort; });
            if (m_abort)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the same lock as the removal, so Idle never finds the queue empty while a
            // taken request is not yet marked busy.
            m_busy = true;
        }
        TThumbnailResult result = MakeThumbnail(request);
        m_busy = false;
        if (!m_abort)
            emit Loaded(result);
        result = {};
        // The pictures the thumbnails were made from leave their memory free in the heap; it
        // goes back once the queue is empty and the release pays.
        std::unique_lock locker(m_mutex);
        const bool waiting = !m_queue.empty() || m_abort;
        locker.unlock();
        if (!waiting)
            ReleaseFreeHeapMemoryWhileIdle(locker, m_wake, [this] { return !m_queue.empty() || m_abort; });
    }
}
