// What a copy takes over from its original besides the bytes.
#include "platform/filerights.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

int SystemChangeOwner(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

// The names of the file's extended attributes, NUL-separated; empty when it has none or the
// file system keeps none.
std::vector<char> AttributeNames(int fd)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        // The list grew between the two calls: asked again.
        if (errno != ERANGE)
            return {};
    }
    return {};
}

bool ValueOf(int fd, const char* name, std::vector<char>& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

void CopyAttributes(int from, int to, bool ownerKept)
{
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (length == 0)
            continue;
        // File capabilities are rights like set-user-ID: they go only with the owner.
        if (!ownerKept && std::string_view(name, length) == "security.capability")
            continue;
        if (ValueOf(from, name, value))
            ::fsetxattr(to, name, value.data(), value.size(), 0);
    }
}

} // namespace

int (*ChangeOwnerCall)(int fd, uid_t owner, gid_t group) = SystemChangeOwner;

int CopyFileRights(int from, int to, const struct stat& source)
{
    // The owner first: a change of owner clears set-user-ID, which the mode below sets again
    // only where it may. A user who may not give the owner may still give his own group.
    if (ChangeOwnerCall(to, source.st_uid, source.st_gid) != 0)
        ChangeOwnerCall(to, static_cast<uid_t>(-1), source.st_gid);
    struct stat now
    {};
    const bool kept = ::fstat(to, &now) == 0 && now.st_uid == source.st_uid && now.st_gid == source.st_gid;
    CopyAttributes(from, to, kept);
    mode_t mode = source.st_mode & 07777;
    if (!kept)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return ::fchmod(to, mode) == 0 ? 0 : errno;
}
