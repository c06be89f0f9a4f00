// File actions on real files in temporary folders: the trash with its info files, deleting,
// moving and copying with name collisions, across file systems, a source saved over while it
// is moved, a full or read-only destination, failures in the middle of a run, Stop (in the
// copy and in its check), a copy damaged before its check or not flushed before its name,
// sidecars, empty folders, and what goes back to the engine's results.
#include "core/fileactionresults.h"
#include "core/fileactions.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "tests/faultycalls.h"
#include "tests/testsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Derived from the last path component alone, so the expected bytes can be worked out again from
// the old path once the file is moved or gone. "content of a.jpg " is 17 bytes, and 37 of them
// make 629.
QByteArray Content(const QString& name)
{
    return ("content of " + QFileInfo(name).fileName() + " ").toUtf8().repeated(37);
}

QByteArray BigContent(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((std::uint32_t(i) * 7919u) >> 3);
    return bytes;
}

// Follows symbolic links. The word struct is needed in the return type because the function stat
// hides the type of that name. On failure the caller gets a zeroed structure and the test is
// marked as failed.
struct stat StatOf(const QString& name)
{
    struct stat st
    {};
    EXPECT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0) << name.toStdString();
    return st;
}

// What a scan records of the file as it is now.
TScanFacts FactsOf(const QString& name)
{
    const struct stat st = StatOf(name);
    return {st.st_size, 116444736000000000LL + st.st_mtim.tv_sec * 10000000LL + st.st_mtim.tv_nsec / 100};
}

void SetTimes(const QString& name, time_t seconds, long nanoseconds)
{
    // The first entry is the access time, the second the modification time. They differ, so
    // swapping them shows: 1300000000 s and 123456789 ns give an access time of 1299999000 s and
    // 61728394 ns.
    const timespec times[2] = {{seconds - 1000, nanoseconds / 2}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

// Uses lstat, so a symbolic link counts as present even when its target is gone. Any failure of
// the call counts as absent.
bool Exists(const QString& name)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0;
}

// A folder on another file system than the test home: /dev/shm when it is one, else a
// tmpfs mounted for the test when the process may mount; nullopt when neither works.
class TOtherFileSystem
{
public:
    TOtherFileSystem()
    {
        const dev_t home = StatOf(TestHomeDir()).st_dev;
        struct stat shm
        {};
        if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != home && ::access("/dev/shm", W_OK) == 0) {
            m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/nimbrel-test-XXXXXX"));
            if (m_dir->isValid())
                m_path = m_dir->path() + "/";
            // Once /dev/shm qualifies, the mount is not tried, even if the folder could not be
            // made; Path() is then empty and callers skip or fall back.
            return;
        }
        m_mountPoint = TestHomeDir() + "othermount/";
        QDir().mkpath(m_mountPoint);
        if (::mount("none", QFile::encodeName(m_mountPoint).constData(), "tmpfs", 0, "size=64m") == 0) {
            m_mounted = true;
            m_path = m_mountPoint;
        }
    }
    ~TOtherFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
    }
    // Ends with "/"; empty when there is no other file system.
    QString Path() const { return m_path; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_mountPoint;
    bool m_mounted = false;
    QString m_path;
};

// Declare it right after a successful mount: it then unmounts on any way out of the test body,
// also after a failed ASSERT. The fixture deletes its temporary folder later, when the mount
// inside it is gone.
struct TUnmountAtEnd
{
    QString MountPoint;
    ~TUnmountAtEnd() { ::umount2(QFile::encodeName(MountPoint).constData(), MNT_DETACH); }
};

// Makes a file unremovable for the duration: the immutable flag where the process has the
// right to set it (root), else a folder without write permission. Undone at the end.
class TUnremovable
{
public:
    explicit TUnremovable(const QString& file) : m_file(file)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            // The present flags are read first, because the set call replaces the whole set;
            // writing the immutable bit alone would clear the others.
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        // Root ignores folder permissions, so the read-only folder is tried for other users alone.
        // Removing a file needs write permission on its folder, not on the file, hence the chmod
        // of the parent; 0555 still allows reading.
        if (!m_immutable && ::geteuid() != 0) {
            m_folder = QFileInfo(file).path();
            m_readOnly = ::chmod(QFile::encodeName(m_folder).constData(), 0555) == 0;
        }
    }
    ~TUnremovable()
    {
        // The flag has to go before the fixture deletes its folder, since an immutable file cannot
        // be removed, not even by root. Opening it for reading is still allowed.
        if (m_immutable) {
            const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        if (m_readOnly)
            ::chmod(QFile::encodeName(m_folder).constData(), 0755);
    }
    bool Works() const { return m_immutable || m_readOnly; }

private:
    QString m_file;
    QString m_folder;
    bool m_immutable = false;
    bool m_readOnly = false;
};

class FileActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "actions-XXXXXX");
        ASSERT_TRUE(m_dir->isValid());
        m_root = m_dir->path() + "/";
    }

    QString Make(const QString& relative)
    {
        const QString name = m_root + relative;
        WriteTestFile(name, Content(name));
        return name;
    }

    static std::unique_ptr<TFileAction> RunAction(const TFileActionOptions& options, const QStringList& files)
    {
        auto action = std::make_unique<TFileAction>(options, files);
        action->Run();
        EXPECT_TRUE(action->Finished());
        return action;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

// By the freedesktop.org trash rules the home trash is the folder Trash in the user's data folder,
// which these tests expect at data/ in the test home.
QString TrashFolder()
{
    return TestHomeDir() + "data/Trash/";
}

TEST_F(FileActionsTest, TrashPutsFileAndInfoIntoTheHomeTrash)
{
    const QString file = Make("photos/a b.jpg");
    const QString other = Make("photos/kept.jpg");
    TFileActionOptions options;
    options.Action = paDeleteToRecycleBin;
    auto action = RunAction(options, {file});

    ASSERT_EQ(action->Items()[0].Outcome, foDone) << action->Items()[0].Error.toStdString();
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(other));
    EXPECT_EQ(ReadTestFile(TrashFolder() + "files/a b.jpg"), Content(file));
    const QByteArray info = ReadTestFile(TrashFolder() + "info/a b.jpg.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    const qsizetype at = info.indexOf("\nPath=");
    ASSERT_GE(at, 0) << info.toStdString();
    const QByteArray path = info.mid(at + 6, info.indexOf('\n', at + 1) - at - 6);
    EXPECT_EQ(QUrl::fromPercentEncoding(path), file);
    EXPECT_TRUE(info.contains("DeletionDate="));
}

TEST_F(FileActionsTest, TrashUsesTheTrashOfTheFilesOwnVolume)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString file = other.Path() + "volume-file.jpg";
    WriteTestFile(file, Content(file));
    const QString trash =
        QStorageInfo(other.Path()).rootPath() + "/.Trash-" + QString::number(::getuid()) + "/";
    const bool trashExisted = QFileInfo::exists(trash);

    EXPECT_EQ(MoveFileToTrash(file), QString());
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ReadTestFile(trash + "files/volume-file.jpg"), Content(file));
    EXPECT_TRUE(Exists(trash + "info/volume-file.jpg.trashinfo"));
    EXPECT_FALSE(Exists(TrashFolder() + "files/volume-file.jpg"));

    QFile::remove(trash + "files/volume-file.jpg");
    QFile::remove(trash + "info/volume-file.jpg.trashinfo");
    if (!trashExisted)
        QDir(trash).removeRecursively();
}

TEST_F(FileActionsTest, TrashFailureLeavesTheFileInPlace)
{
    // A volume of our own whose trash folder cannot be made: a plain file holds its name.
    const QString mountPoint = m_root + "notrash/";
    QDir().mkpath(mountPoint);
    if (::mount("none", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "no right to mount a file system without a usable trash";
    const TUnmountAtEnd unmount{mountPoint};
    const QString blocker = mountPoint + ".Trash-" + QString::number(::getuid());
    WriteTestFile(blocker, "not a folder");
    WriteTestFile(mountPoint + ".Trash", "not a folder");
    const QString file = mountPoint + "stays.jpg";
    WriteTestFile(file, Content(file));

    TFileActionOptions options;
    options.Action = paDeleteToRecycleBin;
    auto action = RunAction(options, {file});
    EXPECT_EQ(action->Items()[0].Outcome, foFailed);
    EXPECT_FALSE(action->Items()[0].Error.isEmpty());
    EXPECT_EQ(ReadTestFile(file), Content(file));
    EXPECT_EQ(action->MessageCount(), 1);
}

TEST_F(FileActionsTest, DeleteRemovesOnlyTheListedFiles)
{
    const QString a = Make("d/a.jpg");
    const QString b = Make("d/b.jpg");
    const QString keep = Make("d/keep.jpg");
    TFileActionOptions options;
    options.Action = paDelete;
    auto action = RunAction(options, {a, b});
    EXPECT_EQ(action->DoneCount(), 2);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_EQ(ReadTestFile(keep), Content(keep));
    EXPECT_FALSE(Exists(TrashFolder() + "files/a.jpg"));
}

struct TMoveCase
{
    const char* Name;
    TPerformAction Action;
    bool KeepStructure;
};

// FileActionsTest already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in Test a second time.
class MoveCopyTest : public FileActionsTest, public ::testing::WithParamInterface<TMoveCase>
{};

// Two files of one name from two folders and a file already at the destination: nothing is
// replaced, every file ends under a name of its own with its own content.
TEST_P(MoveCopyTest, NameCollisionsNeverOverwrite)
{
    const TMoveCase& c = GetParam();
    const QString one = Make("src/one/pic.jpg");
    const QString two = Make("src/two/pic.jpg");
    const QString dest = m_root + "dest/";
    TFileActionOptions options;
    options.Action = c.Action;
    options.Destination = dest;
    options.KeepFolderStructure = c.KeepStructure;
    const QString folderOne = c.KeepStructure ? dest + QFileInfo(one).path().mid(1) + "/" : dest;
    const QString folderTwo = c.KeepStructure ? dest + QFileInfo(two).path().mid(1) + "/" : dest;
    WriteTestFile(folderOne + "pic.jpg", "was here first");

    auto action = RunAction(options, {one, two});
    ASSERT_EQ(action->DoneCount(), 2) << action->MessagesFrom(0).join('\n').toStdString();
    EXPECT_EQ(ReadTestFile(folderOne + "pic.jpg"), "was here first");
    EXPECT_EQ(action->Items()[0].NewName, folderOne + "pic (1).jpg");
    EXPECT_EQ(ReadTestFile(folderOne + "pic (1).jpg"), Content(one));
    const QString twoName = c.KeepStructure ? folderTwo + "pic.jpg" : folderTwo + "pic (2).jpg";
    EXPECT_EQ(action->Items()[1].NewName, twoName);
    EXPECT_EQ(ReadTestFile(twoName), Content(two));
    EXPECT_EQ(Exists(one), c.Action == paCopy);
    EXPECT_EQ(Exists(two), c.Action == paCopy);
}

constexpr TMoveCase MoveCases[] = {
    {"MoveFlat", paMove, false},
    {"MoveKeepingStructure", paMove, true},
    {"CopyFlat", paCopy, false},
    {"CopyKeepingStructure", paCopy, true},
};
INSTANTIATE_TEST_SUITE_P(Actions, MoveCopyTest, ::testing::ValuesIn(MoveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileActionsTest, MoveOntoItselfIsRefused)
{
    const QString file = Make("here/self.jpg");
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = m_root + "here";
    options.KeepFolderStructure = false;
    auto action = RunAction(options, {file});
    EXPECT_EQ(action->Items()[0].Outcome, foFailed);
    EXPECT_EQ(ReadTestFile(file), Content(file));
    EXPECT_EQ(QDir(m_root + "here").entryList(QDir::Files).size(), 1);
}

TEST_F(FileActionsTest, CopyKeepsTimesAndPermissions)
{
    const QString file = Make("times/old.jpg");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    SetTimes(file, 1300000000, 123456789);
    TFileActionOptions options;
    options.Action = paCopy;
    options.Destination = m_root + "copies/";
    QDir().mkpath(options.Destination);
    options.KeepFolderStructure = false;
    const struct stat a = StatOf(file);
    auto action = RunAction(options, {file});
    ASSERT_EQ(action->Items()[0].Outcome, foDone) << action->Items()[0].Error.toStdString();
    const QString copy = options.Destination + "old.jpg";
    EXPECT_EQ(action->Items()[0].NewName, copy);
    // The times the original had when it was copied; reading either file afterwards may set its
    // access time to now.
    const struct stat b = StatOf(copy);
    EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
    EXPECT_EQ(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
    EXPECT_EQ(b.st_atim.tv_sec, a.st_atim.tv_sec);
    EXPECT_EQ(b.st_atim.tv_nsec, a.st_atim.tv_nsec);
    EXPECT_EQ(b.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadTestFile(copy), Content(file));
}

TEST_F(FileActionsTest, MoveAcrossFileSystemsCopiesChecksAndRemoves)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    ASSERT_NE(StatOf(other.Path()).st_dev, StatOf(m_root).st_dev);
    const QString big = m_root + "far/big.raw";
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((std::uint32_t(i) * 7919u) >> 3);
    WriteTestFile(big, bytes);
    SetTimes(big, 1400000000, 987654321);
    const struct stat before = StatOf(big);
    const QString small = Make("far/small.jpg");

    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = other.Path() + "moved/";
    QDir().mkpath(options.Destination);
    options.KeepFolderStructure = false;
    auto action = RunAction(options, {big, small});
    ASSERT_EQ(action->DoneCount(), 2) << action->MessagesFrom(0).join('\n').toStdString();
    EXPECT_FALSE(Exists(big));
    EXPECT_FALSE(Exists(small));
    const QString moved = options.Destination + "big.raw";
    EXPECT_EQ(ReadTestFile(moved), bytes);
    const struct stat after = StatOf(moved);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadTestFile(options.Destination + "small.jpg"), Content(small));
}

// What happens to the source's name while the copy runs: an editor saves a new version (written
// apart, then renamed over the name), or the file is deleted. The original's name is never
// removed then: what it holds stays, the checked copy stays under its name, and the move is
// listed as failed with both names.
struct TChangedSourceCase
{
    const char* Name;
    bool SaveNewVersion; // else the file is deleted
};

constexpr TChangedSourceCase ChangedSourceCases[] = {
    {"NewVersionSavedOverIt", true},
    {"Deleted", false},
};

class ChangedSourceTest : public FileActionsTest, public ::testing::WithParamInterface<TChangedSourceCase>
{};

TEST_P(ChangedSourceTest, MoveAcrossFileSystemsKeepsBoth)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "changed/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 11);
    WriteTestFile(big, bytes);
    const QString saved = m_root + "changed/.big.raw.saving";
    const QByteArray newVersion = "the newly saved version";
    WriteTestFile(saved, newVersion);
    const QString dest = other.Path() + "changeddest/";
    QDir().mkpath(dest);

    bool changed = false;
    CopyProgressHook = [&](const QString&, std::int64_t written) {
        if (changed || written < 1024 * 1024)
            return;
        changed = true;
        if (GetParam().SaveNewVersion)
            ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(big).constData()), 0);
        else
            ASSERT_EQ(::unlink(QFile::encodeName(big).constData()), 0);
    };
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = dest;
    options.KeepFolderStructure = false;
    auto action = RunAction(options, {big});
    CopyProgressHook = nullptr;
    ASSERT_TRUE(changed);

    // A deleted original leaves its copy as the file: the move counts as done, and says so.
    EXPECT_EQ(action->Items()[0].Outcome, GetParam().SaveNewVersion ? foFailed : foDone);
    EXPECT_EQ(ReadTestFile(big), GetParam().SaveNewVersion ? newVersion : QByteArray("<missing>"));
    EXPECT_EQ(ReadTestFile(dest + "big.raw"), bytes);
    ASSERT_EQ(action->MessageCount(), 1);
    const QString message = action->MessagesFrom(0).join("");
    if (GetParam().SaveNewVersion)
        EXPECT_EQ(message, big + ": The file changed while it was moved. It was left in place as " + big +
                               ", and the copy of it as it was before the change is " + dest + "big.raw.");
    else
        EXPECT_EQ(message, big +
                               ": The file was deleted or renamed by another program while it was moved. "
                               "Its copy is " +
                               dest + "big.raw.");
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"big.raw"});
}

INSTANTIATE_TEST_SUITE_P(Sources, ChangedSourceTest, ::testing::ValuesIn(ChangedSourceCases), CaseName);

// After the last check, just before the original goes: an editor saves a new version over its
// name, another program deletes it, or the removal answers an error (done or not). The saved
// version is never the one removed, and the file's content is afterwards under a name the
// failure list gives; nothing of ours is left behind.
struct TRemovalCase
{
    const char* Name;
    enum TWhat
    {
        SaveOver,
        Delete,
        RemovalAnswersEio,
        RemovalRefused,
        // Setting the original aside is refused while another program deletes it, or saves a
        // new version over it.
        AsideRefusedWhileDeleted,
        AsideRefusedWhileSavedOver,
    } What;
    TFileOutcome Outcome;
    const char* Message; // %1 the original, %2 the copy
};

const TRemovalCase RemovalCases[] = {
    {"NewVersionSavedJustBeforeRemoval", TRemovalCase::SaveOver, foFailed,
     "%1: The file changed while it was moved. It was left in place as %1, and the copy of it as it was "
     "before the change is %2."},
    {"DeletedJustBeforeRemoval", TRemovalCase::Delete, foDone,
     "%1: The file was deleted or renamed by another program while it was moved. Its copy is %2."},
    {"RemovalDoneButAnsweredEio", TRemovalCase::RemovalAnswersEio, foDone,
     "%1: Removing the original answered Input/output error (error 5), but it is gone. Its copy is %2."},
    {"RemovalRefused", TRemovalCase::RemovalRefused, foFailed,
     "%1: The original could not be removed after copying: Input/output error (error 5)"},
    {"AsideRefusedWhileDeleted", TRemovalCase::AsideRefusedWhileDeleted, foDone,
     "%1: The file was deleted or renamed by another program while it was moved. Its copy is %2."},
    {"AsideRefusedWhileSavedOver", TRemovalCase::AsideRefusedWhileSavedOver, foFailed,
     "%1: The file changed while it was moved. It was left in place as %1, and the copy of it as it was "
     "before the change is %2."},
};

// Where the new version that another program saves over a name comes from.
QByteArray s_savingName;

void SaveOverName(const char* name)
{
    ::rename(s_savingName.constData(), name);
}

void DeleteName(const char* name)
{
    ::unlink(name);
}

class RemovalTest : public FileActionsTest, public ::testing::WithParamInterface<TRemovalCase>
{};

TEST_P(RemovalTest, NothingIsLost)
{
    const TRemovalCase& c = GetParam();
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString folder = m_root + "removal/";
    const QString big = folder + "big.raw";
    const QByteArray bytes = BigContent(2 * 1024 * 1024 + 7);
    WriteTestFile(big, bytes);
    const QByteArray newVersion = "the newly saved version";
    WriteTestFile(folder + "saving", newVersion);
    const QString dest = other.Path() + "removaldest/";
    QDir().mkpath(dest);

    int hookCalls = 0;
    NameRemovalHook = [&](const QByteArray& name) {
        ++hookCalls;
        if (c.What == TRemovalCase::SaveOver) {
            ASSERT_EQ(::rename(QFile::encodeName(folder + "saving").constData(), name.constData()), 0);
        }
        if (c.What == TRemovalCase::Delete) {
            ASSERT_EQ(::unlink(name.constData()), 0);
        }
    };
    TCallFaults faults;
    if (c.What == TRemovalCase::RemovalAnswersEio)
        faults.Unlink = {EIO, true, "orvalis-aside"};
    if (c.What == TRemovalCase::RemovalRefused)
        faults.Unlink = {EIO, false, "orvalis-aside", 1};
    // Only the rename of the original itself: the copy's rename starts in the destination.
    s_savingName = QFile::encodeName(folder + "saving");
    if (c.What == TRemovalCase::AsideRefusedWhileDeleted)
        faults.RenameNoReplace = {EIO, false, "removal/big.raw", 1, DeleteName};
    if (c.What == TRemovalCase::AsideRefusedWhileSavedOver)
        faults.RenameNoReplace = {EIO, false, "removal/big.raw", 1, SaveOverName};
    int faulted = 0;
    std::unique_ptr<TFileAction> action;
    {
        const TFaultyCalls faulty(faults);
        TFileActionOptions options;
        options.Action = paMove;
        options.Destination = dest;
        options.KeepFolderStructure = false;
        action = RunAction(options, {big});
        faulted = TFaultyCalls::Calls().Faulted;
    }
    NameRemovalHook = nullptr;
    ASSERT_EQ(hookCalls, 1);
    EXPECT_EQ(faulted, c.What == TRemovalCase::SaveOver || c.What == TRemovalCase::Delete ? 0 : 1);

    EXPECT_EQ(action->Items()[0].Outcome, c.Outcome) << action->Items()[0].Error.toStdString();
    ASSERT_EQ(action->MessageCount(), 1);
    EXPECT_EQ(action->MessagesFrom(0).join(""),
              QString::fromUtf8(c.Message).replace("%1", big).replace("%2", dest + "big.raw"));
    switch (c.What) {
    case TRemovalCase::SaveOver:
    case TRemovalCase::AsideRefusedWhileSavedOver:
        EXPECT_EQ(ReadTestFile(big), newVersion);
        EXPECT_EQ(ReadTestFile(dest + "big.raw"), bytes);
        break;
    case TRemovalCase::Delete:
    case TRemovalCase::RemovalAnswersEio:
    case TRemovalCase::AsideRefusedWhileDeleted:
        EXPECT_FALSE(Exists(big));
        EXPECT_EQ(ReadTestFile(dest + "big.raw"), bytes);
        EXPECT_EQ(action->Items()[0].NewName, dest + "big.raw");
        break;
    case TRemovalCase::RemovalRefused:
        EXPECT_EQ(ReadTestFile(big), bytes);
        EXPECT_FALSE(Exists(dest + "big.raw"));
        break;
    }
    for (const QString& place : {folder, dest})
        for (const QString& name : QDir(place).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.contains("orvalis")) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovalTest, ::testing::ValuesIn(RemovalCases), CaseName);

// An in-place edit that puts the modification time back (tools that keep it, "touch -r"),
// during the copy or during its read-back: the change time, which no program can set back,
// gives it away, and the edited original stays.
struct TSameTimeEditCase
{
    const char* Name;
    bool DuringCopy; // else during the read-back of the finished copy
    const char* Message;
};

const TSameTimeEditCase SameTimeEditCases[] = {
    {"EditedDuringCopy", true, "The file changed while it was copied."},
    {"EditedDuringCheck", false,
     "The file changed while it was moved. It was left in place as %1, and the copy of it as it was before "
     "the change is %2."},
};

class SameTimeEditTest : public FileActionsTest, public ::testing::WithParamInterface<TSameTimeEditCase>
{};

TEST_P(SameTimeEditTest, TheEditedOriginalStays)
{
    const TSameTimeEditCase& c = GetParam();
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "edited/big.raw";
    QByteArray bytes = BigContent(3 * 1024 * 1024 + 3);
    WriteTestFile(big, bytes);
    SetTimes(big, 1500000000, 5000);
    const struct stat before = StatOf(big);
    const QString dest = other.Path() + "editeddest/";
    QDir().mkpath(dest);
    QByteArray edited = bytes;
    edited.replace(0, 6, "EDITED");

    bool done = false;
    auto edit = [&] {
        if (done)
            return;
        done = true;
        const int fd = ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "EDITED", 6, 0), 6);
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(big).constData(), times, 0), 0);
    };
    if (c.DuringCopy)
        CopyProgressHook = [&](const QString&, std::int64_t written) {
            if (written >= 2 * 1024 * 1024)
                edit();
        };
    else
        CheckProgressHook = [&](const QString&, std::int64_t) { edit(); };
    QString newName;
    const QString error = MoveFileNoReplace(big, dest, "big.raw", newName);
    CopyProgressHook = nullptr;
    CheckProgressHook = nullptr;
    ASSERT_TRUE(done);
    const struct stat after = StatOf(big);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);

    EXPECT_EQ(error, QString::fromUtf8(c.Message).replace("%1", big).replace("%2", dest + "big.raw"));
    EXPECT_EQ(ReadTestFile(big), edited);
    EXPECT_EQ(ReadTestFile(dest + "big.raw"), c.DuringCopy ? QByteArray("<missing>") : bytes);
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), c.DuringCopy ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Edits, SameTimeEditTest, ::testing::ValuesIn(SameTimeEditCases), CaseName);

// The original gets a new modification time while it is copied, its content as it was (a program
// at work on it, "touch"): the copy is called off and the original stays as it is now.
class TouchedDuringCopyTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(TouchedDuringCopyTest, TheOriginalStays)
{
    TOtherFileSystem other;
    if (GetParam() == paMove && other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "touched/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 9);
    WriteTestFile(big, bytes);
    SetTimes(big, 1500000000, 0);
    const QString dest = (other.Path().isEmpty() ? m_root : other.Path()) + "toucheddest/";
    QDir().mkpath(dest);
    bool touched = false;
    CopyProgressHook = [&](const QString&, std::int64_t written) {
        if (touched || written < 2 * 1024 * 1024)
            return;
        touched = true;
        SetTimes(big, 1600000000, 0);
    };
    QString newName;
    const QString error = GetParam() == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName)
                                               : CopyFileNoReplace(big, dest, "big.raw", newName);
    CopyProgressHook = nullptr;
    ASSERT_TRUE(touched);
    EXPECT_EQ(error, "The file changed while it was copied.");
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_EQ(StatOf(big).st_mtim.tv_sec, 1600000000);
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, TouchedDuringCopyTest, ::testing::Values(paMove, paCopy),
                         [](const auto& info) {
                             return std::string(info.param == paMove ? "Move" : "Copy");
                         });

// One file system seen through two mounts (a bind mount): the rename between them fails as
// across file systems although the device is the same, and the file is copied, checked and its
// original removed as it is across file systems.
TEST_F(FileActionsTest, AMoveIntoABindMountOfTheSameFileSystemCopies)
{
    QDir().mkpath(m_root + "real/in");
    const QString view = m_root + "view/";
    QDir().mkpath(view);
    if (::mount(QFile::encodeName(m_root + "real").constData(), QFile::encodeName(view).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no right to make a bind mount";
    const TUnmountAtEnd unmount{view};
    const QString file = Make("bindsrc/a.jpg");
    ASSERT_EQ(StatOf(file).st_dev, StatOf(view).st_dev);
    QString newName;
    EXPECT_EQ(MoveFileNoReplace(file, view + "in/", "a.jpg", newName), QString());
    EXPECT_EQ(newName, view + "in/a.jpg");
    EXPECT_EQ(ReadTestFile(m_root + "real/in/a.jpg"), Content(file));
    EXPECT_FALSE(Exists(file));
}

// A rename within one file system that was carried out but answered an error counts as done.
TEST_F(FileActionsTest, AMoveWhoseRenameAnsweredAnErrorIsDone)
{
    const QString file = Make("answered/a.jpg");
    const QString dest = m_root + "answereddest/";
    QDir().mkpath(dest);
    TCallFaults faults;
    faults.RenameNoReplace = {EIO, true, "a.jpg"};
    const TFaultyCalls faulty(faults);
    QString newName;
    EXPECT_EQ(MoveFileNoReplace(file, dest, "a.jpg", newName), QString());
    EXPECT_EQ(TFaultyCalls::Calls().Faulted, 1);
    EXPECT_EQ(newName, dest + "a.jpg");
    EXPECT_EQ(ReadTestFile(newName), Content(file));
    EXPECT_FALSE(Exists(file));
}

// A delete of a file of the results: a version saved over the name after the last look, just
// before the removal, is not the one deleted.
TEST_F(FileActionsTest, ADeleteNeverRemovesAVersionSavedJustBefore)
{
    const QString file = Make("savedover/a.jpg");
    const struct stat scanned = StatOf(file);
    const QString saving = m_root + "savedover/.a.jpg.saving";
    WriteTestFile(saving, "the newly saved version");
    int hookCalls = 0;
    NameRemovalHook = [&](const QByteArray& name) {
        ++hookCalls;
        ASSERT_EQ(::rename(QFile::encodeName(saving).constData(), name.constData()), 0);
    };
    TFileActionOptions options;
    options.Action = paDelete;
    const TScanFacts facts{scanned.st_size, 116444736000000000LL + scanned.st_mtim.tv_sec * 10000000LL +
                                                scanned.st_mtim.tv_nsec / 100};
    TFileAction action(options, std::vector<TScannedFile>{{file, facts}});
    action.Run();
    NameRemovalHook = nullptr;
    ASSERT_EQ(hookCalls, 1);
    EXPECT_EQ(action.Items()[0].Outcome, foFailed);
    EXPECT_EQ(action.MessagesFrom(0).join(""),
              file + ": The file changed since the scan; scan again before deleting it.");
    EXPECT_EQ(ReadTestFile(file), "the newly saved version");
    EXPECT_EQ(QDir(m_root + "savedover").entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
}

// A version saved over the name before the delete, and the name taken again by a third one while
// the saved version is set aside and looked at: both stay, and the message says where the saved
// one is.
QByteArray s_takenAgainName;

void TakeNameAgain(const char*)
{
    const int fd = ::open(s_takenAgainName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, "third", 5);
        ::close(fd);
    }
}

TEST_F(FileActionsTest, ADeleteSaysWhereTheSavedVersionIsWhenItsNameIsTakenAgain)
{
    const QString file = Make("takenagain/a.jpg");
    const TScanFacts facts = FactsOf(file);
    const QString saving = m_root + "takenagain/.a.jpg.saving";
    WriteTestFile(saving, "the newly saved version");
    NameRemovalHook = [&](const QByteArray& name) {
        ASSERT_EQ(::rename(QFile::encodeName(saving).constData(), name.constData()), 0);
    };
    s_takenAgainName = QFile::encodeName(file);
    TCallFaults faults;
    // The rename that puts the saved version back under its name finds the name taken.
    faults.RenameNoReplace = {EEXIST, false, "orvalis-aside", 1, TakeNameAgain};
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction action(options, std::vector<TScannedFile>{{file, facts}});
    int faulted = 0;
    {
        const TFaultyCalls faulty(faults);
        action.Run();
        faulted = TFaultyCalls::Calls().Faulted;
    }
    NameRemovalHook = nullptr;
    ASSERT_EQ(faulted, 1);
    const QString aside = m_root + "takenagain/.a.jpg.1.orvalis-aside";
    EXPECT_EQ(action.Items()[0].Outcome, foFailed);
    EXPECT_EQ(action.MessagesFrom(0).join(""),
              file + ": The file changed since the scan; scan again before deleting it. It is kept as " +
                  aside + ", since its name was taken again meanwhile.");
    EXPECT_EQ(ReadTestFile(aside), "the newly saved version");
    EXPECT_EQ(ReadTestFile(file), "third");
}

// A name of 255 bytes, the longest there is: the hidden name a delete or a move sets the original
// aside under is cut to fit, never inside a character, and the file goes.
struct TLongAsideCase
{
    const char* Name;
    QString FileName;
};

const TLongAsideCase LongAsideCases[] = {
    {"Ascii", QString(251, QLatin1Char('a')) + ".jpg"},
    {"TwoByteCharacters", QString(125, QChar(0xE9)) + ".jpeg"},
};

class LongAsideNameTest : public FileActionsTest, public ::testing::WithParamInterface<TLongAsideCase>
{};

TEST_P(LongAsideNameTest, TheDeleteAndTheMoveStillWork)
{
    const QString& name = GetParam().FileName;
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    const QString deleted = Make("longaside/" + name);
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction remove(options, std::vector<TScannedFile>{{deleted, FactsOf(deleted)}});
    remove.Run();
    EXPECT_EQ(remove.Items()[0].Outcome, foDone) << remove.Items()[0].Error.toStdString();
    EXPECT_FALSE(Exists(deleted));

    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString moved = Make("longaside/" + name);
    QString newName;
    EXPECT_EQ(MoveFileNoReplace(moved, other.Path(), name, newName), QString());
    EXPECT_EQ(newName, other.Path() + name);
    EXPECT_FALSE(Exists(moved));
    EXPECT_TRUE(QDir(m_root + "longaside")
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Names, LongAsideNameTest, ::testing::ValuesIn(LongAsideCases), CaseName);

// A checked file that another program deleted before the action came to it: listed with the
// reason and not counted as handled, so that its row stays and the user sees it.
struct TGoneCase
{
    const char* Name;
    TPerformAction Action;
    const char* Message;
};

const TGoneCase GoneCases[] = {
    {"Trash", paDeleteToRecycleBin,
     "Cannot move the file to the trash: No such file or directory (error 2)."},
    {"Delete", paDelete, "No such file or directory (error 2)"},
    {"Move", paMove, "No such file or directory (error 2)"},
    {"Copy", paCopy, "No such file or directory (error 2)"},
};

class GoneBeforeItsTurnTest : public FileActionsTest, public ::testing::WithParamInterface<TGoneCase>
{};

TEST_P(GoneBeforeItsTurnTest, IsListedAndNotHandled)
{
    const QString first = Make("gone/first.jpg");
    const QString gone = Make("gone/gone.jpg");
    const QString dest = m_root + "gonedest/";
    QDir().mkpath(dest);
    TFileActionOptions options;
    options.Action = GetParam().Action;
    options.Destination = dest;
    options.KeepFolderStructure = false;
    TFileAction action(options, std::vector<TScannedFile>{{first, FactsOf(first)}, {gone, FactsOf(gone)}});
    action.AfterEachFile = [&](int index) {
        if (index == 0) {
            ASSERT_EQ(::unlink(QFile::encodeName(gone).constData()), 0);
        }
    };
    action.Run();
    EXPECT_EQ(action.Items()[0].Outcome, foDone) << action.Items()[0].Error.toStdString();
    EXPECT_EQ(action.Items()[1].Outcome, foFailed);
    EXPECT_EQ(action.MessagesFrom(0).join('\n'), gone + ": " + GetParam().Message);
    EXPECT_FALSE(Exists(dest + "gone.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Actions, GoneBeforeItsTurnTest, ::testing::ValuesIn(GoneCases), CaseName);

// Stop while a file is being copied: the copy goes, and the file counts as not touched, not as
// failed, so that nothing is listed and the summary says it was stopped.
class StopDuringCopyTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(StopDuringCopyTest, TheFileIsNotTouched)
{
    TOtherFileSystem other;
    if (GetParam() == paMove && other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "stopmid/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 3);
    WriteTestFile(big, bytes);
    const QString dest = (other.Path().isEmpty() ? m_root : other.Path()) + "stopmiddest/";
    QDir().mkpath(dest);
    TFileActionOptions options;
    options.Action = GetParam();
    options.Destination = dest;
    options.KeepFolderStructure = false;
    TFileAction action(options, std::vector<TScannedFile>{{big, FactsOf(big)}});
    int stops = 0;
    CopyProgressHook = [&](const QString&, std::int64_t written) {
        if (stops == 0 && written >= 1024 * 1024) {
            ++stops;
            action.Stop();
        }
    };
    action.Run();
    CopyProgressHook = nullptr;
    ASSERT_EQ(stops, 1);
    EXPECT_EQ(action.Items()[0].Outcome, foPending);
    EXPECT_EQ(action.FailedCount(), 0);
    EXPECT_EQ(action.MessageCount(), 0) << action.MessagesFrom(0).join('\n').toStdString();
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, StopDuringCopyTest, ::testing::Values(paMove, paCopy),
                         [](const auto& info) {
                             return std::string(info.param == paMove ? "Move" : "Copy");
                         });

// "Keep folder structure": every folder the action makes below the destination has the mode
// of the source folder it stands for, so a picture in a 0700 folder is no easier to reach as a
// copy than as the original, whatever the umask.
class FolderModeTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(FolderModeTest, MadeFoldersTakeTheModesOfTheFoldersTheyMirror)
{
    const QString file = Make("modes/private/shared/pic.jpg");
    ASSERT_EQ(::chmod(QFile::encodeName(m_root + "modes/private").constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_root + "modes/private/shared").constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QString dest = m_root + "modesdest/";
    QDir().mkpath(dest);
    const mode_t oldMask = ::umask(022);
    TFileActionOptions options;
    options.Action = GetParam();
    options.Destination = dest;
    options.KeepFolderStructure = true;
    auto action = RunAction(options, {file});
    ::umask(oldMask);
    ASSERT_EQ(action->Items()[0].Outcome, foDone) << action->Items()[0].Error.toStdString();
    EXPECT_EQ(action->Items()[0].NewName, dest + file.mid(1));

    EXPECT_EQ(StatOf(dest + m_root.mid(1) + "modes/private").st_mode & 07777, 0700u);
    EXPECT_EQ(StatOf(dest + m_root.mid(1) + "modes/private/shared").st_mode & 07777, 0750u);
    // Every folder above as well, each with at least its owner's rights to be filled.
    QString folder = QFileInfo(file).absolutePath();
    for (; folder.size() > 1; folder = QFileInfo(folder).absolutePath()) {
        SCOPED_TRACE(folder.toStdString());
        const mode_t expected = (StatOf(folder).st_mode & 07777 & ~mode_t(S_ISUID)) | S_IRWXU;
        EXPECT_EQ(StatOf(dest + folder.mid(1)).st_mode & 07777, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, FolderModeTest, ::testing::Values(paMove, paCopy), [](const auto& info) {
    return std::string(info.param == paMove ? "Move" : "Copy");
});

// A name of the results that is now a FIFO: the copy neither waits in open() for a writer that
// never comes nor copies it.
TEST_F(FileActionsTest, AFifoIsNotCopiedAndNothingWaitsOnIt)
{
    const QString fifo = m_root + "fifo/pic.jpg";
    QDir().mkpath(m_root + "fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString dest = m_root + "fifodest/";
    QDir().mkpath(dest);
    auto copy = std::async(std::launch::async, [&] {
        QString newName;
        return CopyFileNoReplace(fifo, dest, "pic.jpg", newName);
    });
    if (copy.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the copy waits in open() for a writer";
        // Lets the copy go on, so that the test can end.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    EXPECT_EQ(copy.get(), "Not a regular file.");
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Stop comes after the image is moved, before its sidecar: the sidecar follows it all the same.
TEST_F(FileActionsTest, ASidecarFollowsItsImageAfterStop)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString image = m_root + "sidestop/IMG_1.CR2";
    WriteTestFile(image, BigContent(1024 * 1024 + 9));
    const QString xmp = Make("sidestop/IMG_1.xmp");
    const QString dest = other.Path() + "sidestopdest/";
    QDir().mkpath(dest);
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = dest;
    options.KeepFolderStructure = false;
    options.SidecarExts = {".xmp"};
    TFileAction action(options, {image});
    int stops = 0;
    NameRemovalHook = [&](const QByteArray& name) {
        if (name.endsWith("IMG_1.CR2")) {
            ++stops;
            action.Stop();
        }
    };
    action.Run();
    NameRemovalHook = nullptr;
    ASSERT_EQ(stops, 1);
    EXPECT_TRUE(action.Stopped());
    EXPECT_EQ(action.Items()[0].Outcome, foDone);
    EXPECT_EQ(ReadTestFile(dest + "IMG_1.xmp"), Content(xmp));
    EXPECT_FALSE(Exists(xmp));
    EXPECT_EQ(action.MessageCount(), 0) << action.MessagesFrom(0).join('\n').toStdString();
}

// The destination folder cannot be written out after the copy got its name: the move does not
// happen, the original stays and the copy goes again.
class FolderSyncFailureTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

int FailFolderSync(int)
{
    errno = EIO;
    return -1;
}

TEST_P(FolderSyncFailureTest, KeepsTheOriginal)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString file = Make("syncfail/a.jpg");
    const QString dest = other.Path() + "syncfaildest/";
    QDir().mkpath(dest);
    auto* const saved = FolderSyncCall;
    FolderSyncCall = FailFolderSync;
    QString newName;
    const QString error = GetParam() == paMove ? MoveFileNoReplace(file, dest, "a.jpg", newName)
                                               : CopyFileNoReplace(file, dest, "a.jpg", newName);
    FolderSyncCall = saved;
    EXPECT_EQ(error, "Cannot write to the destination folder " + dest + ": Input/output error (error 5)");
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(file), Content(file));
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, FolderSyncFailureTest, ::testing::Values(paMove, paCopy),
                         [](const auto& info) {
                             return std::string(info.param == paMove ? "Move" : "Copy");
                         });

// The destination folder is renamed and a symbolic link put in its place mid-copy: the action
// fails, and its hidden temporary file is gone from the folder it was made in.
class SwappedDestinationTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(SwappedDestinationTest, LeavesNoTemporaryFile)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "swapped/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 1);
    WriteTestFile(big, bytes);
    const QString dest = other.Path() + "swapdest";
    const QString elsewhere = other.Path() + "elsewhere/";
    QDir().mkpath(dest);
    QDir().mkpath(elsewhere);
    bool swapped = false;
    CopyProgressHook = [&](const QString&, std::int64_t) {
        if (swapped)
            return;
        swapped = true;
        ASSERT_EQ(::rename(QFile::encodeName(dest).constData(), QFile::encodeName(dest + ".old").constData()),
                  0);
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dest).constData()),
                  0);
    };
    QString newName;
    const QString error = GetParam() == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName)
                                               : CopyFileNoReplace(big, dest, "big.raw", newName);
    CopyProgressHook = nullptr;
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(error.startsWith("Cannot write to the destination folder " + dest + "/: "))
        << error.toStdString();
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_TRUE(
        QDir(dest + ".old").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, SwappedDestinationTest, ::testing::Values(paMove, paCopy),
                         [](const auto& info) {
                             return std::string(info.param == paMove ? "Move" : "Copy");
                         });

// A name that fits, whose numbered form would not: it is shortened before the number, and the
// copy gets it instead of failing on the destination folder.
TEST_F(FileActionsTest, ALongNameTakenInTheDestinationIsShortenedBeforeItsNumber)
{
    const QString name = QString(250, QLatin1Char('a')) + ".jpg";
    const QString file = Make("long/" + name);
    const QString dest = m_root + "longdest/";
    WriteTestFile(dest + name, "was there");
    for (TPerformAction kind : {paCopy, paMove}) {
        SCOPED_TRACE(static_cast<int>(kind));
        QString newName;
        const QString error = kind == paCopy ? CopyFileNoReplace(file, dest, name, newName)
                                             : MoveFileNoReplace(file, dest, name, newName);
        ASSERT_EQ(error, QString());
        const QString expected = QString(247, QLatin1Char('a')) + (kind == paCopy ? " (1).jpg" : " (2).jpg");
        EXPECT_EQ(newName, dest + expected);
        EXPECT_EQ(ReadTestFile(newName), Content(file));
    }
    EXPECT_EQ(ReadTestFile(dest + name), "was there");
}

// The copy is made and checked, but the original cannot be removed: the copy goes again, so
// the disk is as it was and the file counts as not moved.
TEST_F(FileActionsTest, MoveAcrossFileSystemsKeepsTheOriginalWhenItCannotBeRemoved)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString file = Make("stuck/a.jpg");
    TUnremovable unremovable(file);
    if (!unremovable.Works())
        GTEST_SKIP() << "cannot make a file unremovable here";
    const QString dest = other.Path() + "stuckdest/";
    QDir().mkpath(dest);
    QString newName;
    const QString error = MoveFileNoReplace(file, dest, "a.jpg", newName);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(file), Content(file));
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FileActionsTest, StoppedCopyLeavesNoPartialFile)
{
    TOtherFileSystem other;
    const QString file = Make("stopcopy/a.jpg");
    const QString dest = other.Path().isEmpty() ? m_root + "stopdest/" : other.Path() + "stopdest/";
    QDir().mkpath(dest);
    const std::atomic<bool> stop{true};
    QString newName;
    EXPECT_FALSE(CopyFileNoReplace(file, dest, "a.jpg", newName, &stop).isEmpty());
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
    if (!other.Path().isEmpty()) {
        EXPECT_FALSE(MoveFileNoReplace(file, dest, "a.jpg", newName, &stop).isEmpty());
        EXPECT_EQ(ReadTestFile(file), Content(file));
        EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Stop while the finished copy is read back to be checked: the copy goes, nothing is left in the
// destination, and a move keeps its original.
class StopDuringCheckTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(StopDuringCheckTest, LeavesNothingBehind)
{
    TOtherFileSystem other;
    if (GetParam() == paMove && other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "checkstop/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 1);
    WriteTestFile(big, bytes);
    const QString dest = (other.Path().isEmpty() ? m_root : other.Path()) + "checkstopdest/";
    QDir().mkpath(dest);
    std::atomic<bool> stop{false};
    bool copyDone = false;
    std::int64_t checkedWhenStopped = -1;
    CopyProgressHook = [&](const QString&, std::int64_t written) { copyDone = written == bytes.size(); };
    CheckProgressHook = [&](const QString&, std::int64_t checked) {
        if (!stop) {
            checkedWhenStopped = checked;
            stop = true;
        }
    };
    QString newName;
    const QString error = GetParam() == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName, &stop)
                                               : CopyFileNoReplace(big, dest, "big.raw", newName, &stop);
    CopyProgressHook = nullptr;
    CheckProgressHook = nullptr;
    EXPECT_TRUE(copyDone);
    ASSERT_GT(checkedWhenStopped, 0);
    EXPECT_LT(checkedWhenStopped, bytes.size());
    EXPECT_EQ(error, "Stopped before the file was handled.");
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, StopDuringCheckTest, ::testing::Values(paMove, paCopy),
                         [](const auto& info) {
                             return std::string(info.param == paMove ? "Move" : "Copy");
                         });

// The copy as it lies on disk is read back and compared with what was read from the original: a
// copy damaged after it was written (a failing disk or transfer) at the same size never gets the
// file's name, and a move keeps its original.
class DamagedCopyTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(DamagedCopyTest, NeverGetsTheNameAndTheOriginalStays)
{
    TOtherFileSystem other;
    if (GetParam() == paMove && other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "damaged/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024 + 5);
    WriteTestFile(big, bytes);
    const QString dest = (other.Path().isEmpty() ? m_root : other.Path()) + "damageddest/";
    QDir().mkpath(dest);
    QString damaged;
    CopyProgressHook = [&](const QString& partial, std::int64_t written) {
        if (written != bytes.size())
            return;
        const int fd = ::open(QFile::encodeName(partial).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << partial.toStdString();
        const char flipped = static_cast<char>(~bytes.at(2 * 1024 * 1024));
        ASSERT_EQ(::pwrite(fd, &flipped, 1, 2 * 1024 * 1024), 1);
        ::close(fd);
        damaged = partial;
    };
    QString newName;
    const QString error = GetParam() == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName)
                                               : CopyFileNoReplace(big, dest, "big.raw", newName);
    CopyProgressHook = nullptr;
    ASSERT_EQ(damaged, dest + ".big.raw.1.orvalis-part");
    EXPECT_EQ(error, "The copy differs from the original.");
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, DamagedCopyTest, ::testing::Values(paMove, paCopy), [](const auto& info) {
    return std::string(info.param == paMove ? "Move" : "Copy");
});

// What the stand-in for the flush of a written file saw at each call: which file it was given,
// how much of it was written, and whether the file's own name in the destination was taken yet.
struct TSeenSync
{
    QString File;
    std::int64_t Size = -1;
    bool NameTaken = false;
};
std::vector<TSeenSync> s_seenSyncs;
QString s_syncedName;
int s_syncError = 0;

int SeeingFileSync(int fd)
{
    char link[PATH_MAX] = {};
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(proc.constData(), link, sizeof link - 1);
    struct stat st
    {};
    TSeenSync seen;
    seen.File = n > 0 ? QFile::decodeName(QByteArray(link, n)) : QString();
    seen.Size = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    seen.NameTaken = Exists(s_syncedName);
    s_seenSyncs.push_back(seen);
    if (s_syncError != 0) {
        errno = s_syncError;
        return -1;
    }
    return ::fsync(fd);
}

// The copy is flushed to the disk whole while it still has its temporary name, before it is
// given the file's name; a flush that fails keeps it from ever having the name, and a move keeps
// its original.
struct TCopySyncCase
{
    const char* Name;
    TPerformAction Action;
    int Error; // what the flush answers
};

constexpr TCopySyncCase CopySyncCases[] = {
    {"CopyFlushed", paCopy, 0},
    {"CopyFlushFails", paCopy, EIO},
    {"MoveFlushed", paMove, 0},
    {"MoveFlushFails", paMove, EIO},
};

class CopySyncTest : public FileActionsTest, public ::testing::WithParamInterface<TCopySyncCase>
{};

TEST_P(CopySyncTest, TheCopyIsFlushedBeforeItHasItsName)
{
    const TCopySyncCase& c = GetParam();
    TOtherFileSystem other;
    if (c.Action == paMove && other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "synced/big.raw";
    const QByteArray bytes = BigContent(2 * 1024 * 1024 + 7);
    WriteTestFile(big, bytes);
    const QString dest = (other.Path().isEmpty() ? m_root : other.Path()) + "synceddest/";
    QDir().mkpath(dest);
    s_seenSyncs.clear();
    s_syncedName = dest + "big.raw";
    s_syncError = c.Error;
    auto* const saved = FileSyncCall;
    FileSyncCall = SeeingFileSync;
    QString newName;
    const QString error = c.Action == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName)
                                             : CopyFileNoReplace(big, dest, "big.raw", newName);
    FileSyncCall = saved;

    ASSERT_EQ(s_seenSyncs.size(), 1u);
    EXPECT_EQ(s_seenSyncs[0].File, dest + ".big.raw.1.orvalis-part");
    EXPECT_EQ(s_seenSyncs[0].Size, bytes.size());
    EXPECT_FALSE(s_seenSyncs[0].NameTaken);
    if (c.Error == 0) {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(newName, dest + "big.raw");
        EXPECT_EQ(ReadTestFile(dest + "big.raw"), bytes);
        EXPECT_EQ(Exists(big), c.Action == paCopy);
        return;
    }
    EXPECT_EQ(error, "Cannot write to the destination folder " + dest + ": Input/output error (error 5)");
    EXPECT_TRUE(newName.isEmpty());
    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Actions, CopySyncTest, ::testing::ValuesIn(CopySyncCases), CaseName);

// A destination that takes nothing (full, or read-only): the reason names the destination
// folder, not the file as if the fault were its own, and nothing is lost or left behind.
struct TBadDestinationCase
{
    const char* Name;
    bool Full; // else mounted read-only
};

constexpr TBadDestinationCase BadDestinationCases[] = {
    {"Full", true},
    {"ReadOnly", false},
};

class BadDestinationTest : public FileActionsTest, public ::testing::WithParamInterface<TBadDestinationCase>
{};

TEST_P(BadDestinationTest, TheReasonNamesTheDestinationAndNothingIsLost)
{
    const QString mountPoint = m_root + "baddest/";
    QDir().mkpath(mountPoint);
    const QByteArray native = QFile::encodeName(mountPoint);
    if (::mount("none", native.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no right to mount a small file system to fill or make read-only";
    const TUnmountAtEnd unmount{mountPoint};
    const QString dest = mountPoint + "in/";
    QDir().mkpath(dest);
    if (GetParam().Full) {
        QFile filler(mountPoint + "filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        ASSERT_EQ(::mount("none", native.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
    }
    const QString file = m_root + "bad/a.raw";
    const QByteArray bytes = BigContent(100 * 1024);
    WriteTestFile(file, bytes);

    for (TPerformAction kind : {paCopy, paMove}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TFileActionOptions options;
        options.Action = kind;
        options.Destination = dest;
        options.KeepFolderStructure = false;
        auto action = RunAction(options, {file});
        EXPECT_EQ(action->Items()[0].Outcome, foFailed);
        const QString error = action->Items()[0].Error;
        EXPECT_TRUE(error.startsWith("Cannot write to the destination folder " + dest + ": "))
            << error.toStdString();
        EXPECT_TRUE(error.contains(GetParam().Full ? "(error 28)" : "(error 30)")) << error.toStdString();
        EXPECT_EQ(ReadTestFile(file), bytes);
        EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    if (!GetParam().Full) {
        // The folder structure below the destination cannot be made there either.
        TFileActionOptions options;
        options.Action = paMove;
        options.Destination = dest;
        auto action = RunAction(options, {file});
        const QString error = action->Items()[0].Error;
        EXPECT_TRUE(error.startsWith("Cannot create the destination folder " + dest)) << error.toStdString();
        EXPECT_TRUE(error.endsWith("(error 30)")) << error.toStdString();
        EXPECT_EQ(ReadTestFile(file), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, BadDestinationTest, ::testing::ValuesIn(BadDestinationCases),
                         CaseName);

// A symbolic link among the results is copied neither within one file system nor across.
TEST_F(FileActionsTest, ASymbolicLinkIsNotCopied)
{
    const QString target = Make("links/target.jpg");
    const QString link = m_root + "links/link.jpg";
    ASSERT_EQ(::symlink("target.jpg", QFile::encodeName(link).constData()), 0);
    const QString dest = m_root + "linkdest/";
    QDir().mkpath(dest);
    QString newName;
    EXPECT_EQ(CopyFileNoReplace(link, dest, "link.jpg", newName), "A symbolic link is not copied.");
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(ReadTestFile(target), Content(target));
}

// A move or copy to another file system whose process is killed in the middle of the copy: the
// original is whole, the destination holds nothing under the file's name, only a hidden file
// that says it is unfinished.
class KilledCopyTest : public FileActionsTest, public ::testing::WithParamInterface<TPerformAction>
{};

TEST_P(KilledCopyTest, LeavesTheOriginalWholeAndNothingUnderTheRealName)
{
    TOtherFileSystem other;
    if (other.Path().isEmpty())
        GTEST_SKIP() << "no second file system (no tmpfs /dev/shm and no right to mount one)";
    const QString big = m_root + "killed/big.raw";
    const QByteArray bytes = BigContent(8 * 1024 * 1024 + 5);
    WriteTestFile(big, bytes);
    const QString dest = other.Path() + "killeddest/";
    QDir().mkpath(dest);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Two chunks in, the child says so and waits to be killed.
        CopyProgressHook = [&](const QString&, std::int64_t written) {
            if (written < 2 * 1024 * 1024)
                return;
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
            for (;;)
                ::pause();
        };
        QString newName;
        if (GetParam() == paMove)
            MoveFileNoReplace(big, dest, "big.raw", newName);
        else
            CopyFileNoReplace(big, dest, "big.raw", newName);
        ::_exit(3); // the copy ran to its end: the test fails below
    }
    ::close(ready[1]);
    char byte = 0;
    const ssize_t got = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child ended before it was cut off";
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(ReadTestFile(big), bytes);
    EXPECT_FALSE(Exists(dest + "big.raw"));
    const QStringList left = QDir(dest).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    EXPECT_TRUE(left[0].startsWith(".big.raw.")) << left[0].toStdString();
    EXPECT_TRUE(left[0].endsWith(".orvalis-part")) << left[0].toStdString();
    EXPECT_LT(QFileInfo(dest + left[0]).size(), bytes.size());

    // The next run passes over the leftover and finishes under the real name.
    QString newName;
    ASSERT_EQ(GetParam() == paMove ? MoveFileNoReplace(big, dest, "big.raw", newName)
                                   : CopyFileNoReplace(big, dest, "big.raw", newName),
              QString());
    EXPECT_EQ(newName, dest + "big.raw");
    EXPECT_EQ(ReadTestFile(dest + "big.raw"), bytes);
    EXPECT_EQ(Exists(big), GetParam() == paCopy);
}

INSTANTIATE_TEST_SUITE_P(Actions, KilledCopyTest, ::testing::Values(paMove, paCopy), [](const auto& info) {
    return std::string(info.param == paMove ? "Move" : "Copy");
});

// The name is taken while the copy is under way: the finished copy takes the next free name,
// and the file that appeared is left as it was.
TEST_F(FileActionsTest, ANameTakenDuringTheCopyIsNeverReplaced)
{
    const QString big = m_root + "race/big.raw";
    const QByteArray bytes = BigContent(3 * 1024 * 1024);
    WriteTestFile(big, bytes);
    const QString dest = m_root + "racedest/";
    QDir().mkpath(dest);
    QStringList partials;
    CopyProgressHook = [&](const QString& partial, std::int64_t) {
        if (partials.isEmpty())
            WriteTestFile(dest + "big.raw", "came first");
        partials << partial;
    };
    QString newName;
    const QString error = CopyFileNoReplace(big, dest, "big.raw", newName);
    CopyProgressHook = nullptr;
    ASSERT_EQ(error, QString());
    ASSERT_FALSE(partials.isEmpty());
    EXPECT_TRUE(QFileInfo(partials[0]).fileName().startsWith('.'));
    EXPECT_EQ(QFileInfo(partials[0]).path() + "/", dest);
    EXPECT_EQ(newName, dest + "big (1).raw");
    EXPECT_EQ(ReadTestFile(dest + "big.raw"), "came first");
    EXPECT_EQ(ReadTestFile(newName), bytes);
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), (QStringList{"big (1).raw", "big.raw"}));
}

// One file vanishes and one cannot be removed while the run goes on: both are listed with a
// reason, every other file is handled.
TEST_F(FileActionsTest, FailuresMidRunAreListedAndTheRestGoOn)
{
    QStringList files;
    for (int i = 0; i < 6; ++i)
        files.append(Make(QStringLiteral("mid/f%1.jpg").arg(i)));
    const QString locked = Make("mid/locked/f9.jpg");
    files.insert(3, locked);
    std::unique_ptr<TUnremovable> unremovable;
    for (TPerformAction kind : {paDelete, paMove}) {
        SCOPED_TRACE(static_cast<int>(kind));
        for (const QString& f : files)
            if (!Exists(f))
                WriteTestFile(f, Content(f));
        TFileActionOptions options;
        options.Action = kind;
        options.Destination = m_root + QStringLiteral("middest%1/").arg(static_cast<int>(kind));
        options.KeepFolderStructure = false;
        QDir().mkpath(options.Destination);
        TFileAction action(options, files);
        action.AfterEachFile = [&](int index) {
            if (index == 0) {
                QFile::remove(files[1]);
                unremovable = std::make_unique<TUnremovable>(locked);
            }
        };
        action.Run();
        const bool lockWorked = unremovable->Works();
        const auto& items = action.Items();
        EXPECT_EQ(items[1].Outcome, foFailed);
        EXPECT_TRUE(items[1].Error.contains("No such file")) << items[1].Error.toStdString();
        for (int i : {0, 2, 4, 5, 6})
            EXPECT_EQ(items[static_cast<std::size_t>(i)].Outcome, foDone) << i;
        if (lockWorked) {
            EXPECT_EQ(items[3].Outcome, foFailed);
            EXPECT_TRUE(Exists(locked));
            EXPECT_EQ(action.MessageCount(), 2);
            EXPECT_TRUE(action.MessagesFrom(1).join("").contains(locked));
        }
        unremovable.reset();
    }
}

// Stop after some files: every file the results call handled is gone from its place, every
// other one is where it was.
TEST_F(FileActionsTest, StopLeavesResultsTrueToTheDisk)
{
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files.append(Make(QStringLiteral("stop/s%1.jpg").arg(i)));
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = m_root + "stopped/";
    options.KeepFolderStructure = false;
    QDir().mkpath(options.Destination);
    TFileAction action(options, files);
    action.AfterEachFile = [&](int index) {
        if (index == 4)
            action.Stop();
    };
    action.Start();
    action.Wait();
    ASSERT_TRUE(action.Finished());
    EXPECT_TRUE(action.Stopped());
    EXPECT_EQ(action.Position(), 5);
    EXPECT_EQ(action.DoneCount(), 5);
    for (const auto& item : action.Items()) {
        if (item.Outcome == foDone) {
            EXPECT_FALSE(Exists(item.FullName));
            EXPECT_EQ(ReadTestFile(item.NewName), Content(item.FullName));
        } else {
            EXPECT_EQ(item.Outcome, foPending);
            EXPECT_EQ(ReadTestFile(item.FullName), Content(item.FullName));
        }
    }
}

TEST_F(FileActionsTest, DeleteEmptyFoldersRemovesOnlyWhatTheRunEmptied)
{
    const QString root = m_root + "scan/";
    const QString deep = Make("scan/e/f/g.jpg");
    const QString shared = Make("scan/a/b/x.jpg");
    QDir().mkpath(root + "a/c"); // empty before the run: stays
    const QString withOther = Make("scan/d/y.jpg");
    const QString other = Make("scan/d/notes.txt");
    const QString top = Make("scan/top.jpg");
    TFileActionOptions options;
    options.Action = paDelete;
    options.DeleteEmptyFolders = true;
    // Cleanup works upwards and stops below this folder: after g.jpg goes, e/f is empty, then e.
    options.RootFolders = {root};
    auto action = RunAction(options, {deep, shared, withOther, top});
    EXPECT_EQ(action->DoneCount(), 4);
    EXPECT_FALSE(Exists(root + "e"));
    EXPECT_FALSE(Exists(root + "a/b"));
    EXPECT_TRUE(Exists(root + "a/c"));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(root)); // the scan folder itself is never removed
    QStringList removed = action->RemovedFolders();
    removed.sort();
    EXPECT_EQ(removed, QStringList({root + "a/b/", root + "e/", root + "e/f/"}));
}

// A scan folder that the run empties, and the destination folder chosen for moves when a delete
// empties it, stay: neither is a folder the run may take away.
struct TEmptiedFolderCase
{
    const char* Name;
    bool IsDestination; // else the scan folder itself
};

constexpr TEmptiedFolderCase EmptiedFolderCases[] = {
    {"TheScanFolder", false},
    {"TheDestinationFolder", true},
};

class EmptiedFolderTest : public FileActionsTest, public ::testing::WithParamInterface<TEmptiedFolderCase>
{};

TEST_P(EmptiedFolderTest, Stays)
{
    const QString root = m_root + "emptied/";
    const QString folder = GetParam().IsDestination ? root + "dest/" : root;
    const QString a = Make(folder.mid(m_root.size()) + "a.jpg");
    const QString b = Make(folder.mid(m_root.size()) + "b.jpg");
    TFileActionOptions options;
    options.Action = paDelete;
    options.DeleteEmptyFolders = true;
    options.RootFolders = {root};
    if (GetParam().IsDestination)
        options.Destination = folder;
    auto action = RunAction(options, {a, b});
    EXPECT_EQ(action->DoneCount(), 2);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(action->RemovedFolders().isEmpty()) << action->RemovedFolders().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, EmptiedFolderTest, ::testing::ValuesIn(EmptiedFolderCases), CaseName);

// A folder and a symbolic link that carry a sidecar's name are no sidecars: they stay where they
// are without a word.
TEST_F(FileActionsTest, SidecarNamesThatAreNoFilesAreLeftAlone)
{
    const QString image = Make("notside/IMG_2.CR2");
    const QString folder = m_root + "notside/IMG_2.xmp";
    QDir().mkpath(folder);
    const QString target = Make("elsewhere/kept.thm");
    const QString link = m_root + "notside/IMG_2.thm";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    TFileActionOptions options;
    options.Action = paDelete;
    options.SidecarExts = {".xmp", ".thm"};
    auto action = RunAction(options, {image});
    EXPECT_EQ(action->Items()[0].Outcome, foDone);
    EXPECT_FALSE(Exists(image));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadTestFile(target), Content(target));
    EXPECT_EQ(action->MessageCount(), 0) << action->MessagesFrom(0).join('\n').toStdString();
}

TEST_F(FileActionsTest, SidecarsFollowTheirImageButKeptFilesStay)
{
    const QString image = Make("side/IMG_1.CR2");
    const QString xmp = Make("side/IMG_1.xmp");
    const QString jpgKept = Make("side/IMG_1.jpg");
    const QString dest = m_root + "sidedest/";
    QDir().mkpath(dest);
    WriteTestFile(dest + "IMG_1.CR2", "taken");
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = dest;
    options.KeepFolderStructure = false;
    options.SidecarExts = {".XMP", ".jpg"};
    options.KeepFiles = {jpgKept};
    auto action = RunAction(options, {image});
    ASSERT_EQ(action->Items()[0].Outcome, foDone);
    EXPECT_EQ(action->Items()[0].NewName, dest + "IMG_1 (1).CR2");
    // The sidecar keeps its pairing with the image's new name.
    EXPECT_EQ(ReadTestFile(dest + "IMG_1 (1).xmp"), Content(xmp));
    EXPECT_FALSE(Exists(xmp));
    EXPECT_EQ(ReadTestFile(jpgKept), Content(jpgKept));
}

TEST_F(FileActionsTest, OptionsWithoutDestinationAreRefused)
{
    TFileActionOptions options;
    options.Action = paMove;
    EXPECT_FALSE(TFileAction::CheckOptions(options).isEmpty());
    options.Destination = m_root + "missing/";
    EXPECT_FALSE(TFileAction::CheckOptions(options).isEmpty());
    const QString file = Make("refused/a.jpg");
    auto action = RunAction(options, {file});
    EXPECT_EQ(action->Items()[0].Outcome, foFailed);
    EXPECT_TRUE(Exists(file));
    options.Action = paDelete;
    EXPECT_TRUE(TFileAction::CheckOptions(options).isEmpty());
}

TEST(NumberedNameTest, Candidates)
{
    // Number 0 gives the plain name; from 1 on the number goes before the last extension. A
    // leading dot does not start an extension, so ".hidden" gets it at the end.
    EXPECT_EQ(NumberedName("a.jpg", 0), "a.jpg");
    EXPECT_EQ(NumberedName("a.jpg", 2), "a (2).jpg");
    EXPECT_EQ(NumberedName("a.b.jpg", 1), "a.b (1).jpg");
    EXPECT_EQ(NumberedName(".hidden", 1), ".hidden (1)");
    EXPECT_EQ(NumberedName("noext", 3), "noext (3)");
}

// Names near a file name's 255 bytes: the numbered form is cut before its number, never inside a
// character, and keeps an extension of sensible length.
struct TLongNameCase
{
    const char* Name;
    QString Given;
    int N;
    QString Expected;
};

const TLongNameCase LongNameCases[] = {
    {"Ascii", QString(251, QLatin1Char('a')) + ".jpg", 1, QString(247, QLatin1Char('a')) + " (1).jpg"},
    {"TwoByteCharacters", QString(125, QChar(0xE9)) + ".jpg", 12, QString(123, QChar(0xE9)) + " (12).jpg"},
    {"LongExtension", "a." + QString(253, QLatin1Char('b')), 1,
     "a." + QString(249, QLatin1Char('b')) + " (1)"},
    {"ShortEnough", QString(200, QLatin1Char('a')) + ".jpg", 1, QString(200, QLatin1Char('a')) + " (1).jpg"},
    // An extension of half a name's bytes is still kept whole.
    {"ExtensionOfHalfTheLimit", QString(125, QLatin1Char('a')) + "." + QString(126, QLatin1Char('b')), 1,
     QString(124, QLatin1Char('a')) + " (1)." + QString(126, QLatin1Char('b'))},
};

class LongNumberedNameTest : public ::testing::TestWithParam<TLongNameCase>
{};

TEST_P(LongNumberedNameTest, FitsAFileName)
{
    const TLongNameCase& c = GetParam();
    const QString numbered = NumberedName(c.Given, c.N);
    EXPECT_EQ(numbered, c.Expected);
    EXPECT_LE(QFile::encodeName(numbered).size(), 255);
}

INSTANTIATE_TEST_SUITE_P(Names, LongNumberedNameTest, ::testing::ValuesIn(LongNameCases), CaseName);

// Handled images leave their groups and the engine's list; failed and stopped ones stay; an
// emptied group goes; a copy changes nothing.
TEST(FileActionResultsTest, RemoveHandledImages)
{
    TPyxFinder finder;
    // finder owns the images through unique_ptr; the returned raw pointers stay valid while the
    // vector grows, because the objects themselves do not move.
    auto add = [&](const char* name, std::uint8_t check) {
        finder.Images.push_back(std::make_unique<TPyxImage>(QString::fromUtf8(name), 10, 1));
        finder.Images.back()->CheckState = check;
        return finder.Images.back().get();
    };
    TPyxImage* a = add("/x/a.jpg", 0);
    TPyxImage* b = add("/x/b.jpg", 1);
    TPyxImage* c = add("/x/c.jpg", 2);
    TPyxImage* d = add("/x/d.jpg", 2);
    TPyxImage* e = add("/x/e.jpg", 2);
    finder.Groups.push_back(std::make_unique<TPyxGroup>());
    for (TPyxImage* i : {a, b, c})
        finder.Groups.back()->Add(i);
    finder.Groups.push_back(std::make_unique<TPyxGroup>());
    for (TPyxImage* i : {d, e})
        finder.Groups.back()->Add(i);

    const std::vector<TPyxImage*> checked = CheckedImages(finder);
    ASSERT_EQ(checked, (std::vector<TPyxImage*>{b, c, d, e}));
    EXPECT_EQ(FullNames(checked), QStringList({"/x/b.jpg", "/x/c.jpg", "/x/d.jpg", "/x/e.jpg"}));
    EXPECT_EQ(UncheckedFileNames(finder), QStringList({"/x/a.jpg"}));
    // The first group holds the unchecked a, so the second is the one that counts.
    ASSERT_EQ(FullyCheckedGroups(finder).size(), 1u);
    EXPECT_EQ(FullyCheckedGroups(finder)[0], finder.Groups[1].get());

    // Entries match checked by index: b done, c failed, d and e done.
    std::vector<TFileActionItem> items(4);
    items[0].Outcome = foDone;
    items[1].Outcome = foFailed;
    items[2].Outcome = foDone;
    items[3].Outcome = foDone;
    // After a copy the originals are still in place, so nothing leaves the lists and the result is
    // 0.
    EXPECT_EQ(RemoveHandledImages(finder, checked, items, paCopy), 0);
    EXPECT_EQ(finder.Images.size(), 5u);

    // b, d and e go. c stays because it failed, a because it was not in the list. The second group
    // is then empty and goes too, while c moves up to position 1 in the first.
    EXPECT_EQ(RemoveHandledImages(finder, checked, items, paMove), 3);
    ASSERT_EQ(finder.Images.size(), 2u);
    EXPECT_EQ(finder.Images[0].get(), a);
    EXPECT_EQ(finder.Images[1].get(), c);
    ASSERT_EQ(finder.Groups.size(), 1u);
    EXPECT_EQ(finder.Groups[0]->Count(), 2);
    EXPECT_EQ(finder.Groups[0]->Item(1), c);
}

} // namespace
