// The loader thread of a preview pane: decodes the newest requested file off the UI thread
// and hands the picture over by a queued signal.
#pragma once

#include "platform/exifreader.h"
#include "platform/imageloader.h"
#include "platform/threadcheck.h"

#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One file to load. A request names the file, never an image record, so nothing it carries
// can be freed under it when rows are removed or a project is loaded.
struct TPreviewRequest
{
    QString FileName;
    // Box the picture is decoded for (the pane's size when it was asked); 0 x 0 is full size.
    QSize Size;
    TRawLoadMode RawMode = rlmFullDecode;
    bool RawHalfSize = true;
    // The picture comes turned upright by its EXIF orientation (the result's Orientation is
    // then 1), turned on the loader thread.
    bool Upright = false;
    // Given by the thread; tells a listener which request a result answers.
    std::uint64_t Serial = 0;
};

struct TPreviewResult
{
    std::uint64_t Serial = 0;
    QString FileName;
    bool Ok = false;
    // Why the file cannot be shown; set when Ok is false.
    QString Error;
    // As the file stores it, Orientation saying how to turn it upright; already upright (and
    // Orientation 1) when the request asked for it. In the screen's pixel format.
    QImage Image;
    int Orientation = 1;
    // The file's EXIF fields; null when it has none or they cannot be read.
    std::shared_ptr<const TExifHeader> Exif;
    [[no_unique_address]] TQueuedHandOver HandOver;
};
Q_DECLARE_METATYPE(TPreviewResult)

// The decode a request runs. DecodePreview is the real one; tests and benchmarks put their
// own in its place to see and pace what is decoded.
using TPreviewDecoder = std::function<TPreviewResult(const TPreviewRequest&)>;
// Loads through the imaging layer (every supported file type, camera RAW included) and
// reads the EXIF fields from the same bytes. Never throws.
TPreviewResult DecodePreview(const TPreviewRequest& request);

// Owned by its pane and driven from the UI thread; run() is the only code on the loader.
// m_mutex guards the pending request and is never held during a decode. Only the newest
// request is kept: a request made while another is pending replaces it, so a quick run of
// requests decodes at most the one already running and the last one.
class TLoadImageThread : public QThread
{
    Q_OBJECT

public:
    explicit TLoadImageThread(QObject* parent = nullptr);
    // Asks the thread to end and waits for the decode that runs, if any.
    ~TLoadImageThread() override;

    // Before the first request.
    void SetDecoder(TPreviewDecoder decoder);

    // Stores the request in place of any pending one and wakes (or starts) the thread.
    // Returns the serial that its result will carry.
    std::uint64_t Request(TPreviewRequest request);
    // Forgets the pending request; a decode that runs still ends and is handed over.
    void DropPending();
    // Not decoding and nothing pending.
    bool Idle() const;
    // Ends the thread: the pending request is dropped, the running decode is waited for.
    void Stop();

signals:
    // Emitted on the loader thread after every attempt, failed or not.
    void Loaded(const TPreviewResult& result);

protected:
    void run() override;

private:
    // std:: rather than Qt locks: the thread checker sees these, and a wait on Qt's wait
    // condition happens inside Qt where it cannot follow the mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<TPreviewRequest> m_pending;
    std::uint64_t m_lastSerial = 0;
    TPreviewDecoder m_decoder;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_busy{false};
};
