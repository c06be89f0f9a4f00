// Data races on purpose, for ThreadSanitizer to report: tests/sanitize/run-tsan runs every case
// and fails unless each one is reported. In each, a worker posts a queued call to the main thread
// and then, with nothing ordering the two, writes a Qt list element that the main thread touches
// while Qt delivers or disposes of that call. The races are ours alone, but the main thread's
// side runs under Qt's event loop and the slot object, so a suppression that names Qt's queue,
// slot objects or containers instead of the racing access itself hides them.
//
// Usage: tsan_canary CASE   (exit status 2 for an unknown case, 0 when no race was reported)
#include <QCoreApplication>
#include <QList>
#include <QSemaphore>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {
// Out of line, so that the report names the racing accesses by these functions.
[[gnu::noinline]] void WriteAfterPosting(QList<int>& values, int value)
{
    values[0] = value;
}

[[gnu::noinline]] int ReadInQueuedCall(const QList<int>& values)
{
    return values.at(0);
}

// Set on the main thread before the worker starts.
QList<int>* DoneList = nullptr;
std::thread::id MainThread;

[[gnu::noinline]] void MarkDoneOnDestroy(QList<int>& values)
{
    values[0] = -1;
}

// Marks the list done when the functor that holds it is destroyed on the main thread, which
// Qt does once the queued call has run; the worker's moved-from copies mark nothing. It holds
// no data, so that the list element is the only memory raced on.
struct TDoneMark
{
    ~TDoneMark()
    {
        if (std::this_thread::get_id() == MainThread)
            MarkDoneOnDestroy(*DoneList);
    }
};

// The queued call reads the element the worker writes once it has posted the call.
int ReadInCall(QCoreApplication& app)
{
    // Filled before the worker starts, so only the element itself is raced on.
    QList<int> values(1, 0);
    int seen = -1;
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &app,
            [&] {
                seen = ReadInQueuedCall(values);
                app.quit();
            },
            Qt::QueuedConnection);
        WriteAfterPosting(values, 1);
    });
    const int status = app.exec();
    worker.join();
    std::printf("tsan_canary: no race reported; the queued call read %d\n", seen);
    return status;
}

// The queued call's functor, destroyed on the main thread after the call, writes the element
// the worker writes once it has posted the call.
int WriteInDestroy(QCoreApplication& app)
{
    QList<int> values(1, 0);
    DoneList = &values;
    MainThread = std::this_thread::get_id();
    // Qt's semaphore holds the main thread until the worker has posted and let go of its own
    // reference to the call, so the main thread is the one that destroys it. The checker does
    // not see Qt's semaphore, so it orders nothing in its eyes.
    QSemaphore posted;
    std::thread worker([&] {
        QMetaObject::invokeMethod(
            &app, [&app, mark = TDoneMark()] { app.quit(); }, Qt::QueuedConnection);
        posted.release();
        WriteAfterPosting(values, 1);
    });
    posted.acquire();
    const int status = app.exec();
    worker.join();
    std::printf("tsan_canary: no race reported; the list holds %d\n", values.at(0));
    return status;
}

struct TCanaryCase
{
    const char* Name;
    int (*Run)(QCoreApplication& app);
};

constexpr TCanaryCase CanaryCases[] = {
    {"read-in-call", ReadInCall},
    {"write-in-destroy", WriteInDestroy},
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (const TCanaryCase& canary : CanaryCases)
        if (argc == 2 && std::strcmp(argv[1], canary.Name) == 0)
            return canary.Run(app);
    std::fprintf(stderr, "usage: tsan_canary CASE, where CASE is one of:");
    for (const TCanaryCase& canary : CanaryCases)
        std::fprintf(stderr, " %s", canary.Name);
    std::fprintf(stderr, "\n");
    return 2;
}
