// The no-replace rename on file systems that have neither the no-replace rename nor hard
// links (FUSE mounts, some network shares), played by stand-ins that fail those two calls as
// such file systems do: the name is still taken only when free, never from someone else's
// file, and the move, the copy and the trash work there.
#include "core/fileactions.h"
#include "platform/posixfiles.h"
#include "platform/trash.h"
#include "tests/faultycalls.h"
#include "tests/testsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

// While it lives, the no-replace rename and the hard link fail with the given errors, and
// each call is counted, so a test knows that the way it means to test was taken.
class TMissingCalls
{
public:
    TMissingCalls(int renameError, int linkError) : m_saved(NoReplaceCalls)
    {
        s_renameError = renameError;
        s_linkError = linkError;
        s_renameCalls = 0;
        s_linkCalls = 0;
        NoReplaceCalls.RenameNoReplace = FailRename;
        NoReplaceCalls.Link = FailLink;
    }
    ~TMissingCalls() { NoReplaceCalls = m_saved; }
    TMissingCalls(const TMissingCalls&) = delete;
    TMissingCalls& operator=(const TMissingCalls&) = delete;

    static int RenameCalls() { return s_renameCalls; }
    static int LinkCalls() { return s_linkCalls; }

private:
    static int FailRename(const char*, const char*)
    {
        ++s_renameCalls;
        errno = s_renameError;
        return -1;
    }
    static int FailLink(const char*, const char*)
    {
        ++s_linkCalls;
        errno = s_linkError;
        return -1;
    }

    TNoReplaceCalls m_saved;
    static inline int s_renameError = 0;
    static inline int s_linkError = 0;
    static inline int s_renameCalls = 0;
    static inline int s_linkCalls = 0;
};

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int Rename(const QString& from, const QString& to)
{
    return RenameNativeNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

struct TMissingCase
{
    const char* Name;
    int RenameError;
    int LinkError;
};

// What such file systems answer: the kernel's EINVAL for a FUSE file system without the
// flag, ENOSYS or EOPNOTSUPP from others; EPERM for a link where there are no hard links.
constexpr TMissingCase MissingCases[] = {
    {"FuseWithoutHardLinks", EINVAL, EPERM},
    {"NeitherImplemented", ENOSYS, ENOSYS},
    {"NeitherSupported", EOPNOTSUPP, EOPNOTSUPP},
    {"NoFlagLinkUnsupported", EINVAL, EOPNOTSUPP},
};

class NoReplaceFallbackTest : public ::testing::TestWithParam<TMissingCase>
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "norename-XXXXXX");
        ASSERT_TRUE(m_dir->isValid());
        m_folder = m_dir->path() + "/";
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

TEST_P(NoReplaceFallbackTest, AFreeNameIsTaken)
{
    WriteTestFile(m_folder + "a.jpg", "the file");
    const TMissingCalls missing(GetParam().RenameError, GetParam().LinkError);
    EXPECT_EQ(Rename(m_folder + "a.jpg", m_folder + "b.jpg"), 0);
    EXPECT_EQ(TMissingCalls::RenameCalls(), 1);
    EXPECT_EQ(TMissingCalls::LinkCalls(), 1);
    EXPECT_EQ(ReadTestFile(m_folder + "b.jpg"), "the file");
    EXPECT_EQ(Entries(m_folder), QStringList{"b.jpg"});
}

// Files, an empty file (which looks like the placeholder), a folder and a dangling link:
// nothing that holds the name is replaced.
TEST_P(NoReplaceFallbackTest, ATakenNameIsNeverReplaced)
{
    WriteTestFile(m_folder + "a.jpg", "the file");
    WriteTestFile(m_folder + "taken.jpg", "someone else's");
    WriteTestFile(m_folder + "empty.jpg", "");
    QDir().mkpath(m_folder + "folder");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(m_folder + "link").constData()), 0);
    const TMissingCalls missing(GetParam().RenameError, GetParam().LinkError);
    for (const char* name : {"taken.jpg", "empty.jpg", "folder", "link"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Rename(m_folder + "a.jpg", m_folder + name), EEXIST);
    }
    EXPECT_EQ(ReadTestFile(m_folder + "a.jpg"), "the file");
    EXPECT_EQ(ReadTestFile(m_folder + "taken.jpg"), "someone else's");
    EXPECT_EQ(ReadTestFile(m_folder + "empty.jpg"), "");
    EXPECT_EQ(Entries(m_folder), (QStringList{"a.jpg", "empty.jpg", "folder", "link", "taken.jpg"}));
}

// The rename after the name was reserved fails: the placeholder goes again.
TEST_P(NoReplaceFallbackTest, AFailedRenameLeavesNoPlaceholder)
{
    const TMissingCalls missing(GetParam().RenameError, GetParam().LinkError);
    EXPECT_EQ(Rename(m_folder + "missing.jpg", m_folder + "b.jpg"), ENOENT);
    EXPECT_TRUE(Entries(m_folder).isEmpty()) << Entries(m_folder).join(", ").toStdString();
}

// The trash, a move and a copy on such a file system, each on a free and on a taken name.
TEST_P(NoReplaceFallbackTest, TrashMoveAndCopyWork)
{
    const TMissingCalls missing(GetParam().RenameError, GetParam().LinkError);
    const QString file = m_folder + "photos/a.jpg";
    WriteTestFile(file, "to the trash");
    EXPECT_EQ(MoveFileToTrash(file), QString());
    EXPECT_EQ(ReadTestFile(TestHomeDir() + "data/Trash/files/a.jpg"), "to the trash");
    EXPECT_FALSE(QFile::exists(file));
    QFile::remove(TestHomeDir() + "data/Trash/files/a.jpg");
    QFile::remove(TestHomeDir() + "data/Trash/info/a.jpg.trashinfo");

    const QString dest = m_folder + "dest/";
    WriteTestFile(dest + "a.jpg", "was there");
    WriteTestFile(file, "moved");
    QString newName;
    EXPECT_EQ(MoveFileNoReplace(file, dest, "a.jpg", newName), QString());
    EXPECT_EQ(newName, dest + "a (1).jpg");
    EXPECT_EQ(ReadTestFile(newName), "moved");
    EXPECT_FALSE(QFile::exists(file));

    WriteTestFile(file, "copied");
    EXPECT_EQ(CopyFileNoReplace(file, dest, "a.jpg", newName), QString());
    EXPECT_EQ(newName, dest + "a (2).jpg");
    EXPECT_EQ(ReadTestFile(newName), "copied");
    EXPECT_EQ(ReadTestFile(file), "copied");
    EXPECT_EQ(ReadTestFile(dest + "a.jpg"), "was there");
    EXPECT_EQ(Entries(dest), (QStringList{"a (1).jpg", "a (2).jpg", "a.jpg"}));
    EXPECT_GT(TMissingCalls::LinkCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NoReplaceFallbackTest, ::testing::ValuesIn(MissingCases), CaseName);

// A refusal that is no missing call (no right to write the folder) is the answer: no name is
// reserved and no other way is tried.
TEST(NoReplaceRenameTest, ARealRefusalIsNotWorkedAround)
{
    const QTemporaryDir dir(TestHomeDir() + "norename-XXXXXX");
    const QString folder = dir.path() + "/";
    WriteTestFile(folder + "a.jpg", "the file");
    {
        const TMissingCalls missing(EINVAL, EACCES);
        EXPECT_EQ(Rename(folder + "a.jpg", folder + "b.jpg"), EACCES);
    }
    // EPERM from the rename (a sticky folder, a protected file) is a refusal, not a missing call;
    // only from a link does it tell of a file system without hard links.
    for (const int refusal : {EACCES, EPERM}) {
        const TMissingCalls missing(refusal, EPERM);
        EXPECT_EQ(Rename(folder + "a.jpg", folder + "b.jpg"), refusal);
        EXPECT_EQ(TMissingCalls::LinkCalls(), 0) << refusal;
    }
    EXPECT_EQ(Entries(folder), QStringList{"a.jpg"});
}

// Every missing folder of the path is made with the mode; a part of the path, the last one too,
// that is there but no folder is refused as such.
struct TFolderPathCase
{
    const char* Name;
    const char* PlainFile; // made below the test folder before; empty: none
    const char* Path;      // below the test folder
    int Result;
};

constexpr TFolderPathCase FolderPathCases[] = {
    {"AllMissing", "", "a/b/c", 0},
    {"SomeThere", "", "x/y", 0},
    {"AFileInTheMiddle", "file", "file/b", ENOTDIR},
    {"TheLastPartIsAFile", "last", "last", ENOTDIR},
};

class MakeFolderPathTest : public ::testing::TestWithParam<TFolderPathCase>
{};

TEST_P(MakeFolderPathTest, MakesTheFoldersOrSaysWhyNot)
{
    const TFolderPathCase& c = GetParam();
    const QTemporaryDir dir(TestHomeDir() + "folderpath-XXXXXX");
    const QString root = dir.path() + "/";
    QDir().mkpath(root + "x");
    if (*c.PlainFile != '\0')
        WriteTestFile(root + c.PlainFile, "not a folder");
    const mode_t oldMask = ::umask(0);
    const int result = MakeFolderPath(root + c.Path, 0750);
    ::umask(oldMask);
    EXPECT_EQ(result, c.Result);
    if (c.Result != 0)
        return;
    for (QString folder = root + c.Path; folder.size() > root.size(); folder = QFileInfo(folder).path()) {
        struct stat st
        {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0) << folder.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        if (folder != root + "x") {
            EXPECT_EQ(st.st_mode & 07777, 0750u) << folder.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MakeFolderPathTest, ::testing::ValuesIn(FolderPathCases), CaseName);

// A step that fails, or that was carried out but answered an error, on a file system with or
// without the no-replace rename, and a program that saves over the old name just before it
// goes: the file is afterwards under the name the answer gives (the new name on success, the
// old one on failure), and a saved version is never removed. Nothing of ours is left behind.
enum class TStep
{
    Rename, // RenameNativeNoReplace of a.jpg to b.jpg
    Trash,  // MoveFileToTrash of a.jpg
};

struct TAnsweredErrorCase
{
    const char* Name;
    TStep Step;
    TCallFaults Faults;
    bool SaveOverBeforeRemoval; // a new version is renamed over a.jpg just before it goes
    int Result;                 // the errno of the rename; for the trash 0 or not 0
};

constexpr TCallFault NoNoReplaceRename{EINVAL, false, ""};
constexpr TCallFault AnswersEio{EIO, true, ""};
constexpr TCallFault UnlinkAnswersEio{EIO, true, "a.jpg"};
constexpr TCallFault AsideRefused{EIO, false, "orvalis-aside", 1};

const TAnsweredErrorCase AnsweredErrorCases[] = {
    {"RenameDoneButAnsweredEio", TStep::Rename, {AnswersEio, {}, {}, {}}, false, 0},
    {"LinkFallbackUnlinkDoneButAnsweredEio",
     TStep::Rename,
     {NoNoReplaceRename, {}, {}, UnlinkAnswersEio},
     false,
     0},
    {"LinkFallbackUnlinkRefused", TStep::Rename, {NoNoReplaceRename, {}, {}, AsideRefused}, false, EIO},
    {"LinkFallbackNewVersionSavedOver", TStep::Rename, {NoNoReplaceRename, {}, {}, {}}, true, 0},
    {"TrashRenameDoneButAnsweredEio", TStep::Trash, {AnswersEio, {}, {}, {}}, false, 0},
    {"TrashLinkFallbackUnlinkDoneButAnsweredEio",
     TStep::Trash,
     {NoNoReplaceRename, {}, {}, UnlinkAnswersEio},
     false,
     0},
    {"TrashLinkFallbackUnlinkRefused", TStep::Trash, {NoNoReplaceRename, {}, {}, AsideRefused}, false, EIO},
    {"TrashLinkFallbackNewVersionSavedOver", TStep::Trash, {NoNoReplaceRename, {}, {}, {}}, true, 0},
};

class AnsweredErrorTest : public ::testing::TestWithParam<TAnsweredErrorCase>
{};

TEST_P(AnsweredErrorTest, TheFileIsWhereTheAnswerSays)
{
    const TAnsweredErrorCase& c = GetParam();
    const QTemporaryDir dir(TestHomeDir() + "answered-XXXXXX");
    const QString folder = dir.path() + "/";
    const QString file = folder + "a.jpg";
    const QString target =
        c.Step == TStep::Rename ? folder + "b.jpg" : TestHomeDir() + "data/Trash/files/a.jpg";
    const QString info = TestHomeDir() + "data/Trash/info/a.jpg.trashinfo";
    WriteTestFile(file, "the file");
    WriteTestFile(folder + "saving", "new version");
    bool saved = false;
    if (c.SaveOverBeforeRemoval)
        NameRemovalHook = [&](const QByteArray& name) {
            saved = ::rename(QFile::encodeName(folder + "saving").constData(), name.constData()) == 0;
        };
    int result = 0;
    {
        const TFaultyCalls faulty(c.Faults);
        if (c.Step == TStep::Rename) {
            result = Rename(file, target);
        } else {
            const QString error = MoveFileToTrash(file);
            result = error.isEmpty() ? 0 : EIO;
            if (c.Result != 0) {
                EXPECT_TRUE(error.endsWith("The file was left in place.")) << error.toStdString();
            }
        }
        EXPECT_GT(TFaultyCalls::Calls().Faulted + (c.SaveOverBeforeRemoval ? 1 : 0), 0);
    }
    NameRemovalHook = nullptr;
    EXPECT_EQ(saved, c.SaveOverBeforeRemoval);
    EXPECT_EQ(result, c.Result);
    if (c.Result == 0) {
        EXPECT_EQ(ReadTestFile(target), "the file");
        EXPECT_EQ(ReadTestFile(file), c.SaveOverBeforeRemoval ? "new version" : "<missing>");
    } else {
        EXPECT_EQ(ReadTestFile(file), "the file");
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    if (c.Step == TStep::Trash) {
        EXPECT_EQ(QFileInfo::exists(info), c.Result == 0);
    }
    const QStringList left = Entries(folder);
    for (const QString& name : left)
        EXPECT_FALSE(name.contains("orvalis")) << name.toStdString();
    QFile::remove(target);
    QFile::remove(info);
}

INSTANTIATE_TEST_SUITE_P(Steps, AnsweredErrorTest, ::testing::ValuesIn(AnsweredErrorCases), CaseName);

// The rename into the trash fails while another program deletes the file: the info file stays
// (a file in the trash without one would be purged), and the message does not say the file was
// left in place.
TEST(TrashInfoTest, StaysWhenTheFileIsGoneAfterAFailedRename)
{
    const QTemporaryDir dir(TestHomeDir() + "trashgone-XXXXXX");
    const QString file = dir.path() + "/gone.jpg";
    WriteTestFile(file, "the file");
    const QString info = TestHomeDir() + "data/Trash/info/gone.jpg.trashinfo";
    TCallFaults faults;
    faults.RenameNoReplace = {EIO, false, "gone.jpg", 1, [](const char* name) { ::unlink(name); }};
    QString error;
    {
        const TFaultyCalls faulty(faults);
        error = MoveFileToTrash(file);
    }
    EXPECT_TRUE(error.startsWith("Cannot move the file to the trash: Cannot move the file into the trash "))
        << error.toStdString();
    EXPECT_TRUE(error.contains("the information for it is kept as " + info)) << error.toStdString();
    EXPECT_TRUE(error.endsWith("The file is no longer in its place.")) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(info));
    QFile::remove(info);
}

} // namespace
