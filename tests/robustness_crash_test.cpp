// A scan killed while it fills the signature cache, and a project save killed while it
// writes: what is left on disk is either the old state or a correct new one, never wrong.
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The headless scan driver, built next to the program.
QString ScanTool()
{
    return QFileInfo(ProgramFile()).absolutePath() + QStringLiteral("/bench/scan");
}

constexpr const char* CacheName = "crash";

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

class RobustnessCrashTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo(ScanTool()).isExecutable())
            return; // every test says so
        Images = new QTemporaryDir;
        ASSERT_TRUE(Images->isValid());
        // Eight pictures, each many times over (copies and re-encodings): enough work that the
        // preprocessing can be caught half done.
        const QStringList sources{QStringLiteral("rose:"),         QStringLiteral("wizard:"),
                                  QStringLiteral("logo:"),         QStringLiteral("granite:"),
                                  QStringLiteral("netscape:"),     QStringLiteral("rose: -flop"),
                                  QStringLiteral("wizard: -flip"), QStringLiteral("logo: -negate")};
        for (qsizetype s = 0; s < sources.size(); ++s) {
            const QString base = Images->path() + QStringLiteral("/p%1-0.jpg").arg(s);
            QStringList arguments = sources[s].split(QLatin1Char(' '));
            arguments << QStringLiteral("-resize") << QStringLiteral("640x480!") << base;
            ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), arguments), 0);
            const QString sub = Images->path() + QStringLiteral("/d%1/").arg(s % 3);
            QDir().mkpath(sub);
            for (int copy = 1; copy < 40; ++copy)
                ASSERT_TRUE(QFile::copy(base, sub + QStringLiteral("p%1-%2.jpg").arg(s).arg(copy)));
        }
        CleanCache = new QTemporaryDir;
        CleanOutput = new QByteArray(RunScan(CleanCache->path()));
        ASSERT_TRUE(CleanOutput->contains("groups: ")) << CleanOutput->constData();
    }

    void SetUp() override
    {
        if (Images == nullptr)
            GTEST_SKIP() << "the headless scan driver is built with the benchmarks only";
    }

    static void TearDownTestSuite()
    {
        delete CleanOutput;
        delete CleanCache;
        delete Images;
    }

    static QStringList ScanArguments(const QString& cacheFolder)
    {
        return {QStringLiteral("--cache"), QString::fromLatin1(CacheName), QStringLiteral("--cache-folder"),
                cacheFolder, Images->path()};
    }

    static QByteArray RunScan(const QString& cacheFolder)
    {
        QProcess scan;
        scan.start(ScanTool(), ScanArguments(cacheFolder));
        EXPECT_TRUE(scan.waitForFinished(600000));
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

    static QTemporaryDir* Images;
    static QTemporaryDir* CleanCache;
    static QByteArray* CleanOutput;
};

QTemporaryDir* RobustnessCrashTest::Images = nullptr;
QTemporaryDir* RobustnessCrashTest::CleanCache = nullptr;
QByteArray* RobustnessCrashTest::CleanOutput = nullptr;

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

// Killed once the data file holds the given share (in percent) of the clean run's records.
TEST_P(ScanKillTest, KilledFirstScanLeavesACacheTheNextScanUsesAndTrusts)
{
    const std::map<QString, QByteArray> clean = CacheRecords(CleanCache->path());
    ASSERT_FALSE(clean.empty());
    const qint64 recordSize = clean.begin()->second.size();
    const qint64 killAt = 4 + recordSize * qint64(clean.size()) * GetParam() / 100;

    QTemporaryDir cache;
    const QString dataFile =
        cache.path() + QStringLiteral("/") + QString::fromLatin1(CacheName) + QStringLiteral("_1.dat");
    QProcess scan;
    scan.start(ScanTool(), ScanArguments(cache.path()));
    ASSERT_TRUE(scan.waitForStarted());
    bool killed = false;
    while (scan.state() != QProcess::NotRunning) {
        if (QFileInfo(dataFile).size() >= killAt) {
            ::kill(pid_t(scan.processId()), SIGKILL);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    scan.waitForFinished(60000);
    if (!killed || scan.exitStatus() != QProcess::CrashExit)
        GTEST_SKIP() << "the scan ended before it could be killed";

    ExpectTrustedEntriesRight(CacheRecords(cache.path()), clean);

    // The next run opens it, uses it and finds what a clean run finds; its cache is complete.
    const QByteArray again = RunScan(cache.path());
    EXPECT_EQ(Findings(again), Findings(*CleanOutput)) << again.constData();
    const std::map<QString, QByteArray> after = CacheRecords(cache.path());
    EXPECT_EQ(after, clean);
    // A third run on a whole cache changes nothing.
    EXPECT_EQ(Findings(RunScan(cache.path())), Findings(*CleanOutput));
    EXPECT_EQ(CacheRecords(cache.path()), clean);
}

// A full cache whose files have all changed since: the scan rewrites every record in place,
// and is killed part way through that.
TEST_P(ScanKillTest, KilledRewriteOfAStaleCacheNeverLeavesAWrongEntry)
{
    QTemporaryDir cache;
    for (const QString& suffix : {QStringLiteral("_1.dat"), QStringLiteral("_1.idx")})
        ASSERT_TRUE(
            QFile::copy(CleanCache->path() + QLatin1Char('/') + QString::fromLatin1(CacheName) + suffix,
                        cache.path() + QLatin1Char('/') + QString::fromLatin1(CacheName) + suffix));
    // Every file gets a new last-write time (restored at the end for the other tests).
    QStringList files;
    for (const QString& sub : QDir(Images->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : QDir(Images->path() + QLatin1Char('/') + sub).entryList(QDir::Files))
            files.append(Images->path() + QLatin1Char('/') + sub + QLatin1Char('/') + name);
    for (const QString& name : QDir(Images->path()).entryList(QDir::Files))
        files.append(Images->path() + QLatin1Char('/') + name);
    std::map<QString, QDateTime> times;
    for (const QString& name : files) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        times[name] = file.fileTime(QFileDevice::FileModificationTime);
        ASSERT_TRUE(
            file.setFileTime(times[name].addSecs(3600 + GetParam()), QFileDevice::FileModificationTime));
    }

    QTemporaryDir referenceCache;
    QElapsedTimer clock;
    clock.start();
    const QByteArray reference = RunScan(referenceCache.path());
    const qint64 fullRun = clock.elapsed();
    const std::map<QString, QByteArray> fresh = CacheRecords(referenceCache.path());

    QProcess scan;
    scan.start(ScanTool(), ScanArguments(cache.path()));
    ASSERT_TRUE(scan.waitForStarted());
    std::this_thread::sleep_for(std::chrono::milliseconds(fullRun * GetParam() / 100));
    ::kill(pid_t(scan.processId()), SIGKILL);
    scan.waitForFinished(60000);

    ExpectTrustedEntriesRight(CacheRecords(cache.path()), fresh);
    EXPECT_EQ(Findings(RunScan(cache.path())), Findings(reference));
    EXPECT_EQ(CacheRecords(cache.path()), fresh);

    for (const auto& [name, time] : times) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Points, ScanKillTest, ::testing::Values(1, 30, 70),
                         [](const auto& info) { return "at_" + std::to_string(info.param) + "_percent"; });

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

TEST(ProjectSaveKillTest, KilledSaveLeavesTheOldProjectWhole)
{
    QTemporaryDir dir;
    const QString fileName = dir.path() + QStringLiteral("/results.kelda");
    const QByteArray old = SaveProjectWithFolders(fileName, 3, QStringLiteral("old"));
    ASSERT_EQ(ReadAll(fileName), old);

    const QByteArray expected = [] {
        TPyxFinder finder;
        for (int i = 0; i < 200000; ++i)
            finder.Folders.push_back({QStringLiteral("/photos/some/rather/long/folder/name/%1/").arg(i), 0});
        return ProjectFileBytes(finder, QStringLiteral("new"));
    }();

    // The child saves a much larger project over it again and again; it is killed at a
    // different moment each round, most often in the middle of a write.
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                SaveProjectWithFolders(fileName, 200000, QStringLiteral("new"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 37 * round % 300));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = ReadAll(fileName);
        if (now != old) {
            // Only ever a whole new project.
            ASSERT_EQ(now, expected) << "round " << round;
            // Back to the small project for the next round.
            ASSERT_EQ(SaveProjectWithFolders(fileName, 3, QStringLiteral("old")), old);
        }
    }
}

} // namespace
