// Program-wide texts and flags: the product's names, the settings-store path and the
// project-file scrambler's constants.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

// "Orvalis".
extern QString ProductTitle;
// The program file's version, four numbers joined by points.
extern QString AppVersion;
// ProductTitle, a blank and AppVersion; " (64-bit)" follows in a 64-bit build.
extern QString AppTitle;
// Base path of every settings-store access.
extern QString RegistryPath;
// The project-file scrambler's fixed prefix and its two keys (each below 256). The same
// values must serve every project file the program has ever written: never change them.
extern QString ScramblePrefix;
extern std::int32_t ScrambleKey1;
extern std::int32_t ScrambleKey2;
// True from the moment the command-line search starts until the process ends. Written
// only by the start-up thread before any worker exists; read by the workers.
extern std::atomic<bool> CommandLineMode;

// Hints of the folder list's three columns; lines are separated by a single CR.
extern const QString FolderListHints[3];

// Gives the texts above their start-up values. The values are also in place before
// main() runs, so code that starts without the start-up sequence (tests) sees them.
void AssignAppTexts();
