// The trash and the XDG base folders on a fresh account: a home trash that does not exist yet
// is made and filled as the freedesktop trash layout says; a trash that cannot be made keeps
// the file where it is and says why; the trash of another file system is chosen by the rules
// for its top folder; what another program left in the trash is kept, and the info file is
// written whole before its file goes.
#include "platform/posixfiles.h"
#include "platform/trash.h"
#include "platform/xdgfolders.h"
#include "tests/ordinaryuser.h"
#include "tests/testsupport.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// Sets an environment variable for the scope, and puts the old value back.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, QFile::encodeName(value));
    }
    ~TScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

mode_t ModeOf(const QString& name)
{
    struct stat st
    {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
        return 0;
    return st.st_mode;
}

// The value of a key of an info file, empty when it is missing.
QByteArray InfoValue(const QByteArray& info, const QByteArray& key)
{
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

class TrashTest : public ::testing::Test
{
protected:
    QTemporaryDir dir{TestHomeDir() + "trash-XXXXXX"};
    QString root = dir.path() + "/";
};

TEST_F(TrashTest, AMissingHomeTrashIsMadeAndFilledWithTheFileAndItsInfo)
{
    // A fresh account: not even the data folder is there.
    const QString data = root + "home/.local/share";
    const TScopedEnv env("XDG_DATA_HOME", data);
    ASSERT_FALSE(QFileInfo::exists(root + "home/.local"));
    const QString file = root + "photos/a b%.jpg";
    const QString twin = root + "other/a b%.jpg";
    WriteTestFile(file, "first");
    WriteTestFile(twin, "second");

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(MoveToTrash(file), QString());
    EXPECT_EQ(MoveToTrash(twin), QString());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(twin));
    const QString trash = data + "/Trash/";
    for (const QString& made : {root + "home/.local", data, trash, trash + "files", trash + "info"}) {
        EXPECT_TRUE(S_ISDIR(ModeOf(made))) << made.toStdString();
        EXPECT_EQ(ModeOf(made) & 0777, 0700u) << made.toStdString();
    }
    // The second file of that name takes the next free name; neither replaces the other.
    EXPECT_EQ(ReadTestFile(trash + "files/a b%.jpg"), "first");
    EXPECT_EQ(ReadTestFile(trash + "files/a b% (2).jpg"), "second");
    const QByteArray info = ReadTestFile(trash + "info/a b%.jpg.trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_EQ(InfoValue(info, "Path"), QFile::encodeName(file).toPercentEncoding("/"));
    EXPECT_EQ(QUrl::fromPercentEncoding(InfoValue(info, "Path")), file);
    const QByteArray date = InfoValue(info, "DeletionDate");
    ASSERT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromLatin1(date))
                    .hasMatch())
        << date.toStdString();
    const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(date), Qt::ISODate);
    EXPECT_TRUE(deleted >= before.addMSecs(-before.time().msec()) && deleted <= after) << date.toStdString();
    EXPECT_EQ(
        QUrl::fromPercentEncoding(InfoValue(ReadTestFile(trash + "info/a b% (2).jpg.trashinfo"), "Path")),
        twin);
    // Nothing in the working folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/info"));
}

struct TUnusableHomeCase
{
    const char* Name;
    // Makes the data folder unusable below root and gives its path.
    std::function<QString(const QString& root)> Prepare;
    const char* Reason;
};

const TUnusableHomeCase UnusableHomeCases[] = {
    {"BelowAPlainFile",
     [](const QString& root) {
         WriteTestFile(root + "plain", "not a folder");
         return root + "plain/share";
     },
     "Not a directory"},
    {"BelowAReadOnlyFolder",
     [](const QString& root) {
         QDir().mkpath(root + "locked");
         ::chmod(QFile::encodeName(root + "locked").constData(), 0500);
         return root + "locked/share";
     },
     "Permission denied"},
    // The same for an administrator, whom no permission bits stop: a read-only bind mount of a
    // folder of this file system.
    {"BelowAReadOnlyBindMount",
     [](const QString& root) {
         QDir().mkpath(root + "robind");
         const QByteArray point = QFile::encodeName(root + "robind");
         if (::mount(point.constData(), point.constData(), nullptr, MS_BIND, nullptr) == 0 &&
             ::mount(nullptr, point.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
             ::umount2(point.constData(), MNT_DETACH);
         return root + "robind/share";
     },
     "Read-only file system"},
};

class UnusableHomeTrashTest : public TrashTest, public ::testing::WithParamInterface<TUnusableHomeCase>
{};

TEST_P(UnusableHomeTrashTest, KeepsTheFileAndNamesTheFolderAndTheReason)
{
    const QString data = GetParam().Prepare(root);
    const bool lockedForUs = ::mkdir(QFile::encodeName(data).constData(), 0700) != 0;
    if (!lockedForUs) {
        ::rmdir(QFile::encodeName(data).constData());
        ::chmod(QFile::encodeName(root + "locked").constData(), 0700);
        ::umount2(QFile::encodeName(root + "robind").constData(), MNT_DETACH);
        // Root writes into a read-only folder: the refusal is seen as an ordinary user.
        if (RunAgainAsAnOrdinaryUser())
            return;
        GTEST_SKIP() << "this user may write into a read-only folder, or may not mount one";
    }
    const TScopedEnv env("XDG_DATA_HOME", data);
    const QString file = root + "photos/stays.jpg";
    WriteTestFile(file, "stays");

    const QString error = MoveToTrash(file);
    ::chmod(QFile::encodeName(root + "locked").constData(), 0700);
    ::umount2(QFile::encodeName(root + "robind").constData(), MNT_DETACH);
    EXPECT_TRUE(error.contains(data + "/Trash/")) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(GetParam().Reason))) << error.toStdString();
    EXPECT_EQ(ReadTestFile(file), "stays");
    // Never into another trash of the same file system, nor the working folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.Trash-%1/files/stays.jpg").arg(::getuid())));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files/stays.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Trash, UnusableHomeTrashTest, ::testing::ValuesIn(UnusableHomeCases), TCaseName());

// The trash at the top of another file system, by the rules for "$top/.Trash" and
// "$top/.Trash-$uid"; the top folder is any folder here.
struct TTopCase
{
    const char* Name;
    std::function<void(const QString& top)> Prepare;
    const char* Expected; // the trash below top, or empty when none may be used
};

const TTopCase TopCases[] = {
    {"NothingThereYet", [](const QString&) {}, ".Trash-UID/"},
    {"StickySharedTrash",
     [](const QString& top) {
         QDir().mkpath(top + ".Trash");
         ::chmod(QFile::encodeName(top + ".Trash").constData(), 01777);
     },
     ".Trash/UID/"},
    {"SharedTrashWithoutStickyBit",
     [](const QString& top) {
         QDir().mkpath(top + ".Trash");
         ::chmod(QFile::encodeName(top + ".Trash").constData(), 0777);
     },
     ".Trash-UID/"},
    {"SharedTrashIsALink",
     [](const QString& top) {
         QDir().mkpath(top + "elsewhere");
         ::chmod(QFile::encodeName(top + "elsewhere").constData(), 01777);
         QFile::link(top + "elsewhere", top + ".Trash");
     },
     ".Trash-UID/"},
    {"SharedTrashIsAFile", [](const QString& top) { WriteTestFile(top + ".Trash", "x"); }, ".Trash-UID/"},
    {"UserTrashIsALink",
     [](const QString& top) {
         QDir().mkpath(top + "elsewhere");
         QFile::link(top + "elsewhere", top + QStringLiteral(".Trash-%1").arg(::getuid()));
     },
     ""},
    {"UserTrashIsAFileAndNoSharedTrash",
     [](const QString& top) { WriteTestFile(top + QStringLiteral(".Trash-%1").arg(::getuid()), "x"); }, ""},
    {"UserFolderInTheSharedTrashIsALink",
     [](const QString& top) {
         QDir().mkpath(top + ".Trash");
         ::chmod(QFile::encodeName(top + ".Trash").constData(), 01777);
         QDir().mkpath(top + "elsewhere");
         QFile::link(top + "elsewhere", top + QStringLiteral(".Trash/%1").arg(::getuid()));
     },
     ".Trash-UID/"},
};

class TopFolderTrashTest : public TrashTest, public ::testing::WithParamInterface<TTopCase>
{};

TEST_P(TopFolderTrashTest, ChoosesTheTrashTheRulesAllow)
{
    const QString top = root + "top/";
    QDir().mkpath(top);
    GetParam().Prepare(top);
    QString error;
    const QByteArray trash = TopFolderTrash(QFile::encodeName(top), ::getuid(), error);
    const QString expected =
        QString::fromLatin1(GetParam().Expected).replace("UID", QString::number(::getuid()));
    if (expected.isEmpty()) {
        EXPECT_TRUE(trash.isEmpty()) << trash.toStdString();
        EXPECT_TRUE(error.contains(top)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(top + "elsewhere/files"));
        return;
    }
    ASSERT_EQ(QFile::decodeName(trash), top + expected) << error.toStdString();
    for (const char* sub : {"", "files", "info"}) {
        const QString folder = top + expected + sub;
        EXPECT_TRUE(S_ISDIR(ModeOf(folder))) << folder.toStdString();
        EXPECT_EQ(ModeOf(folder) & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(top + "elsewhere/files"));
}

INSTANTIATE_TEST_SUITE_P(Trash, TopFolderTrashTest, ::testing::ValuesIn(TopCases), TCaseName());

// A trash folder, or one of its "files" and "info", that belongs to another user is a trap, not
// a trash: it is never used. Only root can give a folder away to lay one.
struct TForeignTrashCase
{
    const char* Name;
    const char* Given;    // below top, made and given to another user
    const char* Expected; // the trash below top, or empty when none may be used
};

const TForeignTrashCase ForeignTrashCases[] = {
    {"UserTrash", ".Trash-UID", ""},
    {"ItsInfoFolder", ".Trash-UID/info", ""},
    {"UserFolderInTheSharedTrash", ".Trash/UID", ".Trash-UID/"},
};

class ForeignTrashTest : public TrashTest, public ::testing::WithParamInterface<TForeignTrashCase>
{};

TEST_P(ForeignTrashTest, IsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const QString top = root + "top/";
    if (QByteArray(GetParam().Given).startsWith(".Trash/")) {
        QDir().mkpath(top + ".Trash");
        ::chmod(QFile::encodeName(top + ".Trash").constData(), 01777);
    }
    const QString uid = QString::number(::getuid());
    const QString given = top + QString::fromLatin1(GetParam().Given).replace("UID", uid);
    QDir().mkpath(given);
    ASSERT_EQ(::chown(QFile::encodeName(given).constData(), 1234, 1234), 0);
    QString error;
    const QByteArray trash = TopFolderTrash(QFile::encodeName(top), ::getuid(), error);
    const QString expected = QString::fromLatin1(GetParam().Expected).replace("UID", uid);
    if (expected.isEmpty()) {
        EXPECT_TRUE(trash.isEmpty()) << trash.toStdString();
        EXPECT_TRUE(error.contains(top + ".Trash-" + uid + "/: Operation not permitted"))
            << error.toStdString();
        return;
    }
    EXPECT_EQ(QFile::decodeName(trash), top + expected) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Trash, ForeignTrashTest, ::testing::ValuesIn(ForeignTrashCases), TCaseName());

// A mount made for one test and taken down at its end; Mounted() is false when this process
// may not mount, and the test then skips.
class TTestMount
{
public:
    TTestMount(const QString& source, const QString& point, const char* type, unsigned long flags)
        : m_point(QFile::encodeName(point))
    {
        QDir().mkpath(point);
        m_mounted =
            ::mount(QFile::encodeName(source).constData(), m_point.constData(), type, flags, nullptr) == 0;
    }
    ~TTestMount()
    {
        if (m_mounted)
            ::umount2(m_point.constData(), MNT_DETACH);
    }
    TTestMount(const TTestMount&) = delete;
    TTestMount& operator=(const TTestMount&) = delete;
    bool Mounted() const { return m_mounted; }

private:
    QByteArray m_point;
    bool m_mounted = false;
};

// The names in a folder, as bytes.
QList<QByteArray> NamesIn(const QString& folder)
{
    QList<QByteArray> names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        names << QFile::encodeName(name);
    return names;
}

struct TLongNameCase
{
    const char* Name;
    QByteArray FileName;
    // What the name in the trash must end with; empty when the extension is not kept.
    QByteArray Ending;
};

const TLongNameCase LongNameCases[] = {
    {"JustTooLong", QByteArray(242, 'a') + ".jpg", ".jpg"},
    {"AtTheLimit", QByteArray(251, 'b') + ".jpg", ".jpg"},
    // Characters of two and of three bytes at the cut: none may be split.
    {"Utf8", QByteArray("\xC3\xA9").repeated(124) + ".jpeg", ".jpeg"},
    {"ThreeByteUtf8", "a" + QByteArray("\xE2\x82\xAC").repeated(82) + ".png", ".png"},
    {"LongExtension", "x." + QByteArray(250, 'e'), ""},
    // Its info file's name takes the last of the 255 bytes.
    {"InfoFileNameAtTheLimit", QByteArray(241, 'c') + ".jpg", ".jpg"},
};

class LongNameTrashTest : public TrashTest, public ::testing::WithParamInterface<TLongNameCase>
{
protected:
    // Trashes two files of the case's name into the trash; checks that both went, each under a
    // name its info file's name can carry, and that each info file names its whole original.
    void TrashTwoAndCheck(const QString& sourceA, const QString& sourceB, const QString& trash,
                          const QByteArray& pathA, const QByteArray& pathB)
    {
        const QByteArray name = GetParam().FileName;
        ASSERT_TRUE(QFile::encodeName(sourceA).endsWith(name));
        WriteTestFile(sourceA, "first");
        WriteTestFile(sourceB, "second");
        ASSERT_TRUE(QFileInfo::exists(sourceA)) << "the file system refused the name";
        EXPECT_EQ(MoveToTrash(sourceA), QString());
        EXPECT_EQ(MoveToTrash(sourceB), QString());
        EXPECT_FALSE(QFileInfo::exists(sourceA));
        EXPECT_FALSE(QFileInfo::exists(sourceB));

        const QList<QByteArray> files = NamesIn(trash + "files");
        ASSERT_EQ(files.size(), 2);
        QHash<QByteArray, QByteArray> contentByPath;
        // A name whose info file's name fits is kept whole.
        if (name.size() + qsizetype(strlen(".trashinfo")) <= 255) {
            EXPECT_TRUE(files.contains(name))
                << QByteArrayList(files.begin(), files.end()).join('|').toStdString();
        }
        for (const QByteArray& kept : files) {
            EXPECT_LE(kept.size() + qsizetype(strlen(".trashinfo")), 255) << kept.toStdString();
            EXPECT_TRUE(kept.endsWith(GetParam().Ending)) << kept.toStdString();
            EXPECT_TRUE(kept.isValidUtf8()) << kept.toStdString();
            const QByteArray info =
                ReadTestFile(QFile::decodeName(trash.toUtf8() + "info/" + kept + ".trashinfo"));
            contentByPath.insert(QByteArray::fromPercentEncoding(InfoValue(info, "Path")),
                                 ReadTestFile(QFile::decodeName(trash.toUtf8() + "files/" + kept)));
        }
        EXPECT_EQ(contentByPath.value(pathA), "first");
        EXPECT_EQ(contentByPath.value(pathB), "second");
    }
};

TEST_P(LongNameTrashTest, InTheHomeTrashKeepsItsExtensionAndItsWholePath)
{
    const QString data = root + "home/.local/share";
    const TScopedEnv env("XDG_DATA_HOME", data);
    const QString a = root + "a/" + QFile::decodeName(GetParam().FileName);
    const QString b = root + "b/" + QFile::decodeName(GetParam().FileName);
    TrashTwoAndCheck(a, b, data + "/Trash/", QFile::encodeName(a), QFile::encodeName(b));
}

TEST_P(LongNameTrashTest, InAnotherFileSystemsTrashToo)
{
    const TScopedEnv env("XDG_DATA_HOME", root + "home/.local/share");
    const QString top = root + "tmpfs/";
    const TTestMount tmpfs("none", top, "tmpfs", 0);
    if (!tmpfs.Mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs, so no other file system to trash on";
    const QString a = top + "a/" + QFile::decodeName(GetParam().FileName);
    const QString b = top + "b/" + QFile::decodeName(GetParam().FileName);
    TrashTwoAndCheck(a, b, top + QStringLiteral(".Trash-%1/").arg(::getuid()), "a/" + GetParam().FileName,
                     "b/" + GetParam().FileName);
}

INSTANTIATE_TEST_SUITE_P(Trash, LongNameTrashTest, ::testing::ValuesIn(LongNameCases), TCaseName());

// A bind-mounted view of a folder: one device, two mounts. A rename from the view into the
// home trash fails as across file systems; the file goes to the trash at the top of the view.
TEST_F(TrashTest, ABindMountedViewUsesTheTrashAtItsOwnMountPoint)
{
    const QString data = root + "home/.local/share";
    const TScopedEnv env("XDG_DATA_HOME", data);
    QDir().mkpath(root + "real/photos");
    const TTestMount view(root + "real", root + "view", nullptr, MS_BIND);
    if (!view.Mounted())
        GTEST_SKIP() << "this process may not make a bind mount";
    const QString file = root + "view/photos/seen.jpg";
    WriteTestFile(file, "seen");

    EXPECT_EQ(MoveToTrash(file), QString());
    EXPECT_FALSE(QFileInfo::exists(file));
    const QString trash = root + QStringLiteral("view/.Trash-%1/").arg(::getuid());
    EXPECT_EQ(ReadTestFile(trash + "files/seen.jpg"), "seen");
    EXPECT_EQ(InfoValue(ReadTestFile(trash + "info/seen.jpg.trashinfo"), "Path"), "photos/seen.jpg");
    EXPECT_TRUE(NamesIn(data + "/Trash/files").isEmpty());
    EXPECT_TRUE(NamesIn(data + "/Trash/info").isEmpty());
}

// What another program left in the home trash: an info file whose file is not (yet) there, a
// trashed file without its info file. Each keeps its name and its content, and the file goes to
// the next free name with an info file of its own.
struct TLeftOverCase
{
    const char* Name;
    const char* Folder; // "info" or "files"
    const char* Entry;
};

const TLeftOverCase LeftOverCases[] = {
    {"InfoWithoutItsFile", "info", "a.jpg.trashinfo"},
    {"FileWithoutItsInfo", "files", "a.jpg"},
};

class LeftOverTrashTest : public TrashTest, public ::testing::WithParamInterface<TLeftOverCase>
{};

TEST_P(LeftOverTrashTest, IsKeptAndTheFileTakesTheNextName)
{
    const QString data = root + "home/.local/share";
    const TScopedEnv env("XDG_DATA_HOME", data);
    const QString trash = data + "/Trash/";
    const QString leftOver = trash + GetParam().Folder + "/" + GetParam().Entry;
    const QByteArray theirs = "[Trash Info]\nPath=/elsewhere/a.jpg\nDeletionDate=2020-01-02T03:04:05\n";
    QDir().mkpath(trash + "files");
    QDir().mkpath(trash + "info");
    WriteTestFile(leftOver, theirs);
    const QString file = root + "photos/a.jpg";
    WriteTestFile(file, "ours");

    EXPECT_EQ(MoveToTrash(file), QString());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(ReadTestFile(leftOver), theirs);
    EXPECT_EQ(ReadTestFile(trash + "files/a (2).jpg"), "ours");
    EXPECT_EQ(QUrl::fromPercentEncoding(InfoValue(ReadTestFile(trash + "info/a (2).jpg.trashinfo"), "Path")),
              file);
    // Nothing else: no info file of ours stays for the name we could not have.
    const QList<QByteArray> files = NamesIn(trash + "files");
    const QList<QByteArray> infos = NamesIn(trash + "info");
    EXPECT_EQ(QByteArrayList(files.begin(), files.end()).join('|'),
              QByteArray(GetParam().Folder) == "files" ? "a (2).jpg|a.jpg" : "a (2).jpg");
    EXPECT_EQ(QByteArrayList(infos.begin(), infos.end()).join('|'),
              QByteArray(GetParam().Folder) == "info" ? "a (2).jpg.trashinfo|a.jpg.trashinfo"
                                                      : "a (2).jpg.trashinfo");
}

INSTANTIATE_TEST_SUITE_P(Trash, LeftOverTrashTest, ::testing::ValuesIn(LeftOverCases), TCaseName());

// What the stand-in for the flush of an info file saw: whether the file was still in its place
// and the trash's "files" folder still empty when the info file was flushed.
struct TSeenInfoSync
{
    int Calls = 0;
    bool FileInPlace = false;
    bool TrashEmpty = false;
};
TSeenInfoSync s_seenInfoSync;
QString s_trashedFile;
QString s_trashFiles;
int s_infoSyncError = 0;

int SeeingInfoSync(int fd)
{
    ++s_seenInfoSync.Calls;
    s_seenInfoSync.FileInPlace = QFileInfo::exists(s_trashedFile);
    s_seenInfoSync.TrashEmpty = NamesIn(s_trashFiles).isEmpty();
    if (s_infoSyncError != 0) {
        errno = s_infoSyncError;
        return -1;
    }
    return ::fsync(fd);
}

// The info file is written and flushed before the file goes into the trash, so that no file is
// ever in the trash without one; an info file that cannot be written keeps the file where it is,
// and no info file is left behind.
struct TInfoWriteCase
{
    const char* Name;
    enum TFault
    {
        None,
        FlushFails, // the disk answers the flush with an error
        DiskFull,   // the info file's own folder has no room left
    } Fault;
    const char* Reason;
};

const TInfoWriteCase InfoWriteCases[] = {
    {"Written", TInfoWriteCase::None, ""},
    {"FlushFails", TInfoWriteCase::FlushFails, "Input/output error (error 5)"},
    {"DiskFull", TInfoWriteCase::DiskFull, "No space left on device (error 28)"},
};

class InfoWriteTest : public TrashTest, public ::testing::WithParamInterface<TInfoWriteCase>
{};

TEST_P(InfoWriteTest, TheInfoFileIsWholeBeforeTheFileGoes)
{
    const TInfoWriteCase& c = GetParam();
    QString home = root;
    std::unique_ptr<TTestMount> small;
    if (c.Fault == TInfoWriteCase::DiskFull) {
        // A file system of its own for the home trash and the file, filled to the last block.
        home = root + "small/";
        small = std::make_unique<TTestMount>("none", home, "tmpfs", 0);
        if (!small->Mounted())
            GTEST_SKIP() << "this process may not mount a tmpfs to fill";
        ASSERT_EQ(::mount("none", QFile::encodeName(home).constData(), "tmpfs", MS_REMOUNT, "size=64k"), 0);
    }
    const QString data = home + "home/.local/share";
    const TScopedEnv env("XDG_DATA_HOME", data);
    const QString trash = data + "/Trash/";
    QDir().mkpath(trash + "files");
    QDir().mkpath(trash + "info");
    const QString file = home + "photos/a.jpg";
    WriteTestFile(file, "the picture");
    if (c.Fault == TInfoWriteCase::DiskFull) {
        QFile filler(home + "filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    s_seenInfoSync = {};
    s_trashedFile = file;
    s_trashFiles = trash + "files";
    s_infoSyncError = c.Fault == TInfoWriteCase::FlushFails ? EIO : 0;
    auto* const saved = FileSyncCall;
    FileSyncCall = SeeingInfoSync;
    const QString error = MoveToTrash(file);
    FileSyncCall = saved;

    if (c.Fault != TInfoWriteCase::DiskFull) {
        EXPECT_EQ(s_seenInfoSync.Calls, 1);
        EXPECT_TRUE(s_seenInfoSync.FileInPlace);
        EXPECT_TRUE(s_seenInfoSync.TrashEmpty);
    }
    if (c.Fault == TInfoWriteCase::None) {
        EXPECT_EQ(error, QString());
        EXPECT_EQ(ReadTestFile(trash + "files/a.jpg"), "the picture");
        EXPECT_EQ(QUrl::fromPercentEncoding(InfoValue(ReadTestFile(trash + "info/a.jpg.trashinfo"), "Path")),
                  file);
        return;
    }
    EXPECT_EQ(error, "Cannot write the trash information " + trash + "info/a.jpg.trashinfo: " + c.Reason);
    EXPECT_EQ(ReadTestFile(file), "the picture");
    EXPECT_TRUE(NamesIn(trash + "files").isEmpty());
    EXPECT_TRUE(NamesIn(trash + "info").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Trash, InfoWriteTest, ::testing::ValuesIn(InfoWriteCases), TCaseName());

TEST(TrashInfoTest, PathIsPercentEncodedBytesWithTheSlashesKept)
{
    const QByteArray info = TrashInfo(QByteArray("/a b/\xFF%\xC3\xA9.jpg"), 0);
    EXPECT_EQ(InfoValue(info, "Path"), "/a%20b/%FF%25%C3%A9.jpg");
    EXPECT_TRUE(info.endsWith("\n"));
}

TEST(XdgFolderTest, AMissingBaseFolderIsMadePrivateAndAnUnmakeableOneSaysWhy)
{
    const QString fresh = TestHomeDir() + "xdg-fresh/";
    QDir(fresh).removeRecursively();
    {
        const TScopedEnv home("HOME", fresh);
        qunsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(XdgFolderPath(TXdgFolder::Cache), fresh + ".cache/");
        EXPECT_FALSE(QFileInfo::exists(fresh + ".cache"));
        QString error;
        EXPECT_EQ(XdgFolder(TXdgFolder::Cache, &error), fresh + ".cache/") << error.toStdString();
        EXPECT_EQ(ModeOf(fresh) & 0777, 0700u);
        EXPECT_EQ(ModeOf(fresh + ".cache") & 0777, 0700u);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(TestHomeDir() + "cache"));
    }
    WriteTestFile(fresh + "file", "x");
    const TScopedEnv data("XDG_DATA_HOME", fresh + "file/share");
    QString error;
    EXPECT_EQ(XdgFolder(TXdgFolder::Data, &error), QString());
    EXPECT_TRUE(error.contains(fresh + "file/share/")) << error.toStdString();
    EXPECT_TRUE(error.contains("Not a directory")) << error.toStdString();
    // A relative value is ignored, as the XDG base-directory rules say.
    const TScopedEnv relative("XDG_CONFIG_HOME", QStringLiteral("relative/config"));
    EXPECT_EQ(XdgFolderPath(TXdgFolder::Config), TestHomeDir() + ".config/");
}

} // namespace
