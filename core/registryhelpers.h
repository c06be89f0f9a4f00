// Typed reads and writes of single values in the sections of the program's settings store.
//
// A section is a key below RegistryPath ("Settings", "FiltFolders", ...). Each call opens the
// store for itself and keeps nothing, so any thread may call them; the settings object calls
// them from the UI thread or the start-up thread of a command-line run.
//
// Reads never fail: a missing section or value, or a value of another type or length, gives
// the default, and a read never creates anything. Writes replace the value whatever its former
// type and raise TSettingsStoreError when the store refuses them. Deletes report nothing.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>

// Stored as a 32-bit word, 1 or 0; any non-zero word reads as true.
bool ReadRegBool(const QString& section, const QString& name, bool defaultValue);
// A 32-bit word, signed.
std::int32_t ReadRegInteger(const QString& section, const QString& name, std::int32_t defaultValue);
// A 64-bit word, signed. A 32-bit word of that name (an older form of the value) is taken
// sign-extended.
std::int64_t ReadRegInt64(const QString& section, const QString& name, std::int64_t defaultValue);
// Eight bytes: an IEEE-754 double, little-endian.
double ReadRegFloat(const QString& section, const QString& name, double defaultValue);
// Like a float: days since 30 December 1899, local time.
TDateTime ReadRegDateTime(const QString& section, const QString& name, TDateTime defaultValue);
// Text up to its first NUL; an existing empty text reads as empty, not as the default.
QString ReadRegString(const QString& section, const QString& name, const QString& defaultValue);

void WriteRegBool(const QString& section, const QString& name, bool value);
void WriteRegInteger(const QString& section, const QString& name, std::int32_t value);
void WriteRegInt64(const QString& section, const QString& name, std::int64_t value);
void WriteRegFloat(const QString& section, const QString& name, double value);
void WriteRegDateTime(const QString& section, const QString& name, TDateTime value);
void WriteRegString(const QString& section, const QString& name, const QString& value);

// Deletes one value when it exists; never creates the section.
void DeleteRegValue(const QString& section, const QString& name);
// Deletes every value of the section, leaving its sub-sections alone; a value that cannot be
// deleted is passed over.
void DeleteRegSectionValues(const QString& section);
