// What a copy takes over from its original besides the bytes: the owner and group, the
// extended attributes and the permission bits.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

// Gives the file open at to what the original open at from, with the status source, has: its
// owner and group where the process may give them, the extended attributes the file system
// takes (one refused is left out, it fails nothing; attributesLost tells), and the permission
// bits. A copy whose owner or group could not be kept loses set-user-ID and set-group-ID and
// takes no file capabilities: it must not carry rights its original's owner gave to himself
// alone. An access ACL the destination refuses narrows the group bits to the ACL's owning-group
// entry, since the bits the original shows for its group are the ACL's mask, which may be wider:
// the copy is never readable by more accounts than the original.
// 0 on success, else the errno of setting the permission bits, the one step that must work.
int CopyFileRights(int from, int to, const struct stat& source, bool* attributesLost = nullptr);

// The permission bits (rwx, 0 to 7) that an access ACL in its extended-attribute form gives the
// file's owning group, the mask applied; 0 when the value cannot be read as one.
mode_t AclOwningGroupBits(const char* value, std::size_t size);

// The owner change CopyFileRights makes, returning -1 with errno set on failure like fchown.
// Tests put a stand-in here to play an owner the process may not give; the program leaves it.
extern int (*ChangeOwnerCall)(int fd, uid_t owner, gid_t group);
