// What a copy takes over from its original besides the bytes.
#include "platform/filerights.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

constexpr std::string_view AccessAcl = "system.posix_acl_access";

// What copying the attributes came to.
struct TAttributeCopy
{
    bool SomeRefused = false;
    // The original has an access ACL that the copy could not take: the group bits of the copy
    // must then come from it.
    bool AclRefused = false;
    mode_t AclGroupBits = 0;
};

TAttributeCopy CopyAttributes(int from, int to, bool ownerKept)
{
    TAttributeCopy result;
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, names.size() - at);
        at += length + 1;
        if (length == 0)
            continue;
        const std::string_view attribute(name, length);
        // File capabilities are rights like set-user-ID: they go only with the owner.
        if (!ownerKept && attribute == "security.capability")
            continue;
        if (!ValueOf(from, name, value))
            continue;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) == 0)
            continue;
        if (attribute == AccessAcl) {
            result.AclRefused = true;
            result.AclGroupBits = AclOwningGroupBits(value.data(), value.size());
        } else {
            result.SomeRefused = true;
        }
    }
    return result;
}

} // namespace

mode_t AclOwningGroupBits(const char* value, std::size_t size)
{
    // A little-endian version word, then entries of a 16-bit tag, 16-bit permissions and a
    // 32-bit id (linux/posix_acl_xattr.h).
    constexpr std::size_t Header = 4;
    constexpr std::size_t Entry = 8;
    constexpr std::uint16_t GroupObj = 0x04;
    constexpr std::uint16_t Mask = 0x10;
    auto word16 = [&](std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(value[at]) |
                                          static_cast<unsigned char>(value[at + 1]) << 8);
    };
    if (value == nullptr || size < Header || (size - Header) % Entry != 0 || word16(0) != 2 || word16(2) != 0)
        return 0;
    mode_t group = 0;
    mode_t mask = 07;
    bool found = false;
    for (std::size_t at = Header; at < size; at += Entry) {
        const std::uint16_t tag = word16(at);
        const auto perm = static_cast<mode_t>(word16(at + 2) & 07);
        if (tag == GroupObj) {
            group = perm;
            found = true;
        } else if (tag == Mask) {
            mask = perm;
        }
    }
    return found ? (group & mask) : 0;
}

int (*ChangeOwnerCall)(int fd, uid_t owner, gid_t group) = SystemChangeOwner;

int CopyFileRights(int from, int to, const struct stat& source, bool* attributesLost)
{
    // The owner first: a change of owner clears set-user-ID, which the mode below sets again
    // only where it may. A user who may not give the owner may still give his own group.
    if (ChangeOwnerCall(to, source.st_uid, source.st_gid) != 0)
        ChangeOwnerCall(to, static_cast<uid_t>(-1), source.st_gid);
    struct stat now
    {};
    const bool kept = ::fstat(to, &now) == 0 && now.st_uid == source.st_uid && now.st_gid == source.st_gid;
    const TAttributeCopy attributes = CopyAttributes(from, to, kept);
    if (attributesLost != nullptr)
        *attributesLost = attributes.SomeRefused;
    mode_t mode = source.st_mode & 07777;
    if (!kept)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (attributes.AclRefused)
        mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | (attributes.AclGroupBits << 3 & S_IRWXG);
    return ::fchmod(to, mode) == 0 ? 0 : errno;
}
