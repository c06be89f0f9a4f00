// Reads a saved project file back into the engine and the project.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>

class TPyxFinder;
class TProject;

// How far a read has come, read by another thread while the read runs, and its stop request.
struct TProjectReadProgress
{
    // Image records looked up on disk, of Total (known once the file is parsed).
    std::atomic<std::int32_t> Done{0};
    std::atomic<std::int32_t> Total{0};
    // Set by anyone: the read gives up at the next record, as a failure with an empty text.
    std::atomic<bool> Abort{false};
};

// Loads fileName into finder (groups, images, folders, samples) and project (file name, cache
// name). The file is outside input: on any fault errorText says what is wrong and neither
// finder nor project changes. Files that no longer exist are dropped; a file whose size or
// last-write time changed comes back unchecked. Every listed file is looked up on disk, so a
// window calls it on a worker thread, into an engine of its own (never one a scan or the
// window uses meanwhile); progress, when given, follows the look-ups and can stop the read.
bool LoadProject(const QString& fileName, TPyxFinder& finder, TProject& project, QString& errorText,
                 TProjectReadProgress* progress = nullptr);

// The same from the file's bytes; fileName only names the project.
bool LoadProjectBytes(const QByteArray& bytes, const QString& fileName, TPyxFinder& finder, TProject& project,
                      QString& errorText, TProjectReadProgress* progress = nullptr);
