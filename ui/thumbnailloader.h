// The thumbnail maker of the multi-preview: a thread that decodes the requested files at
// thumbnail size, in the order asked, and hands each picture over by a queued signal.
#pragma once

#include "platform/exifreader.h"
#include "platform/threadcheck.h"

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// A request names the file and the model generation it was made for, never a record.
struct TThumbnailRequest
{
    QString FileName;
    std::uint64_t Generation = 0;
    QSize Size{150, 130};
    bool UseExifThumbnail = false;
    bool AdjustOrientation = true;
};

struct TThumbnailResult
{
    QString FileName;
    std::uint64_t Generation = 0;
    bool Ok = false;
    QString Error;
    // Fitted into the requested size (small pictures stretched), upright when asked.
    QImage Image;
    // The file's EXIF fields; null when it has none.
    std::shared_ptr<const TExifHeader> Exif;
    [[no_unique_address]] TQueuedHandOver HandOver;
};
Q_DECLARE_METATYPE(TThumbnailResult)

// Made from a request on the loader thread; never throws.
TThumbnailResult MakeThumbnail(const TThumbnailRequest& request);

// Driven from the UI thread; m_mutex guards the queue and is never held during a decode.
class TThumbnailLoader : public QThread
{
    Q_OBJECT

public:
    explicit TThumbnailLoader(QObject* parent = nullptr);
    // Drops the queue, waits for the thumbnail being made.
    ~TThumbnailLoader() override;

    void Request(const TThumbnailRequest& request);
    // Forgets every queued request of an older generation than generation.
    void DropOlderThan(std::uint64_t generation);
    bool Idle() const;

signals:
    void Loaded(const TThumbnailResult& result);

protected:
    void run() override;

private:
    // std:: locks, which the thread checker can follow through the wait.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<TThumbnailRequest> m_queue;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_busy{false};
};
