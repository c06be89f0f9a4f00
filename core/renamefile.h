// Renaming one image file in its folder: the checks of the new name, the rename on disk, and
// the record and signature-cache keys that follow it.
#pragma once

#include <QString>

class TPyxImage;

// Why fileName (name and extension together, no folder) cannot be the file's new name; empty
// when it can. Refused: empty, "." and "..", a "/" or a NUL anywhere.
QString CheckNewFileName(const QString& fileName);

// Renames oldFullName to newFileName (name and extension, no folder) in the same folder and
// never replaces a file that exists; empty on success, else the reason.
QString RenameFileNoReplace(const QString& oldFullName, const QString& newFileName);

// After the file was renamed on disk: the record takes the new name, and the entries of the
// named signature cache follow (RenameCacheKeys). UI thread, while no scan runs.
void RenameImageRecord(TPyxImage& image, const QString& newFullName, const QString& cacheName);

// The entries of the named signature cache under oldFullName move to newFullName, when the
// cache's files exist and are free (no scan holds them). A cache that cannot be opened is left
// as it is: it then simply misses the renamed file. Loads the cache's whole index, so a window
// calls it on a worker; any thread, while nothing else uses the cache.
void RenameCacheKeys(const QString& cacheName, const QString& oldFullName, const QString& newFullName);
