// The program's modal error, warning and yes/no boxes.
#include "core/messageboxes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Written on the UI thread by the window; read by any thread that shows a box.
std::mutex hookLock;
TMessageBoxHook boxHook;

QString captionOf(TMessageBoxKind kind)
{
    switch (kind) {
    case mbkError:
        return QStringLiteral("Error");
    case mbkWarning:
        return QStringLiteral("Warning");
    case mbkConfirm:
        return QStringLiteral("Confirm");
    }
    return {};
}

bool writeToStandardError(TMessageBoxKind kind, const QString& text)
{
    const QByteArray line = (captionOf(kind) + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    return false;
}

bool showBox(TMessageBoxKind kind, const QString& text, QObject* owner)
{
    TMessageBoxHook hook;
    {
        std::scoped_lock lock(hookLock);
        hook = boxHook;
    }
    if (!hook)
        return writeToStandardError(kind, text);
    const QString caption = captionOf(kind);
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread())
        return hook(kind, caption, text, owner);
    // The box must be shown by the UI thread; the caller waits until it is closed.
    // Qt's queue orders the hand-over both ways; the atomic states that order in terms the
    // toolchain's thread checker can see too (Qt's own locking is outside its view).
    std::atomic<bool> answer{false};
    answer.store(false, std::memory_order_release);
    QMetaObject::invokeMethod(
        app,
        [&] {
            (void)answer.load(std::memory_order_acquire);
            answer.store(hook(kind, caption, text, owner), std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    return answer.load(std::memory_order_acquire);
}
} // namespace

void SetMessageBoxHook(TMessageBoxHook hook)
{
    std::scoped_lock lock(hookLock);
    boxHook = std::move(hook);
}

void ErrorBox(const QString& text, QObject* owner)
{
    showBox(mbkError, text, owner);
}

void WarningBox(const QString& text, QObject* owner)
{
    showBox(mbkWarning, text, owner);
}

bool ConfirmBox(const QString& text, QObject* owner)
{
    return showBox(mbkConfirm, text, owner);
}
