// Lists the image files that a Lightroom catalog holds.
#pragma once

#include <QString>
#include <QStringList>

// True when the catalog was read: list then holds one full file name per catalogued
// image, ordered by name. On failure list keeps what it held before; errorText is empty
// for a missing catalog and says what went wrong otherwise. Any thread (it opens a connection
// of its own); the window calls it on a worker.
bool ReadLightroomCatalog(const QString& fileName, QStringList& list, QString& errorText);
