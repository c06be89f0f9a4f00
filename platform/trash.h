// Moving a file to the trash as the freedesktop trash specification lays it out, by a rename
// within the file's own file system and nothing else: a file that no usable trash can take
// stays where it is.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Moves the file into the home trash ($XDG_DATA_HOME/Trash) when it lies on the home trash's
// file system, else into the trash at the top of its own file system (TopFolderTrash); when
// the rename finds the two on different mounts of one device (a bind mount), into the trash
// at the top of the file's own mount point. The info file is written first. A name too long
// for its info file's name is shortened in the trash, its extension kept. Empty on success,
// else the reason (no closing full stop); the file is then untouched.
QString MoveToTrash(const QString& fileName);

// The trash of the file system whose top folder is top, for the user uid: "top/.Trash/uid"
// when "top/.Trash" is a real folder (no link) with the sticky bit, else "top/.Trash-uid";
// each is made when missing and must be a folder of the user's own, no link. Its "files" and
// "info" folders are made too. The trash with a trailing "/", or empty with the reason in
// error when neither can be used.
QByteArray TopFolderTrash(const QByteArray& top, uid_t uid, QString& error);

// The contents of an info file: the Path key (percent-encoded, "/" kept) and the
// DeletionDate in local time, to the second.
QByteArray TrashInfo(const QByteArray& path, time_t deletionTime);
