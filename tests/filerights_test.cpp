// What a copy takes over from its original: the owner and group, the extended attributes
// (the tags and comments file managers write) and the permission bits, and never a
// set-user-ID or set-group-ID bit or a file capability on a copy whose owner or group could not
// be kept; attributes a destination refuses fail nothing.
#include "core/fileactions.h"
#include "platform/filerights.h"
#include "tests/testsupport.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// An owner and group that belong to no one here, for files the tests give away (root only).
constexpr uid_t OtherUser = 1234;
constexpr gid_t OtherGroup = 1234;

struct stat StatOf(const QString& name)
{
    struct stat st
    {};
    EXPECT_EQ(::lstat(QFile::encodeName(name).constData(), &st), 0) << name.toStdString();
    return st;
}

void SetMode(const QString& name, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode), 0) << name.toStdString();
}

std::optional<QByteArray> Attribute(const QString& file, const char* name)
{
    char value[256];
    const ssize_t n = ::getxattr(QFile::encodeName(file).constData(), name, value, sizeof value);
    if (n < 0)
        return std::nullopt;
    return QByteArray(value, static_cast<int>(n));
}

bool SetAttribute(const QString& file, const char* name, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(file).constData(), name, value.constData(),
                      static_cast<std::size_t>(value.size()), 0) == 0;
}

// A folder on a file system that keeps user extended attributes: the test home, the temporary
// folder or the build folder, the first that does. Invalid when none does.
std::unique_ptr<QTemporaryDir> FolderWithUserAttributes(QString& tried)
{
    for (const QString& base :
         {TestHomeDir(), QDir::tempPath() + "/", QCoreApplication::applicationDirPath() + "/"}) {
        auto dir = std::make_unique<QTemporaryDir>(base + "rights-XXXXXX");
        if (!dir->isValid())
            continue;
        const QString probe = dir->path() + "/probe";
        WriteTestFile(probe, "x");
        if (SetAttribute(probe, "user.probe", "1")) {
            QFile::remove(probe);
            return dir;
        }
        tried += base + " (" + QString::fromLocal8Bit(std::strerror(errno)) + ") ";
    }
    return nullptr;
}

// As the process's own user (and, for root, also for a file of another user): the copy has the
// original's owner, group, mode with its set-ID bits, and extended attributes.
TEST(FileRightsTest, ACopyKeepsOwnerModeAndExtendedAttributes)
{
    QString tried;
    const auto dir = FolderWithUserAttributes(tried);
    if (!dir)
        GTEST_SKIP() << "no file system here keeps user extended attributes; tried " << tried.toStdString();
    const QString folder = dir->path() + "/";
    const QString file = folder + "tagged.jpg";
    WriteTestFile(file, "picture");
    ASSERT_TRUE(SetAttribute(file, "user.xdg.tags", "holiday,beach"));
    ASSERT_TRUE(SetAttribute(file, "user.xdg.comment", "the good one"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), OtherUser, OtherGroup), 0);
    }
    // Set after the owner change, which clears the set-ID bits.
    SetMode(file, 06750);
    const struct stat before = StatOf(file);
    ASSERT_EQ(before.st_mode & 07777, 06750u);

    QString copy;
    QDir().mkpath(folder + "copies");
    ASSERT_EQ(CopyFileNoReplace(file, folder + "copies/", "tagged.jpg", copy).toStdString(), "");
    const struct stat after = StatOf(copy);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 06750u);
    EXPECT_EQ(Attribute(copy, "user.xdg.tags"), QByteArray("holiday,beach"));
    EXPECT_EQ(Attribute(copy, "user.xdg.comment"), QByteArray("the good one"));
}

// A destination that keeps no extended attributes at all (ramfs): the copy and the move go
// through without them, with the content and the mode.
TEST(FileRightsTest, AttributesTheDestinationRefusesFailNothing)
{
    QString tried;
    const auto dir = FolderWithUserAttributes(tried);
    if (!dir)
        GTEST_SKIP() << "no file system here keeps user extended attributes; tried " << tried.toStdString();
    const QString folder = dir->path() + "/";
    const QString mountPoint = folder + "ramfs/";
    QDir().mkpath(mountPoint);
    if (::mount("none", QFile::encodeName(mountPoint).constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "no right to mount a file system without extended attributes";
    struct TUnmount
    {
        QByteArray Point;
        ~TUnmount() { ::umount2(Point.constData(), MNT_DETACH); }
    } const unmount{QFile::encodeName(mountPoint)};
    for (const char* name : {"copied.jpg", "moved.jpg"}) {
        SCOPED_TRACE(name);
        const QString file = folder + name;
        WriteTestFile(file, name);
        ASSERT_TRUE(SetAttribute(file, "user.xdg.tags", "kept here"));
        SetMode(file, 0640);
        QString newName;
        TMoveNotes notes;
        const QString error = QByteArray(name) == "moved.jpg"
                                  ? MoveFileNoReplace(file, mountPoint, name, newName, nullptr, &notes)
                                  : CopyFileNoReplace(file, mountPoint, name, newName, nullptr, &notes);
        ASSERT_EQ(error.toStdString(), "");
        EXPECT_TRUE(notes.AttributesLost);
        EXPECT_EQ(ReadTestFile(newName), name);
        EXPECT_EQ(StatOf(newName).st_mode & 07777, 0640u);
        EXPECT_FALSE(Attribute(newName, "user.xdg.tags").has_value());
        EXPECT_EQ(QFile::exists(file), QByteArray(name) == "copied.jpg");
    }
}

// Stands in for fchown: gives what the case lets it give, refuses the rest as the system
// refuses a user who gives a file away.
enum class TGiven
{
    Nothing,
    Group,
    Everything,
    // The owner, while the group is silently left as it was, as a file system that sets every
    // file's group itself does.
    OwnerOnly,
};
TGiven s_given = TGiven::Nothing;
int GiveOnly(int fd, uid_t owner, gid_t group)
{
    if (s_given == TGiven::OwnerOnly)
        return ::fchown(fd, owner, static_cast<gid_t>(-1));
    if (s_given == TGiven::Nothing || (s_given == TGiven::Group && owner != static_cast<uid_t>(-1))) {
        errno = EPERM;
        return -1;
    }
    return ::fchown(fd, owner, group);
}

// A file capability (CAP_NET_BIND_SERVICE, effective), as setcap writes it.
QByteArray FileCapability()
{
    const std::uint32_t words[5] = {0x02000001u, 1u << 10, 0, 0, 0};
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
}

struct TOwnerCase
{
    const char* Name;
    TGiven Given;
    bool OwnerKept;
    bool GroupKept;
};

constexpr TOwnerCase OwnerCases[] = {
    {"OwnerAndGroupRefused", TGiven::Nothing, false, false},
    {"OnlyTheGroupGiven", TGiven::Group, false, true},
    {"BothGiven", TGiven::Everything, true, true},
    {"GroupLeftAsItWas", TGiven::OwnerOnly, true, false},
};

class RefusedOwnerTest : public ::testing::TestWithParam<TOwnerCase>
{};

// The owner change refused as it is to a user copying another user's file: the copy is the
// copier's and carries no set-ID bit and no file capability, whatever else it keeps. The same
// when only the group could not be kept.
TEST_P(RefusedOwnerTest, SetIdBitsAndCapabilitiesGoOnlyWithTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the original another owner to be refused";
    const QTemporaryDir dir(TestHomeDir() + "rights-XXXXXX");
    const QString folder = dir.path() + "/";
    const QString file = folder + "tool";
    WriteTestFile(file, "program");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), OtherUser, OtherGroup), 0);
    SetMode(file, 06755);
    const bool capability = SetAttribute(file, "security.capability", FileCapability());
    QDir().mkpath(folder + "copies");

    s_given = GetParam().Given;
    auto* const saved = ChangeOwnerCall;
    ChangeOwnerCall = GiveOnly;
    QString copy;
    const QString error = CopyFileNoReplace(file, folder + "copies/", "tool", copy);
    ChangeOwnerCall = saved;
    ASSERT_EQ(error.toStdString(), "");
    const struct stat after = StatOf(copy);
    EXPECT_EQ(after.st_uid, GetParam().OwnerKept ? OtherUser : ::geteuid());
    EXPECT_EQ(after.st_gid, GetParam().GroupKept ? OtherGroup : ::getegid());
    const bool bothKept = GetParam().OwnerKept && GetParam().GroupKept;
    EXPECT_EQ(after.st_mode & 07777, bothKept ? 06755u : 0755u);
    EXPECT_EQ(ReadTestFile(copy), "program");
    if (capability)
        EXPECT_EQ(Attribute(copy, "security.capability").has_value(), bothKept);
    else
        std::cout << "[          ] file capabilities not checked: this system refuses to set one\n";
}

INSTANTIATE_TEST_SUITE_P(Owners, RefusedOwnerTest, ::testing::ValuesIn(OwnerCases), CaseName);

// The same with a real refusal: an ordinary user copies a set-user-ID program of another
// user's, as one who is not in the program's group (neither owner nor group can be given) and as
// one who is (the group is kept, the owner cannot be given). Root plays that user in a child
// process; an ordinary user copies a system one.
struct TOrdinaryCopierCase
{
    const char* Name;
    bool InTheFilesGroup;
};

constexpr TOrdinaryCopierCase OrdinaryCopierCases[] = {
    {"NotInTheProgramsGroup", false},
    {"InTheProgramsGroup", true},
};

// The program's group, which the copier joins in the second case.
constexpr gid_t ProgramGroup = 4321;

class OrdinaryCopierTest : public ::testing::TestWithParam<TOrdinaryCopierCase>
{};

TEST_P(OrdinaryCopierTest, AnOrdinaryUserCopyingAnotherUsersSetIdProgramGetsNoSetIdBits)
{
    const bool inGroup = GetParam().InTheFilesGroup;
    if (::geteuid() != 0) {
        if (inGroup)
            GTEST_SKIP() << "only root can make a program of a group this user is in";
        for (const char* program : {"/usr/bin/passwd", "/usr/bin/su", "/bin/su", "/usr/bin/mount"}) {
            struct stat st
            {};
            if (::stat(program, &st) != 0 || (st.st_mode & S_ISUID) == 0 || st.st_uid == ::geteuid() ||
                ::access(program, R_OK) != 0)
                continue;
            const QTemporaryDir dir(TestHomeDir() + "rights-XXXXXX");
            QString copy;
            ASSERT_EQ(
                CopyFileNoReplace(QString::fromUtf8(program), dir.path(), "program", copy).toStdString(), "");
            const struct stat after = StatOf(copy);
            EXPECT_EQ(after.st_uid, ::geteuid());
            EXPECT_EQ(after.st_mode & (S_ISUID | S_ISGID), 0u) << program;
            return;
        }
        GTEST_SKIP() << "no readable set-user-ID program of another user here, and not root";
    }

    // Below the temporary folder, which every user may pass through; the test home may not be.
    QTemporaryDir dir(QDir::tempPath() + "/rights-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/";
    SetMode(folder, 0755);
    const QString file = folder + "tool";
    WriteTestFile(file, "root's program");
    if (inGroup) {
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, ProgramGroup), 0);
    }
    SetMode(file, 06755);
    const QString copies = folder + "copies/";
    QDir().mkpath(copies);
    ASSERT_EQ(::chown(QFile::encodeName(copies).constData(), OtherUser, OtherGroup), 0);

    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(result[0]);
        const gid_t groups[] = {ProgramGroup};
        if (::setgroups(inGroup ? 1 : 0, groups) != 0 || ::setgid(OtherGroup) != 0 ||
            ::setuid(OtherUser) != 0)
            ::_exit(2);
        QString copy;
        if (!CopyFileNoReplace(file, copies, "tool", copy).isEmpty())
            ::_exit(3);
        struct stat st
        {};
        if (::lstat(QFile::encodeName(copy).constData(), &st) != 0)
            ::_exit(4);
        [[maybe_unused]] const ssize_t n = ::write(result[1], &st, sizeof st);
        ::_exit(0);
    }
    ::close(result[1]);
    struct stat after
    {};
    const ssize_t got = ::read(result[0], &after, sizeof after);
    ::close(result[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: cannot become the other user, 3: the copy failed, 4: no copy";
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof after));
    EXPECT_EQ(after.st_uid, OtherUser);
    EXPECT_EQ(after.st_gid, inGroup ? ProgramGroup : OtherGroup);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_EQ(ReadTestFile(copies + "tool"), "root's program");
}

INSTANTIATE_TEST_SUITE_P(Copiers, OrdinaryCopierTest, ::testing::ValuesIn(OrdinaryCopierCases), CaseName);

// An access ACL (user::rw-, user:1234:r--, group::---, mask::r--, other::---) as the kernel keeps
// it in its extended attribute: the mode shows the mask, r, as the group bits, although the
// owning group may read nothing.
QByteArray NarrowingAcl()
{
    const std::uint16_t entries[][4] = {
        {0x01, 6, 0xFFFF, 0xFFFF}, {0x02, 4, 1234, 0},        {0x04, 0, 0xFFFF, 0xFFFF},
        {0x10, 4, 0xFFFF, 0xFFFF}, {0x20, 0, 0xFFFF, 0xFFFF},
    };
    QByteArray value("\x02\x00\x00\x00", 4);
    value.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return value;
}

struct TAclCase
{
    const char* Name;
    const char* FileSystem; // mounted for the destination
    bool TakesAcls;
};

const TAclCase AclCases[] = {
    {"ToAFileSystemWithoutAcls", "ramfs", false},
    {"ToAFileSystemWithAcls", "tmpfs", true},
};

class AclTest : public ::testing::TestWithParam<TAclCase>
{};

// A copy is never readable by more accounts than its original: where the destination refuses the
// ACL, the group bits come from the ACL's owning-group entry, not from its mask; where it takes
// it, the ACL comes along as it is.
TEST_P(AclTest, TheCopyIsNeverMoreOpenThanTheOriginal)
{
    const QTemporaryDir dir(TestHomeDir() + "acl-XXXXXX");
    const QString folder = dir.path() + "/";
    const QString mountPoint = folder + "dest/";
    QDir().mkpath(mountPoint);
    if (::mount("none", QFile::encodeName(mountPoint).constData(), GetParam().FileSystem, 0, nullptr) != 0)
        GTEST_SKIP() << "no right to mount a " << GetParam().FileSystem << " for the destination";
    struct TUnmount
    {
        QByteArray Point;
        ~TUnmount() { ::umount2(Point.constData(), MNT_DETACH); }
    } const unmount{QFile::encodeName(mountPoint)};
    const QString file = folder + "narrow.jpg";
    WriteTestFile(file, "picture");
    SetMode(file, 0640);
    if (!SetAttribute(file, "system.posix_acl_access", NarrowingAcl()))
        GTEST_SKIP() << "the test home keeps no ACLs: " << std::strerror(errno);
    ASSERT_EQ(StatOf(file).st_mode & 0777, 0640u);
    const QString probe = mountPoint + "probe";
    WriteTestFile(probe, "x");
    const bool destinationTakesAcls = SetAttribute(probe, "system.posix_acl_access", NarrowingAcl());
    QFile::remove(probe);
    if (destinationTakesAcls != GetParam().TakesAcls)
        GTEST_SKIP() << GetParam().FileSystem << (destinationTakesAcls ? " keeps" : " keeps no")
                     << " ACLs here";

    for (const char* kind : {"copy", "move"}) {
        SCOPED_TRACE(kind);
        if (!QFile::exists(file)) {
            WriteTestFile(file, "picture");
            SetMode(file, 0640);
            ASSERT_TRUE(SetAttribute(file, "system.posix_acl_access", NarrowingAcl()));
        }
        QString newName;
        const QString error = QByteArray(kind) == "copy"
                                  ? CopyFileNoReplace(file, mountPoint, "narrow.jpg", newName)
                                  : MoveFileNoReplace(file, mountPoint, "narrow.jpg", newName);
        ASSERT_EQ(error.toStdString(), "");
        EXPECT_EQ(ReadTestFile(newName), "picture");
        EXPECT_EQ(StatOf(newName).st_mode & 0777, GetParam().TakesAcls ? 0640u : 0600u);
        if (GetParam().TakesAcls) {
            EXPECT_EQ(Attribute(newName, "system.posix_acl_access"), NarrowingAcl());
        }
        QFile::remove(newName);
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, AclTest, ::testing::ValuesIn(AclCases), CaseName);

TEST(AclOwningGroupBitsTest, ReadsTheOwningGroupEntryUnderTheMask)
{
    const QByteArray acl = NarrowingAcl();
    EXPECT_EQ(AclOwningGroupBits(acl.constData(), static_cast<std::size_t>(acl.size())), 0u);
    QByteArray open = acl;
    open[4 + 2 * 8 + 2] = 5; // group::r-x, the mask r--
    EXPECT_EQ(AclOwningGroupBits(open.constData(), static_cast<std::size_t>(open.size())), 4u);
    EXPECT_EQ(AclOwningGroupBits(acl.constData(), 7), 0u);
    EXPECT_EQ(AclOwningGroupBits(nullptr, 0), 0u);
}

} // namespace
