// The instance marker held for the whole run.
#pragma once

#include <QString>

// An advisory lock on a file named after the marker in $XDG_RUNTIME_DIR (or the temp
// folder), held from construction to destruction. A second instance is never refused:
// the lock is taken without waiting and its outcome only shows in IsOwned.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString& name = QStringLiteral("KELDAMutex"));
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // The marker file could be opened (the handle is valid).
    bool IsValid() const { return m_fd >= 0; }
    // This process holds the lock (no other instance held it when this one started).
    bool IsOwned() const { return m_owned; }
    QString FileName() const { return m_fileName; }

private:
    QString m_fileName;
    int m_fd = -1;
    bool m_owned = false;
};
