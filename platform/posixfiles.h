// File-system calls on native (byte) names that Qt's file classes do not offer.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Makes the folder and every missing folder above it, each new one with the given mode (an
// existing one is left as it is). 0 on success, else the errno of the step that failed;
// ENOTDIR when a part of the path is there but no folder.
int MakeFolderPath(const QByteArray& folder, mode_t mode = 0700);
int MakeFolderPath(const QString& folder, mode_t mode = 0700);

// One file system: an atomic rename that refuses to replace an existing name (a hard link
// and unlink where the file system has no such rename). 0 on success, else errno; EEXIST
// when the name is taken.
int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to);

// Text of a system error number, with the number.
QString SystemErrorText(int error);
