// A scan killed while it fills or rewrites the signature cache, and a project save killed
// while it writes: what is left on disk is either the old state or a correct new one, never
// wrong. Each kill lands at a point the process reports from a write hook.
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

extern char** environ;

namespace {

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The headless scan driver, built with the tests.
QString ScanTool()
{
    return QStringLiteral(NIMBREL_SCAN_TOOL);
}

constexpr const char* CacheName = "crash";
constexpr qint64 DataHeaderSize = 4;

QString DataFile(const QString& cacheFolder)
{
    return cacheFolder + QLatin1Char('/') + QString::fromLatin1(CacheName) + QStringLiteral("_1.dat");
}

// Every cache entry as its whole data record (head and signature), by key.
std::map<QString, QByteArray> CacheRecords(const QString& cacheFolder)
{
    TSettings settings;
    settings.CacheFolder = cacheFolder;
    settings.PrecisionLevel = plNormal;
    TSettings* const saved = Settings;
    Settings = &settings;
    std::map<QString, QByteArray> records;
    {
        TStorage storage(QString::fromLatin1(CacheName));
        const qint64 recordSize = 40 + TSignature(settings.GetThumbSize()).StreamSize();
        QFile data(storage.DataFileName);
        EXPECT_TRUE(data.open(QIODevice::ReadOnly));
        const QByteArray bytes = data.readAll();
        for (const auto& [key, entry] : storage.Entries) {
            // An entry the load could not vouch for is a missing one: it is computed again.
            if (entry->FileSize == 0 || entry->SignatureOffset == 0)
                continue;
            records[key] = bytes.mid(entry->DataOffset, recordSize);
        }
    }
    Settings = saved;
    return records;
}

// The scan driver started with its standard error on a pipe, so that the test learns the
// moment it holds before a cache record; killed and reaped at the latest when it goes.
class THeldScan
{
public:
    explicit THeldScan(const QStringList& arguments)
    {
        if (::pipe(m_stderr) != 0)
            return;
        std::vector<QByteArray> bytes{ScanTool().toLocal8Bit()};
        for (const QString& argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, m_stderr[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, m_stderr[0]);
        posix_spawn_file_actions_addclose(&actions, m_stderr[1]);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(m_stderr[1]);
    }

    ~THeldScan()
    {
        if (m_pid > 0)
            Kill();
        ::close(m_stderr[0]);
    }

    THeldScan(const THeldScan&) = delete;
    THeldScan& operator=(const THeldScan&) = delete;

    // Reads the driver's standard error up to its hold: the data file offset of the record it
    // holds before, or -1 when it ended without holding.
    qint64 WaitForHold()
    {
        const QByteArray prefix = "holding before cache record ";
        const QByteArray offsetMark = " at offset ";
        QByteArray pending;
        for (;;) {
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                m_output += line + '\n';
                const qsizetype at = line.indexOf(offsetMark);
                if (line.startsWith(prefix) && at > 0)
                    return line.mid(at + offsetMark.size()).toLongLong();
            }
            char buffer[4096];
            const ssize_t n = ::read(m_stderr[0], buffer, sizeof buffer);
            if (n <= 0) {
                m_output += pending;
                return -1;
            }
            pending.append(buffer, n);
        }
    }

    // SIGKILL and the wait status.
    int Kill()
    {
        int status = 0;
        if (m_pid <= 0)
            return status;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    bool Started() const { return m_pid > 0; }
    // What the driver wrote to standard error up to its hold or its end.
    const QByteArray& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_stderr[2] = {-1, -1};
    QByteArray m_output;
};

// Died by SIGKILL, not by its own end or another signal.
void ExpectKilled(int status)
{
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

class RobustnessCrashTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo(ScanTool()).isExecutable())
            return; // every test fails on it
        Images = new QTemporaryDir;
        ASSERT_TRUE(Images->isValid());
        // Eight pictures, each many times over: enough work that the preprocessing can be
        // caught half done.
        for (qsizetype s = 0; s < Sources.size(); ++s) {
            const QString base = Images->path() + QStringLiteral("/p%1-0.jpg").arg(s);
            QStringList arguments = Sources[s].split(QLatin1Char(' '));
            arguments << QStringLiteral("-resize") << QStringLiteral("640x480!") << base;
            ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), arguments), 0);
            const QString sub = Images->path() + QStringLiteral("/d%1/").arg(s % 3);
            QDir().mkpath(sub);
            for (int copy = 1; copy < 40; ++copy)
                ASSERT_TRUE(QFile::copy(base, sub + QStringLiteral("p%1-%2.jpg").arg(s).arg(copy)));
        }
        CleanCache = new QTemporaryDir;
        CleanOutput = new QByteArray(RunScan(CleanCache->path(), Images->path()));
        ASSERT_TRUE(CleanOutput->contains("groups: ")) << CleanOutput->constData();
        Ready = true;
    }

    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(ScanTool()).isExecutable())
            << ScanTool().toStdString() << " is missing: the headless scan driver is built with the tests";
        ASSERT_TRUE(Ready) << "the test images or the clean scan could not be made";
    }

    static void TearDownTestSuite()
    {
        delete CleanOutput;
        delete CleanCache;
        delete Images;
    }

    static QStringList ScanArguments(const QString& cacheFolder, const QString& folder)
    {
        return {QStringLiteral("--cache"), QString::fromLatin1(CacheName), QStringLiteral("--cache-folder"),
                cacheFolder, folder};
    }

    static QByteArray RunScan(const QString& cacheFolder, const QString& folder)
    {
        QProcess scan;
        scan.start(ScanTool(), ScanArguments(cacheFolder, folder));
        EXPECT_TRUE(scan.waitForFinished(600000));
        EXPECT_EQ(scan.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(scan.exitCode(), 0) << scan.readAllStandardError().toStdString();
        return scan.readAllStandardOutput();
    }

    // The names found in groups and the failure lists: what a run's result is, whichever way
    // the parallel comparers split a set of look-alikes into groups.
    static QStringList Findings(const QByteArray& output)
    {
        QStringList names;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("  ")) {
                const qsizetype space = line.indexOf(' ', 2);
                const bool scored = line.size() > 2 && (line.at(2) >= '0' && line.at(2) <= '9');
                names.append(QString::fromUtf8(scored ? line.mid(space + 1) : line.mid(2)));
            } else if (line.startsWith("corrupt files") || line.startsWith("access denied")) {
                names.append(QString::fromUtf8(line));
            }
        }
        names.sort();
        names.removeDuplicates();
        return names;
    }

    static const QStringList Sources;
    static QTemporaryDir* Images;
    static QTemporaryDir* CleanCache;
    static QByteArray* CleanOutput;
    static bool Ready;
};

const QStringList RobustnessCrashTest::Sources{
    QStringLiteral("rose:"),         QStringLiteral("wizard:"),      QStringLiteral("logo:"),
    QStringLiteral("granite:"),      QStringLiteral("netscape:"),    QStringLiteral("rose: -flop"),
    QStringLiteral("wizard: -flip"), QStringLiteral("logo: -negate")};
QTemporaryDir* RobustnessCrashTest::Images = nullptr;
QTemporaryDir* RobustnessCrashTest::CleanCache = nullptr;
QByteArray* RobustnessCrashTest::CleanOutput = nullptr;
bool RobustnessCrashTest::Ready = false;

class ScanKillTest : public RobustnessCrashTest, public ::testing::WithParamInterface<int>
{};

// The entries of left that a scan would trust, each the same record as in reference: an entry
// whose file size and time are those of the file now must hold that file's signature.
void ExpectTrustedEntriesRight(const std::map<QString, QByteArray>& left,
                               const std::map<QString, QByteArray>& reference)
{
    for (const auto& [key, record] : left) {
        const auto it = reference.find(key);
        ASSERT_NE(it, reference.end()) << key.toStdString();
        if (record.left(16) == it->second.left(16)) {
            EXPECT_EQ(record, it->second) << key.toStdString();
        }
    }
}

// The record the kill comes before: the given share of all, at least the second.
qint64 HoldRecord(std::size_t records, int percent)
{
    return std::max<qint64>(2, qint64(records) * percent / 100);
}

// Killed before the given share of the clean run's records is written.
TEST_P(ScanKillTest, KilledFirstScanLeavesACacheTheNextScanUsesAndTrusts)
{
    const std::map<QString, QByteArray> clean = CacheRecords(CleanCache->path());
    ASSERT_FALSE(clean.empty());
    const qint64 recordSize = clean.begin()->second.size();
    const qint64 hold = HoldRecord(clean.size(), GetParam());

    QTemporaryDir cache;
    THeldScan scan(ScanArguments(cache.path(), Images->path())
                   << QStringLiteral("--hold-at-cache-record") << QString::number(hold));
    ASSERT_TRUE(scan.Started());
    const qint64 offset = scan.WaitForHold();
    ASSERT_GE(offset, 0) << "the scan ended before it wrote cache record " << hold << ": "
                         << scan.Output().constData();
    // Mid-write: the records before the held one are in the data file, and nothing behind.
    EXPECT_EQ(offset, DataHeaderSize + (hold - 1) * recordSize);
    EXPECT_EQ(QFileInfo(DataFile(cache.path())).size(), offset);
    ExpectKilled(scan.Kill());

    ExpectTrustedEntriesRight(CacheRecords(cache.path()), clean);

    // The next run opens it, uses it and finds what a clean run finds; its cache is complete.
    const QByteArray again = RunScan(cache.path(), Images->path());
    EXPECT_EQ(Findings(again), Findings(*CleanOutput)) << again.constData();
    const std::map<QString, QByteArray> after = CacheRecords(cache.path());
    EXPECT_EQ(after, clean);
    // A third run on a whole cache changes nothing.
    EXPECT_EQ(Findings(RunScan(cache.path(), Images->path())), Findings(*CleanOutput));
    EXPECT_EQ(CacheRecords(cache.path()), clean);
}

// A full cache of a tree whose every file has since taken another picture (another size, a
// later time, another signature): the scan rewrites every record in place, and is killed
// part way through that.
TEST_P(ScanKillTest, KilledRewriteOfAStaleCacheNeverLeavesAWrongEntry)
{
    QTemporaryDir tree;
    QStringList files;
    for (QDirIterator it(Images->path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString name = it.next();
        const QString copy = tree.path() + name.mid(Images->path().size());
        QDir().mkpath(QFileInfo(copy).path());
        ASSERT_TRUE(QFile::copy(name, copy));
        files.append(copy);
    }
    QTemporaryDir cache;
    RunScan(cache.path(), tree.path());
    const std::map<QString, QByteArray> stale = CacheRecords(cache.path());
    const qint64 staleSize = QFileInfo(DataFile(cache.path())).size();

    // p<s>-<n>.jpg holds picture s + 1 from now on.
    std::vector<QByteArray> pictures;
    for (qsizetype s = 0; s < Sources.size(); ++s)
        pictures.push_back(ReadAll(Images->path() + QStringLiteral("/p%1-0.jpg").arg(s)));
    for (const QString& name : files) {
        const int s = QFileInfo(name).fileName().mid(1, 1).toInt();
        WriteTestFile(name, pictures[std::size_t(s + 1) % pictures.size()]);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600),
                                     QFileDevice::FileModificationTime));
    }
    QTemporaryDir referenceCache;
    const QByteArray reference = RunScan(referenceCache.path(), tree.path());
    const std::map<QString, QByteArray> fresh = CacheRecords(referenceCache.path());
    ASSERT_EQ(fresh.size(), stale.size());
    for (const auto& [key, record] : fresh)
        ASSERT_NE(record.left(16), stale.at(key).left(16)) << key.toStdString();

    const qint64 hold = HoldRecord(stale.size(), GetParam());
    THeldScan scan(ScanArguments(cache.path(), tree.path())
                   << QStringLiteral("--hold-at-cache-record") << QString::number(hold));
    ASSERT_TRUE(scan.Started());
    const qint64 offset = scan.WaitForHold();
    ASSERT_GE(offset, 0) << "the scan ended before it wrote cache record " << hold << ": "
                         << scan.Output().constData();
    // Over a record of the old cache, which has not grown.
    EXPECT_LT(offset, staleSize);
    EXPECT_EQ(QFileInfo(DataFile(cache.path())).size(), staleSize);
    ExpectKilled(scan.Kill());

    const std::map<QString, QByteArray> killed = CacheRecords(cache.path());
    ExpectTrustedEntriesRight(killed, fresh);
    // Mid-rewrite: some records are new already, the rest still old.
    std::size_t rewritten = 0;
    for (const auto& [key, record] : killed)
        if (record == fresh.at(key))
            ++rewritten;
    EXPECT_GT(rewritten, 0u);
    EXPECT_LT(rewritten, fresh.size());

    EXPECT_EQ(Findings(RunScan(cache.path(), tree.path())), Findings(reference));
    EXPECT_EQ(CacheRecords(cache.path()), fresh);
}

INSTANTIATE_TEST_SUITE_P(Points, ScanKillTest, ::testing::Values(1, 30, 70),
                         [](const auto& info) { return "at_" + std::to_string(info.param) + "_percent"; });

constexpr int BigProjectFolders = 50000;

// The engine's folder list makes a project file of any length without images on disk.
QByteArray SaveProjectWithFolders(const QString& fileName, int folders, const QString& cacheName)
{
    Finder = std::make_unique<TPyxFinder>();
    for (int i = 0; i < folders; ++i)
        Finder->Folders.push_back({QStringLiteral("/photos/some/rather/long/folder/name/%1/").arg(i), 0});
    TProject project;
    project.FileName = fileName;
    project.CacheName = cacheName;
    QString error;
    EXPECT_TRUE(project.Save(error)) << error.toStdString();
    const QByteArray bytes = ProjectFileBytes(*Finder, cacheName);
    Finder.reset();
    return bytes;
}

// The size of the regular file, other than except, that a process has open in folder (named
// or already unlinked), or -1.
qint64 OpenFileSizeIn(pid_t pid, const QString& folder, const QString& except)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QString link = fds + QLatin1Char('/') + fd;
        const QString target = QFileInfo(link).symLinkTarget();
        if (!target.startsWith(folder + QLatin1Char('/')) || target == except)
            continue;
        struct stat info;
        if (::stat(QFile::encodeName(link).constData(), &info) == 0 && S_ISREG(info.st_mode))
            return qint64(info.st_size);
    }
    return -1;
}

struct TSaveKillRow
{
    const char* Name;
    // The save is held after the first piece that brings it to this share of the file (percent).
    int Percent;
};

class ProjectSaveKillTest : public ::testing::TestWithParam<TSaveKillRow>
{};

TEST_P(ProjectSaveKillTest, KilledSaveLeavesTheOldProjectWhole)
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/results.kelda");
    const QByteArray old = SaveProjectWithFolders(fileName, 3, QStringLiteral("old"));
    ASSERT_EQ(ReadAll(fileName), old);
    const QByteArray expected = [] {
        TPyxFinder finder;
        for (int i = 0; i < BigProjectFolders; ++i)
            finder.Folders.push_back({QStringLiteral("/photos/some/rather/long/folder/name/%1/").arg(i), 0});
        return ProjectFileBytes(finder, QStringLiteral("new"));
    }();
    const qint64 holdAt = std::max<qint64>(1, qint64(expected.size()) * GetParam().Percent / 100);

    // The child saves a much larger project over it and says, through the pipe, how far the
    // file has got when it holds.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TProject::SaveProgressHook = [&](qint64 written) {
            if (written < holdAt)
                return;
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &written, sizeof written);
            for (;;)
                ::pause();
        };
        SaveProjectWithFolders(fileName, BigProjectFolders, QStringLiteral("new"));
        ::_exit(3); // the save ran to its end: the test fails below
    }
    ::close(ready[1]);
    qint64 written = -1;
    const ssize_t got = ::read(ready[0], &written, sizeof written);
    ::close(ready[0]);
    // Mid-write: the new content sits in another file of the folder, the old one is whole.
    const qint64 partial = got == sizeof written
                               ? OpenFileSizeIn(child, QFileInfo(dir.path()).canonicalFilePath(),
                                                QFileInfo(fileName).canonicalFilePath())
                               : -1;
    const QByteArray during = ReadAll(fileName);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, ssize_t(sizeof written)) << "the child ended before it was held";
    ExpectKilled(status);
    EXPECT_GE(written, holdAt);
    EXPECT_LE(written, qint64(expected.size()));
    EXPECT_EQ(partial, written);
    EXPECT_TRUE(during == old) << "the old project changed while the new one was written";

    EXPECT_TRUE(ReadAll(fileName) == old) << "the killed save changed the old project";
    // The next save goes through whole.
    EXPECT_TRUE(SaveProjectWithFolders(fileName, BigProjectFolders, QStringLiteral("new")) == expected);
    EXPECT_TRUE(ReadAll(fileName) == expected);
}

INSTANTIATE_TEST_SUITE_P(Points, ProjectSaveKillTest,
                         ::testing::Values(TSaveKillRow{"FirstPiece", 0}, TSaveKillRow{"Middle", 50},
                                           TSaveKillRow{"LastPieceBeforeTheRename", 100}),
                         CaseName);

} // namespace
