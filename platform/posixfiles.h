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

// One file system: an atomic rename that refuses to replace an existing name. Where the file
// system has no such rename, a hard link and unlink; where it has no hard links either, the
// name is first reserved by an empty file made exclusively and then renamed over. 0 on
// success, else errno; EEXIST when the name is taken.
int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to);

// The two calls RenameNativeNoReplace tries first, each returning -1 with errno set on
// failure like the system call. Tests put stand-ins here to play a file system that has
// neither; the program leaves them as they are.
struct TNoReplaceCalls
{
    int (*RenameNoReplace)(const char* from, const char* to);
    int (*Link)(const char* from, const char* to);
};
extern TNoReplaceCalls NoReplaceCalls;

// Text of a system error number, with the number.
QString SystemErrorText(int error);
