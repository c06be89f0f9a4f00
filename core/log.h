// The optional diagnostic log of a scan or a command-line run.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QFile;

enum TLogMessageMode
{
    lmmSimple = 0,
    lmmFullTimeInfo = 1
};

// One text file, written line by line. WriteLine, Log and Add may be called from any
// thread: Lock guards the file, and each line is flushed before the lock is released.
// FileName, Open and Close belong to the owner's thread, before the workers start and
// after they end.
class TLog
{
public:
    TLog();
    ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    QString FileName() const { return m_fileName; }
    // A different name closes the file and opens (empties) the new one.
    void SetFileName(const QString& fileName);
    TLogMessageMode MessageMode() const { return m_messageMode.load(); }
    void SetMessageMode(TLogMessageMode mode) { m_messageMode.store(mode); }
    bool IsOpen() const { return m_isOpen.load(); }

    QString Name;

    bool Open();
    void Close();
    void WriteLine(const QString& text);
    void Log(int level, const QString& text);
    void Add(const QString& text);

private:
    std::mutex Lock;
    std::unique_ptr<QFile> LogFile;
    std::atomic<bool> m_isOpen = false;
    std::atomic<bool> m_failed = false;
    QString m_fileName;
    std::atomic<TLogMessageMode> m_messageMode = lmmFullTimeInfo;
};

// The program's log while logging is on, else null.
extern std::unique_ptr<TLog> AppLog;

// The only way the program logs: writes through AppLog when the setting EnableLog is on.
void LogLine(const QString& text);

// Only inside a catch block: logs "<action> failed: " and what the exception says (its
// what() for a std::exception). Never throws; a line it cannot make is lost.
void LogCaughtError(const QString& action) noexcept;
// The same, with the action's text made by makeAction() in there, where an allocation that
// fails (the very failure being logged, often) stays inside.
template <typename MakeAction> void LogCaughtError(MakeAction makeAction) noexcept
{
    try {
        LogCaughtError(QString(makeAction()));
    } catch (...) {
    }
}

// Five lines of system information, each followed by CR LF.
QString SystemInfoText();
