// Whole scans on real folder trees: phases, folder-list clean-up, stop, pause, cache, failures.
#include "core/pyxfinderthread.h"

#include "core/log.h"
#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/resampler.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"
#include "scan_fixture.h"
#include "tests/ordinaryuser.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Look-alikes: three sizes of one picture, a picture and its quarter turn, and two loners.
void MakeVisualTree(const TScanTree& tree)
{
    tree.Image(QStringLiteral("a/rose.png"), {"rose:", "-resize", "200%"});
    tree.Image(QStringLiteral("a/rose_small.jpg"), {"rose:", "-quality", "92"});
    tree.Image(QStringLiteral("a/sub/rose_big.png"), {"rose:", "-resize", "300%"});
    tree.Image(QStringLiteral("a/wizard.png"), {"wizard:", "-resize", "25%"});
    tree.Image(QStringLiteral("b/wizard_r90.png"), {"wizard:", "-resize", "25%", "-rotate", "90"});
    tree.Image(QStringLiteral("b/granite.png"), {"granite:"});
    tree.Image(QStringLiteral("b/gradient.png"), {"-size", "80x60", "gradient:red-blue"});
}

const QList<QStringList> VisualGroups = {
    {"a/rose.png", "a/rose_small.jpg", "a/sub/rose_big.png"},
    {"a/wizard.png", "b/wizard_r90.png"},
};

QString ReadLog()
{
    QFile file(TestHomeDir() + QStringLiteral("Documents/KELDA_Log.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

class ScanThreadTest : public TScanFixture
{};

TEST_F(ScanThreadTest, VisualCompareGroupsTheLookAlikes)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), VisualGroups) << Show(Groups());
    EXPECT_EQ(Finder->Phase, spPreparingResults);
    // Only grouped images are left, and every group numbers from 1.
    EXPECT_EQ(ImageNames().size(), 5);
    for (std::size_t i = 0; i < Finder->Groups.size(); ++i)
        EXPECT_EQ(Finder->Groups[i]->ID, std::int32_t(i + 1));
    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_TRUE(AccessDeniedFiles.isEmpty());
}

// The headless search over the same files must see the same groups as the scan.
TEST_F(ScanThreadTest, VisualCompareAgreesWithTheCommandLineSearch)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    ASSERT_TRUE(RunScan());
    const QList<QStringList> scanGroups = Groups();

    QStringList sources;
    for (const char* name : {"a/rose.png", "a/rose_small.jpg", "a/sub/rose_big.png", "a/wizard.png",
                             "b/wizard_r90.png", "b/granite.png", "b/gradient.png"})
        sources.append(tree.Path(QString::fromUtf8(name)));
    tree.File(QStringLiteral("list/src.txt"), sources.join(QLatin1Char('\n')).toUtf8() + '\n');
    Settings->Save();
    QProcess program;
    program.start(ProgramFile(), {QStringLiteral("-src_list"), tree.Path(QStringLiteral("list/src.txt")),
                                  QStringLiteral("-db"), tree.Path(QStringLiteral("list/cmd.db")),
                                  QStringLiteral("-log"), tree.Path(QStringLiteral("list/found.txt"))});
    ASSERT_TRUE(program.waitForFinished(120000));
    ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    QFile found(tree.Path(QStringLiteral("list/found.txt")));
    ASSERT_TRUE(found.open(QIODevice::ReadOnly));
    QList<QStringList> lineGroups;
    for (const QString& line : QString::fromUtf8(found.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QStringLiteral(" : "));
        if (at < 0)
            continue;
        const QString name = Relative(line.mid(at + 3).trimmed());
        if (line.startsWith(QStringLiteral("* DUPLICATES OF SOURCE IMAGE *")))
            lineGroups.append({name});
        else if (line.startsWith(QStringLiteral("*** DUPLICATE")) && !lineGroups.isEmpty())
            lineGroups.last().append(name);
    }
    for (QStringList& group : lineGroups)
        group.sort();
    std::sort(lineGroups.begin(), lineGroups.end());
    EXPECT_EQ(lineGroups, scanGroups) << Show(lineGroups) << " / " << Show(scanGroups);
}

TEST_F(ScanThreadTest, NoFoldersEndsAtOnceWithoutLogOrPhaseChange)
{
    Settings->EnableLog = true;
    QFile::remove(TestHomeDir() + QStringLiteral("Documents/KELDA_Log.txt"));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Finder->Phase, spNotStarted);
    EXPECT_FALSE(QFile::exists(TestHomeDir() + QStringLiteral("Documents/KELDA_Log.txt")));
}

TEST_F(ScanThreadTest, LogTellsTheStepsOfAScan)
{
    Settings->EnableLog = true;
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    ASSERT_TRUE(RunScan());
    EXPECT_FALSE(AppLog); // closed with the scan
    const QString log = ReadLog();
    const qsizetype retrieving = log.indexOf(QStringLiteral("Retreiving file list..."));
    const qsizetype retrieved = log.indexOf(QStringLiteral("File list retreived."));
    const qsizetype starting = log.indexOf(QStringLiteral("Starting scan..."));
    EXPECT_GE(retrieving, 0) << log.toStdString();
    EXPECT_GT(retrieved, retrieving);
    EXPECT_GT(starting, retrieved);
    EXPECT_FALSE(log.contains(QStringLiteral("Aborted by user")));
}

// A listed folder that is gone is dropped; one that is there but cannot be looked at (here
// below a folder that may not be passed through) stays, so that the walk names it.
TEST(FolderCleanUp, AFolderThatCannotBeLookedAtStaysForTheWalkToName)
{
    TScanTree tree;
    tree.Dir(QStringLiteral("locked/inner"));
    tree.Dir(QStringLiteral("open"));
    const QByteArray locked = QFile::encodeName(tree.Path(QStringLiteral("locked")));
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const std::vector<TFolderEntry> folders{{tree.Path(QStringLiteral("locked/inner/")), 0},
                                            {tree.Path(QStringLiteral("gone/")), 0},
                                            {tree.Path(QStringLiteral("open/")), 0}};
    QStringList cleaned;
    {
        const TNoPermissionOverride asAUser;
        cleaned = TPyxFinderThread::CleanFolderList(folders);
    }
    ::chmod(locked.constData(), 0755);
    EXPECT_EQ(cleaned,
              (QStringList{tree.Path(QStringLiteral("locked/inner/")), tree.Path(QStringLiteral("open/"))}));
    RunAgainAsAnOrdinaryUser();
}

struct TCleanUpCase
{
    const char* Name;
    QStringList Listed;   // relative folders, "->x" marks a link to x
    QStringList Expected; // relative folders, in list order
};

class FolderCleanUpTest : public ::testing::TestWithParam<TCleanUpCase>
{};

TEST_P(FolderCleanUpTest, EachFolderIsWalkedOnceUnderItsOwnName)
{
    TScanTree tree;
    for (const char* folder : {"Photos", "Photos/sub", "Photos2", "other"})
        tree.Dir(QString::fromUtf8(folder));
    tree.Link(tree.Path(QStringLiteral("Photos")), QStringLiteral("toPhotos"));
    tree.Link(tree.Path(QStringLiteral("other")), QStringLiteral("toOther"));
    std::vector<TFolderEntry> folders;
    for (const QString& entry : GetParam().Listed)
        folders.push_back({tree.Path(entry), 0});
    QStringList expected;
    for (const QString& entry : GetParam().Expected)
        expected.append(tree.Path(entry));
    EXPECT_EQ(TPyxFinderThread::CleanFolderList(folders), expected);
}

const TCleanUpCase CleanUpCases[] = {
    {"a subfolder of a listed folder is dropped", {"Photos/sub/", "Photos/"}, {"Photos/"}},
    {"a folder listed twice is walked once", {"Photos/", "Photos/"}, {"Photos/"}},
    {"a sibling with a longer name is kept", {"Photos/", "Photos2/"}, {"Photos/", "Photos2/"}},
    {"a link whose target is listed is dropped", {"Photos/", "toPhotos/"}, {"Photos/"}},
    {"a link whose target is not listed is walked as the target", {"toOther/"}, {"other/"}},
    {"a missing folder is left out", {"gone/", "other/"}, {"other/"}},
    {"a name without its slash is a folder too", {"Photos", "Photos/sub"}, {"Photos/"}},
};

INSTANTIATE_TEST_SUITE_P(CleanUp, FolderCleanUpTest, ::testing::ValuesIn(CleanUpCases), CaseName);

TEST_F(ScanThreadTest, OverlappingFolderListBringsEveryFileInOnce)
{
    MakeVisualTree(tree);
    tree.Link(tree.Path(QStringLiteral("b")), QStringLiteral("linkToB"));
    AddFolder(QStringLiteral("a/sub/"));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("linkToB/"));
    AddFolder(QStringLiteral("b/"));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), VisualGroups) << Show(Groups());
}

TEST_F(ScanThreadTest, LinkLoopsFifosAndAliasesNeitherHangNorDuplicate)
{
    MakeVisualTree(tree);
    tree.Link(tree.Path(QStringLiteral("a")), QStringLiteral("a/sub/loop"));
    tree.Link(QStringLiteral("rose.png"), QStringLiteral("a/alias.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.Path(QStringLiteral("a/a.jpg"))).constData(), 0644), 0);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    ASSERT_TRUE(RunScan());
    // The alias sorts before rose.png, so the file enters under that name; never under both.
    const QList<QStringList> expected = {
        {"a/alias.png", "a/rose_small.jpg", "a/sub/rose_big.png"},
        {"a/wizard.png", "b/wizard_r90.png"},
    };
    EXPECT_EQ(Groups(), expected) << Show(Groups());
    EXPECT_TRUE(CorruptFiles.isEmpty());
    EXPECT_TRUE(AccessDeniedFiles.isEmpty());
}

TEST_F(ScanThreadTest, LightroomFileInAScannedFolderEntersOnce)
{
    MakeVisualTree(tree);
    tree.Image(QStringLiteral("catalog/rose_copy.jpg"), {"rose:", "-resize", "150%"});
    Finder->LightroomMode = true;
    Finder->AddLightroomFile(tree.Path(QStringLiteral("a/rose.png")));
    Finder->AddLightroomFile(tree.Path(QStringLiteral("catalog/rose_copy.jpg")));
    Finder->AddLightroomFile(tree.Path(QStringLiteral("catalog/missing.jpg")));
    AddFolder(QStringLiteral("a/"));
    ASSERT_TRUE(RunScan());
    // Four look-alikes may form two groups: an image joins the first group it matches.
    EXPECT_EQ(GroupedNames(),
              QStringList({"a/rose.png", "a/rose_small.jpg", "a/sub/rose_big.png", "catalog/rose_copy.jpg"}))
        << Show(Groups());
}

TEST_F(ScanThreadTest, LightroomScanRunsWithoutFolders)
{
    MakeVisualTree(tree);
    Finder->LightroomMode = true;
    Finder->AddLightroomFile(tree.Path(QStringLiteral("a/wizard.png")));
    Finder->AddLightroomFile(tree.Path(QStringLiteral("b/wizard_r90.png")));
    Finder->AddLightroomFile(tree.Path(QStringLiteral("b/granite.png")));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), QList<QStringList>({{"a/wizard.png", "b/wizard_r90.png"}})) << Show(Groups());
}

TEST_F(ScanThreadTest, CachedRescanDecodesNothing)
{
    MakeVisualTree(tree);
    // Its rows are uniform, so its gradient hash has an empty low word, which the cache never
    // takes as valid: it is decoded on every scan.
    ASSERT_TRUE(QFile::remove(tree.Path(QStringLiteral("b/gradient.png"))));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    ASSERT_TRUE(RunScan(QStringLiteral("scan_cache")));
    ASSERT_EQ(Groups(), VisualGroups) << Show(Groups());

    // Same sizes and times, but nothing decodable left: only the cache can serve the rescan.
    for (const char* name : {"a/rose.png", "a/rose_small.jpg", "a/sub/rose_big.png", "a/wizard.png",
                             "b/wizard_r90.png", "b/granite.png"}) {
        const QString path = tree.Path(QString::fromUtf8(name));
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(int(file.size()), 'Z'));
        ASSERT_TRUE(file.flush()); // a write flushed later would move the time again
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(RunScan(QStringLiteral("scan_cache")));
    EXPECT_EQ(Groups(), VisualGroups) << Show(Groups());
    EXPECT_TRUE(CorruptFiles.isEmpty()) << CorruptFiles.join(QLatin1Char(' ')).toStdString();
}

// A gradient hash with an empty low word is what an entry whose record could not be read
// holds: such an entry is never trusted, so a picture that darkens along every row is
// decoded again on every scan.
TEST_F(ScanThreadTest, AnEntryWithAnEmptyLowHashWordIsNeverTrusted)
{
    tree.Image(QStringLiteral("c/fade.png"), {"-size", "60x80", "gradient:white-black", "-rotate", "-90"});
    const QString path = tree.Path(QStringLiteral("c/fade.png"));
    AddFolder(QStringLiteral("c/"));
    ASSERT_TRUE(RunScan(QStringLiteral("empty_low_word")));
    ASSERT_TRUE(CorruptFiles.isEmpty());
    {
        TStorage cache(QStringLiteral("empty_low_word"));
        const THashImage* entry = cache.Find(path, Settings->GetThumbSize(), ivNormal);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->Hash.Low, 0u);
        ASSERT_EQ(entry->FileSize, QFileInfo(path).size());
    }
    // Same size and time, nothing decodable: only a decode can tell.
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(int(file.size()), 'Z'));
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    ASSERT_TRUE(RunScan(QStringLiteral("empty_low_word")));
    EXPECT_EQ(Relative(CorruptFiles), QStringList({"c/fade.png"}));
}

struct TChangedFileCase
{
    const char* Name;
    // The new picture has the old one's size in bytes, and a new modification time; else
    // another size, and the old modification time put back.
    bool SameSize;
};

class ChangedCachedFileTest : public TScanFixture, public ::testing::WithParamInterface<TChangedFileCase>
{};

// A cached file that now holds another picture: its size and its time each show it alone.
TEST_P(ChangedCachedFileTest, RescanSeesTheNewPicture)
{
    // Uncompressed 24-bit BMPs: the size in bytes follows from the pixel size alone.
    const QStringList bmp = {"-alpha", "off", "-type", "truecolor", "-define", "bmp:format=bmp3"};
    tree.Image(QStringLiteral("a/one.bmp"), QStringList{"rose:", "-resize", "70x46!"} + bmp);
    tree.Image(QStringLiteral("a/rose.png"), {"rose:"});
    tree.Image(QStringLiteral("b/granite.png"), {"granite:", "-resize", "70x46!"});
    const QString changed = tree.Path(QStringLiteral("a/one.bmp"));
    const QDateTime written(QDate(2021, 6, 1), QTime(12, 0, 0), Qt::UTC);
    auto setTime = [&](const QDateTime& time) {
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    ASSERT_NO_FATAL_FAILURE(setTime(written));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    const QString cache = QStringLiteral("changed_") + QString::fromUtf8(GetParam().Name);
    ASSERT_TRUE(RunScan(cache));
    ASSERT_EQ(Groups(), QList<QStringList>({{"a/one.bmp", "a/rose.png"}})) << Show(Groups());

    const qint64 oldSize = QFileInfo(changed).size();
    if (GetParam().SameSize) {
        tree.Image(QStringLiteral("a/one.bmp"), QStringList{"granite:", "-resize", "70x46!"} + bmp);
        ASSERT_EQ(QFileInfo(changed).size(), oldSize);
        ASSERT_NO_FATAL_FAILURE(setTime(written.addSecs(3600)));
    } else {
        // The same pixels behind a longer header.
        tree.Image(QStringLiteral("a/one.bmp"), {"granite:", "-resize", "70x46!", "-alpha", "off", "-type",
                                                 "truecolor", "-define", "bmp:format=bmp4"});
        ASSERT_NE(QFileInfo(changed).size(), oldSize);
        ASSERT_NO_FATAL_FAILURE(setTime(written));
    }
    ASSERT_TRUE(RunScan(cache));
    EXPECT_EQ(Groups(), QList<QStringList>({{"a/one.bmp", "b/granite.png"}})) << Show(Groups());
}

const TChangedFileCase ChangedFileCases[] = {
    {"same_size_new_time", true},
    {"other_size_old_time", false},
};

INSTANTIATE_TEST_SUITE_P(Cache, ChangedCachedFileTest, ::testing::ValuesIn(ChangedFileCases), CaseName);

TEST_F(ScanThreadTest, CacheThatCannotOpenEndsTheScanWithAnErrorBox)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    QStringList shown;
    SetMessageBoxHook([&](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
        EXPECT_EQ(kind, mbkError);
        shown.append(text);
        return false;
    });
    ASSERT_TRUE(RunScan(QStringLiteral("../escape")));
    SetMessageBoxHook({});
    EXPECT_EQ(shown, QStringList{QStringLiteral("Invalid cache name \"../escape\".")});
    EXPECT_EQ(Finder->Phase, spPreparingResults);
    EXPECT_TRUE(Finder->Images.empty());
}

TEST_F(ScanThreadTest, UnreadableAndCorruptFilesAreListedAndTheRestIsScanned)
{
    MakeVisualTree(tree);
    tree.File(QStringLiteral("b/corrupt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is no picture", 24));
    tree.Image(QStringLiteral("b/locked.png"), {"rose:", "-resize", "120%"});
    ASSERT_TRUE(QFile::setPermissions(tree.Path(QStringLiteral("b/locked.png")), QFileDevice::Permissions()));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    {
        TNoPermissionOverride noOverride;
        ASSERT_TRUE(RunScan());
    }
    EXPECT_EQ(Relative(CorruptFiles), QStringList({"b/corrupt.jpg"}));
    EXPECT_EQ(Relative(AccessDeniedFiles), QStringList({"b/locked.png"}));
    EXPECT_EQ(Groups(), VisualGroups) << Show(Groups());
    RunAgainAsAnOrdinaryUser();
}

// Two unrelated pictures that decode but get no signature: one refused by the resampling,
// one by an error raised there. Neither may be reported as the other's duplicate.
TEST_F(ScanThreadTest, ImagesWithoutSignatureAreListedAsCorruptAndMatchNothing)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    const QString refused = tree.Path(QStringLiteral("b/granite.png"));
    const QString raising = tree.Path(QStringLiteral("b/gradient.png"));
    TResampler::FaultHook = [&](const TPyxImage& image, int variant) {
        if (variant != ivNormal)
            return false;
        if (image.FullName() == raising)
            throw std::bad_alloc();
        return image.FullName() == refused;
    };
    const QString cache = QStringLiteral("unsigned");
    const bool ran = RunScan(cache);
    TResampler::FaultHook = {};
    ASSERT_TRUE(ran);
    EXPECT_EQ(Groups(), VisualGroups) << Show(Groups());
    QStringList corrupt = Relative(CorruptFiles);
    corrupt.sort();
    EXPECT_EQ(corrupt, QStringList({"b/gradient.png", "b/granite.png"}));
    for (const auto& image : Finder->Images)
        EXPECT_TRUE(image->FullName() != refused && image->FullName() != raising);

    // Nothing of theirs went to the cache, so a rescan computes them.
    TStorage stored(cache);
    for (const QString& name : {refused, raising})
        EXPECT_EQ(stored.Find(name, Settings->GetThumbSize(), ivNormal), nullptr) << name.toStdString();
    EXPECT_NE(stored.Find(tree.Path(QStringLiteral("a/rose.png")), Settings->GetThumbSize(), ivNormal),
              nullptr);
}

// Many large copies, so that preprocessing and comparing last long enough to be caught.
void MakeBulkFolder(const TScanTree& tree, int noiseTiles = 600)
{
    tree.Image(QStringLiteral("c/plasma0.png"), {"-seed", "7", "-size", "1000x1000", "plasma:"});
    for (int i = 1; i < 48; ++i)
        tree.Copy(QStringLiteral("c/plasma0.png"), QStringLiteral("c/plasma%1.png").arg(i));
    // Hundreds of small pictures of noise, unlike each other: every pair is correlated.
    tree.Dir(QStringLiteral("c/noise"));
    // ImageMagick refuses sides above 16000 pixels: lay the tiles out 50 to a row.
    const QByteArray noiseSize = "800x" + QByteArray::number(16 * ((noiseTiles + 49) / 50));
    tree.Image(QStringLiteral("c/noise/n%04d.png"), {"-seed", "3", "-size", noiseSize.constData(),
                                                     "xc:", "+noise", "Random", "-crop", "16x16", "+repage"});
}

// Whether the scan stands in the phase with work left in it. Work left shows in the progress:
// it stays below its end value for the phase.
bool HeldWithWorkLeft(std::int32_t phase)
{
    const std::int32_t count = Finder->ImageCount;
    const std::int32_t progress = Finder->Progress;
    if (Finder->Phase != phase)
        return false;
    if (phase == spPreprocessing)
        return progress < count - 1;
    if (phase == spComparing)
        return progress < 2 * count - 2;
    return true;
}

// Holds the scan thread inside the fault hook at its call number Call of the phase (preprocessing
// calls it once, as the phase begins; comparing before each row), until the test releases it
// or stops the scan.
class TScanHold
{
public:
    TScanHold(std::int32_t phase, int call)
    {
        TPyxFinderThread::FaultHook = [this, phase, call](std::int32_t at) {
            if (AbortScan)
                ++CallsAfterStop;
            if (at != phase || ++Calls != call)
                return;
            Reached = true;
            while (!Release && !AbortScan)
                std::this_thread::sleep_for(1ms);
        };
    }
    ~TScanHold() { TPyxFinderThread::FaultHook = {}; }
    TScanHold(const TScanHold&) = delete;
    TScanHold& operator=(const TScanHold&) = delete;

    std::atomic<int> Calls{0};
    // Rows or jobs handed out once the scan was stopped.
    std::atomic<int> CallsAfterStop{0};
    std::atomic<bool> Reached{false};
    std::atomic<bool> Release{false};
};

// For a whileRunning callback: true until the hold is reached or the scan has ended.
bool NotYetHeld(const TScanHold& hold, const TPyxFinderThread* thread)
{
    if (hold.Reached || thread->Finished())
        return false;
    std::this_thread::sleep_for(1ms);
    return true;
}

struct TStopCase
{
    const char* Name;
    TFindMode Method;
    std::int32_t Phase;
};

class ScanStopTest : public TScanFixture, public ::testing::WithParamInterface<TStopCase>
{};

TEST_P(ScanStopTest, StopEndsTheScanCleanly)
{
    Settings->EnableLog = true;
    Settings->FindMode = GetParam().Method;
    MakeVisualTree(tree);
    MakeBulkFolder(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    AddFolder(QStringLiteral("c/"));

    if (GetParam().Phase == spBuildingFileList) {
        AbortScan = true; // a stop before the walk is honoured by it
        ASSERT_TRUE(RunScan());
        EXPECT_TRUE(Finder->Images.empty());
        EXPECT_FALSE(ReadLog().contains(QStringLiteral("Starting scan...")));
    } else {
        // Comparing is stopped at its third row, with the rows before it handed out.
        TScanHold hold(GetParam().Phase, GetParam().Phase == spComparing ? 3 : 1);
        bool held = false;
        ASSERT_TRUE(RunScan(QString(), [&](TPyxFinderThread* thread) {
            if (NotYetHeld(hold, thread))
                return true;
            held = hold.Reached && HeldWithWorkLeft(GetParam().Phase) && !thread->Finished();
            AbortScan = true; // also ends the hold
            return false;
        }));
        ASSERT_TRUE(held) << "the scan never stood in the phase with work left";
        EXPECT_EQ(hold.CallsAfterStop, 0) << "work was handed out after the stop";
    }
    EXPECT_EQ(Finder->Phase, spPreparingResults);
    EXPECT_TRUE(ReadLog().contains(QStringLiteral("Aborted by user")));
}

const TStopCase StopCases[] = {
    {"visual_walk", fmVisualCompare, spBuildingFileList},
    {"visual_preprocessing", fmVisualCompare, spPreprocessing},
    {"visual_comparing", fmVisualCompare, spComparing},
    {"identical_preprocessing", fmIdenticalFiles, spPreprocessing},
    {"identical_comparing", fmIdenticalFiles, spComparing},
    {"equal_size_preprocessing", fmEqualFileSize, spPreprocessing},
};

INSTANTIATE_TEST_SUITE_P(Phases, ScanStopTest, ::testing::ValuesIn(StopCases), CaseName);

struct TPauseCase
{
    const char* Name;
    std::int32_t Phase;
    int Call; // of the fault hook in the phase, where Pause is pressed
};

class ScanPauseTest : public TScanFixture, public ::testing::WithParamInterface<TPauseCase>
{};

// Paused where nothing else moves: as preprocessing begins, before any image is handed to the
// workers, and between rows of the comparing phase, whose progress only the scan thread counts.
TEST_P(ScanPauseTest, PauseHoldsProgressAndResumeContinues)
{
    const TPauseCase& c = GetParam();
    MakeVisualTree(tree);
    MakeBulkFolder(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    AddFolder(QStringLiteral("c/"));
    bool stoodStill = false;
    int callsWhilePaused = -1;
    {
        TScanHold hold(c.Phase, c.Call);
        ASSERT_TRUE(RunScan(QString(), [&](TPyxFinderThread* thread) {
            if (NotYetHeld(hold, thread))
                return true;
            if (!hold.Reached)
                return false;
            thread->Paused = true;
            const std::int32_t start = Finder->Progress;
            hold.Release = true;
            // The scan goes on to its next pause point and stands there.
            while (!thread->HeldAtPause() && !thread->Finished())
                std::this_thread::sleep_for(1ms);
            const std::int32_t progress = Finder->Progress;
            stoodStill = thread->HeldAtPause() && !thread->Finished() && Finder->Phase == c.Phase &&
                         HeldWithWorkLeft(c.Phase) &&
                         (c.Phase == spPreprocessing ? progress == 0 : progress > start);
            callsWhilePaused = hold.Calls;
            thread->Paused = false;
            return false;
        }));
    }
    ASSERT_TRUE(stoodStill) << "the scan never stood at a pause point of the phase";
    // Held before the next row was handed out.
    EXPECT_EQ(callsWhilePaused, c.Call);
    // Resumed, the scan ran to its end, and found what a scan without a pause finds.
    const QStringList paused = GroupedNames();
    EXPECT_TRUE(paused.contains(QStringLiteral("b/wizard_r90.png")));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(paused, GroupedNames());
}

const TPauseCase PauseCases[] = {
    {"preprocessing", spPreprocessing, 1},
    {"comparing", spComparing, 3},
};

INSTANTIATE_TEST_SUITE_P(Phases, ScanPauseTest, ::testing::ValuesIn(PauseCases), CaseName);

TEST_F(ScanThreadTest, StopWhilePausedEndsTheScan)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    auto* thread = new TPyxFinderThread(true);
    thread->Paused = true;
    bool done = false;
    QEventLoop loop;
    thread->OnTerminate = [&](TPyxFinderThread*) {
        done = true;
        loop.quit();
    };
    thread->Start();
    // Held at the first folder of the walk.
    while (!thread->HeldAtPause() && !thread->Finished())
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(thread->HeldAtPause());
    EXPECT_FALSE(thread->Finished());
    EXPECT_EQ(Finder->ImageCount, 0);
    AbortScan = true;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(done);
    EXPECT_TRUE(Finder->Groups.empty());
}

// Closing the window during a scan: no handler, no self-freeing, wait, then free.
TEST_F(ScanThreadTest, OwnerCanDetachStopWaitAndFree)
{
    MakeVisualTree(tree);
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    auto* thread = new TPyxFinderThread(true);
    bool handlerRan = false;
    thread->OnTerminate = [&](TPyxFinderThread*) { handlerRan = true; };
    thread->Start();
    thread->OnTerminate = nullptr;
    thread->FreeOnTerminate = false;
    AbortScan = true;
    thread->Paused = false;
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
    delete thread;
    QCoreApplication::processEvents(); // a queued hand-over of the freed thread must not run
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(Finder->Phase, spPreparingResults);
}

// The visual signatures of every image a scan left, by name, and the similarity each entered
// its group with.
struct TScanSignatures
{
    std::map<QString, std::vector<std::vector<std::uint16_t>>> Cells;
    std::map<QString, float> Similarity;
};

TScanSignatures SignaturesOfTheScan(const std::function<QString(const QString&)>& relative)
{
    TScanSignatures out;
    for (const auto& image : Finder->Images) {
        const QString name = relative(image->FullName());
        auto& variants = out.Cells[name];
        for (const auto& signature : image->Signatures)
            variants.push_back(
                signature ? std::vector<std::uint16_t>(signature->Cells.begin(), signature->Cells.end())
                          : std::vector<std::uint16_t>());
        out.Similarity[name] = image->Similarity;
    }
    return out;
}

struct TUnreadableCacheCase
{
    const char* Name;
    // A variant the cache lacks is switched on, so the images are decoded anyway and only the
    // variants the cache holds are read from it.
    bool NewVariant;
};

class UnreadableCacheTest : public TScanFixture, public ::testing::WithParamInterface<TUnreadableCacheCase>
{
protected:
    void TearDown() override
    {
        TPyxFinderThread::FaultHook = {};
        TScanFixture::TearDown();
    }
};

TEST_P(UnreadableCacheTest, SignatureTheCacheCannotReadIsComputedFromTheFile)
{
    MakeVisualTree(tree);
    // Its hash has an empty low word, which the cache never takes as valid.
    ASSERT_TRUE(QFile::remove(tree.Path(QStringLiteral("b/gradient.png"))));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    // Every pair is correlated, so signatures that are all zero would match each other.
    Settings->Similarity = 85;
    Settings->Rotate90 = true;
    // A cache of its own: the test program's cases share one cache folder.
    const QString cache = QStringLiteral("damaged_") + QString::fromUtf8(GetParam().Name);
    ASSERT_TRUE(RunScan(cache));
    if (GetParam().NewVariant)
        Settings->FlipHorizontal = true;
    ASSERT_TRUE(RunScan());
    const QList<QStringList> expectedGroups = Groups();
    const TScanSignatures expected = SignaturesOfTheScan([this](const QString& n) { return Relative(n); });
    ASSERT_FALSE(expectedGroups.isEmpty());

    // Once the scan holds the cache open, its data file loses every record: each entry still
    // looks valid, and not one signature can be read.
    const QString dataFile =
        Settings->CacheFolder + cache + QStringLiteral("_%1.dat").arg(int(Settings->PrecisionLevel));
    ASSERT_TRUE(QFile::exists(dataFile));
    bool cut = false;
    TPyxFinderThread::FaultHook = [&](std::int32_t phase) {
        if (phase == spPreprocessing)
            cut = QFile::resize(dataFile, 4);
    };
    ASSERT_TRUE(RunScan(cache));
    TPyxFinderThread::FaultHook = {};
    ASSERT_TRUE(cut);
    EXPECT_EQ(Groups(), expectedGroups) << Show(Groups()) << " / " << Show(expectedGroups);
    const TScanSignatures found = SignaturesOfTheScan([this](const QString& n) { return Relative(n); });
    EXPECT_EQ(found.Similarity, expected.Similarity);
    for (const auto& [name, variants] : expected.Cells) {
        const auto it = found.Cells.find(name);
        ASSERT_NE(it, found.Cells.end()) << name.toStdString();
        EXPECT_EQ(it->second, variants) << name.toStdString();
    }
    EXPECT_TRUE(CorruptFiles.isEmpty());
}

const TUnreadableCacheCase UnreadableCacheCases[] = {
    {"every_variant_cached", false},
    {"one_variant_new", true},
};

INSTANTIATE_TEST_SUITE_P(Hits, UnreadableCacheTest, ::testing::ValuesIn(UnreadableCacheCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TScanFailureCase
{
    const char* Name;
    TFindMode Method;
    bool ImageSearch;
    // The phase and the call of the fault hook in it that fails.
    std::int32_t Phase;
    int Call;
    // An allocation that fails rather than a thread that cannot start.
    bool OutOfMemory;
};

class ScanFailureTest : public TScanFixture, public ::testing::WithParamInterface<TScanFailureCase>
{
protected:
    void TearDown() override
    {
        TPyxFinderThread::FaultHook = {};
        SetMessageBoxHook({});
        TScanFixture::TearDown();
    }
};

TEST_P(ScanFailureTest, FailureOnTheWayStillEndsTheScanAndFreesTheCache)
{
    const TScanFailureCase& c = GetParam();
    Settings->EnableLog = true;
    Settings->FindMode = c.Method;
    MakeVisualTree(tree);
    // Files of equal size for the compare methods that need them, two pairs for two rows.
    tree.Copy(QStringLiteral("a/rose.png"), QStringLiteral("b/rose_copy.png"));
    tree.Copy(QStringLiteral("a/wizard.png"), QStringLiteral("b/wizard_copy.png"));
    AddFolder(QStringLiteral("a/"));
    AddFolder(QStringLiteral("b/"));
    if (c.ImageSearch) {
        Finder->ImageSearchMode = true;
        Finder->SearchImages = {tree.Path(QStringLiteral("a/rose.png")),
                                tree.Path(QStringLiteral("a/wizard.png"))};
    }
    const QString cache = c.Method == fmVisualCompare ? QStringLiteral("failing_cache") : QString();
    QStringList shown;
    SetMessageBoxHook([&](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
        EXPECT_EQ(kind, mbkError);
        shown.append(text);
        return false;
    });
    int calls = 0;
    TPyxFinderThread::FaultHook = [&](std::int32_t phase) {
        if (phase != c.Phase || ++calls != c.Call)
            return;
        if (c.OutOfMemory)
            throw std::bad_alloc();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no worker thread can be started");
    };
    ASSERT_TRUE(RunScan(cache));
    TPyxFinderThread::FaultHook = {};
    ASSERT_EQ(calls, c.Call);
    EXPECT_EQ(Finder->Phase, spPreparingResults);
    EXPECT_FALSE(AppLog); // the log is closed
    const QString what = c.OutOfMemory ? QStringLiteral("bad_alloc") : QStringLiteral("no worker thread");
    EXPECT_TRUE(ReadLog().contains(what)) << ReadLog().toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(what)) << shown.front().toStdString();
    // A result cut short is not shown as if it were whole.
    EXPECT_TRUE(Finder->Groups.empty());
    EXPECT_TRUE(Finder->Images.empty());

    // The next scan opens the same cache and finds the look-alikes.
    shown.clear();
    ASSERT_TRUE(RunScan(cache));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Finder->Groups.empty());
    EXPECT_EQ(Finder->Phase, spPreparingResults);
}

const TScanFailureCase ScanFailureCases[] = {
    {"visual_preprocessing", fmVisualCompare, false, spPreprocessing, 1, false},
    {"visual_comparing", fmVisualCompare, false, spComparing, 1, true},
    {"image_search_second_sample", fmVisualCompare, true, spComparing, 2, false},
    {"equal_size_second_row", fmEqualFileSize, false, spComparing, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Points, ScanFailureTest, ::testing::ValuesIn(ScanFailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
