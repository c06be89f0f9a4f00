// Reads a saved project file back into the engine and the project.
#pragma once

#include <QByteArray>
#include <QString>

class TPyxFinder;
class TProject;

// Loads fileName into finder (groups, images, folders, samples) and project (file name, cache
// name). The file is outside input: on any fault errorText says what is wrong and neither
// finder nor project changes. Files that no longer exist are dropped; a file whose size or
// last-write time changed comes back unchecked. UI thread, while no scan runs.
bool LoadProject(const QString& fileName, TPyxFinder& finder, TProject& project, QString& errorText);

// The same from the file's bytes; fileName only names the project.
bool LoadProjectBytes(const QByteArray& bytes, const QString& fileName, TPyxFinder& finder, TProject& project,
                      QString& errorText);
