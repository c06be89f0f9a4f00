// The program's modal error, warning and yes/no boxes.
#pragma once

#include <QString>

#include <functional>

class QObject;

enum TMessageBoxKind
{
    mbkError = 0,
    mbkWarning,
    mbkConfirm
};

// Shows one box and returns true for Yes (the result is ignored for error and warning
// boxes). Always called on the UI thread; owner may be null.
using TMessageBoxHook =
    std::function<bool(TMessageBoxKind kind, const QString& caption, const QString& text, QObject* owner)>;

// Installed by the window when it exists, removed (an empty hook) when it closes. Without
// a hook the boxes write to standard error and ConfirmBox answers No.
void SetMessageBoxHook(TMessageBoxHook hook);

// Callable from any thread: a call from another thread is handed to the UI thread and
// waits until the box is closed.
void ErrorBox(const QString& text, QObject* owner = nullptr);
void WarningBox(const QString& text, QObject* owner = nullptr);
bool ConfirmBox(const QString& text, QObject* owner = nullptr);
