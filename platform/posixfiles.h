// File-system calls on native (byte) names that Qt's file classes do not offer.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

// Makes the folder and every missing folder above it, each new one with the given mode (an
// existing one is left as it is). 0 on success, else the errno of the step that failed;
// ENOTDIR when a part of the path is there but no folder. made, when given, is called with each
// folder made, just after it was made.
int MakeFolderPath(const QByteArray& folder, mode_t mode = 0700,
                   const std::function<void(const QByteArray& made)>& made = {});
int MakeFolderPath(const QString& folder, mode_t mode = 0700);

// The two statuses are of one file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);
// The name (a link not followed) holds the file known by its status.
bool NameHolds(const QByteArray& name, const struct stat& file);

// One file system: an atomic rename that refuses to replace an existing name. Where the file
// system has no such rename, a hard link, after which the old name is removed only while it
// still holds the file (RemoveNameIfStill); where it has no hard links either, the name is
// first reserved by an empty file made exclusively and then renamed over. A step that answers
// an error after it was carried out (the source is gone, the target holds its inode) counts as
// done. 0 on success, else errno; EEXIST when the name is taken.
int RenameNativeNoReplace(const QByteArray& from, const QByteArray& to);

// What RemoveNameIfStill did.
struct TNameRemoval
{
    enum TOutcome
    {
        nrRemoved, // the file is gone: unlinked (Error is set when the unlink answered one)
        nrGone,    // the name held nothing any more: another program removed or renamed it
        nrKept,    // the file is still there, under KeptAs
    };
    TOutcome Outcome = nrKept;
    // The errno of the step that failed, or that answered an error although it was done.
    int Error = 0;
    // nrKept: the name held another file than the one to remove.
    bool OtherFile = false;
    // nrKept: where the file that the name held is now: the name itself, or the hidden name
    // it was set aside under, when the name was taken again before it could go back.
    QByteArray KeptAs;
};

// Removes the name only while it holds the file that isTheFile accepts (it is given the name
// and the lstat of the file). The file is first renamed, within its own folder and without
// replacing anything, to a hidden name of ours (".NAME.1.orvalis-aside") that no other program
// gives to another file; it is tested there and only that name is unlinked. So a program that
// saves over the name meanwhile never loses its save: another file found there goes back under
// the name. A crash between the steps leaves the file under the hidden name.
TNameRemoval RemoveNameIfStill(const QByteArray& name,
                               const std::function<bool(const QByteArray&, const struct stat&)>& isTheFile);

// The calls the no-replace rename and the removal of a name make, each returning -1 with
// errno set on failure like the system call. Tests put stand-ins here to play a file system
// that lacks the first two, or whose calls answer an error; the program leaves them as they are.
struct TNoReplaceCalls
{
    int (*RenameNoReplace)(const char* from, const char* to);
    int (*Link)(const char* from, const char* to);
    int (*Rename)(const char* from, const char* to);
    int (*Unlink)(const char* name);
};
extern TNoReplaceCalls NoReplaceCalls;
// Called by RemoveNameIfStill with the name just before it takes the file aside, after every
// check its caller made; for tests that save over the name at the worst moment. Unset in the
// program.
extern std::function<void(const QByteArray& name)> NameRemovalHook;

// Called with a file just written, to make its content lasting before the next step relies on
// it: a copy before it is given its name, a trash info file before its file goes to the trash.
// Returns -1 with errno set on failure like fsync. Tests put a stand-in here to see when it is
// called and to play a disk that fails it; the program leaves it as it is.
extern int (*FileSyncCall)(int fd);

// Text of a system error number, with the number.
QString SystemErrorText(int error);
