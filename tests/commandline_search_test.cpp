// The headless search end to end: the real program on small real pictures.
#include "core/settings.h"
#include "tests/ordinaryuser.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One group of the findings: its source line and its member lines, members in any order
// (the parallel jobs decide their order).
using TBlock = std::pair<QString, std::multiset<QString>>;

std::multiset<TBlock> Blocks(const QByteArray& findings)
{
    std::multiset<TBlock> blocks;
    TBlock current;
    bool open = false;
    const QStringList lines = QString::fromUtf8(findings).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("* DUPLICATES OF SOURCE IMAGE * : "))) {
            if (open)
                blocks.insert(current);
            current = {line.mid(33), {}};
            open = true;
        } else {
            // Drop the running number, keep similarity and name.
            const qsizetype at = line.indexOf(QStringLiteral(" (SIMILARITY "));
            current.second.insert(line.mid(at));
        }
    }
    if (open)
        blocks.insert(current);
    return blocks;
}

QString Member(const QString& similarity, const QString& name)
{
    return QStringLiteral(" (SIMILARITY ") + similarity + QStringLiteral(") *** : ") + name;
}

class CommandLineSearchTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Logging on, so the runs can be watched; every variant off but the normal one.
        TSettings settings;
        settings.EnableLog = true;
        settings.Rotate90 = settings.Rotate180 = settings.Rotate270 = false;
        settings.FlipHorizontal = settings.FlipVertical = settings.AutoCrop = false;
        settings.Save();
    }

    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString Path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // ImageMagick makes the pictures: built-in images, resized or re-encoded.
    void Convert(const QStringList& arguments)
    {
        QProcess convert;
        convert.start(QStringLiteral("convert"), arguments);
        ASSERT_TRUE(convert.waitForFinished(30000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    }

    void MakePictures()
    {
        Convert({"rose:", "-resize", "140x92", "-quality", "92", Path("rose.jpg")});
        Convert({"rose:", "-resize", "70x46", Path("rose small.png")});
        Convert({"rose:", "-resize", "100x66", "-quality", "80", Path("rose_t.jpg")});
        Convert({"wizard:", "-resize", "80x100", "-quality", "85", Path("wizard.jpg")});
        Convert({"granite:", "-resize", "64x64", Path("granite.png")});
    }

    void WriteList(const QString& name, const QStringList& lines)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    // Runs the program in the temp folder; returns the findings (empty when none was written).
    QByteArray Run(const QStringList& switches, bool* written = nullptr, int exitCode = 0)
    {
        QProcess program;
        program.setWorkingDirectory(m_dir.path());
        // The findings switch first, so that a test can end the line with a switch of its own.
        program.start(ProgramFile(), QStringList{"-log", Path(m_findingsName)} + switches);
        EXPECT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), exitCode);
        QFile file(Path(m_findingsName));
        if (written != nullptr)
            *written = QFileInfo(file).isFile();
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray findings = file.readAll();
        file.close();
        file.remove();
        return findings;
    }

    // The log of the last run, from the Documents folder of the test's home.
    QString LogText() const
    {
        QDirIterator it(TestHomeDir(), {QStringLiteral("KELDA_Log.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    // What an earlier run left: a failed run must not leave it to pass for its own findings,
    // since the exit code is 0 either way.
    void WriteEarlierFindings()
    {
        QFile file(Path(m_findingsName));
        if (QFileInfo(file).dir().exists() && !QFileInfo(file).isDir() && file.open(QIODevice::WriteOnly))
            file.write("* DUPLICATES OF SOURCE IMAGE * : /earlier/run.jpg\r\n");
    }

    QString m_findingsName = QStringLiteral("findings.txt");
};

} // namespace

TEST_F(CommandLineSearchTest, FileListedTwiceIsItsOwnDuplicate)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("granite.png"), Path("rose.jpg")});
    const QByteArray findings = Run({"-src_list", Path("src.txt"), "-db", Path("c.db")});
    EXPECT_EQ(findings, (QStringLiteral("* DUPLICATES OF SOURCE IMAGE * : ") + Path("rose.jpg") +
                         QStringLiteral("\r\n*** DUPLICATE 1 (SIMILARITY 1.00) *** : ") + Path("rose.jpg") +
                         QStringLiteral("\r\n"))
                            .toUtf8());
}

TEST_F(CommandLineSearchTest, SourcesWithTargetsGroupOnlyWithTargets)
{
    MakePictures();
    // Both roses resemble each other, but with targets sources are never compared together.
    WriteList("src.txt", {Path("rose.jpg"), Path("rose small.png"), Path("wizard.jpg")});
    WriteList("dst.txt", {Path("rose_t.jpg"), Path("granite.png")});
    const auto blocks =
        Blocks(Run({"-src_list", Path("src.txt"), "-target_list", Path("dst.txt"), "-db", Path("c.db")}));
    ASSERT_EQ(blocks.size(), 2u);
    std::set<QString> founders;
    for (const TBlock& block : blocks) {
        founders.insert(block.first);
        ASSERT_EQ(block.second.size(), 1u);
        EXPECT_TRUE(block.second.begin()->endsWith(QStringLiteral(") *** : ") + Path("rose_t.jpg")));
    }
    EXPECT_EQ(founders, (std::set<QString>{Path("rose.jpg"), Path("rose small.png")}));
}

TEST_F(CommandLineSearchTest, QuotedNameWithBlanksIsFound)
{
    MakePictures();
    Convert({"rose:", "-resize", "70x46", Path("say \"hi\".png")});
    WriteList("src.txt",
              {QLatin1Char('"') + Path("rose small.png") + QLatin1Char('"'),
               QStringLiteral(" \"") + Path("rose small.png") + QLatin1Char('"'),
               QLatin1Char('"') + Path("say \"\"hi\"\".png") + QLatin1Char('"'), Path("wizard.jpg")});
    const auto blocks = Blocks(Run({"-src_list", Path("src.txt"), "-db", Path("c.db")}));
    // The line with a blank before its quote names no file; the other two are the same picture.
    const std::multiset<TBlock> expected = {
        {Path("rose small.png"), {Member("1.00", Path("say \"hi\".png"))}}};
    EXPECT_EQ(blocks, expected);
}

TEST_F(CommandLineSearchTest, MissingTargetListComparesSourcesAmongThemselves)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("wizard.jpg"), Path("rose_t.jpg")});
    const auto blocks =
        Blocks(Run({"-src_list", Path("src.txt"), "-target_list", Path("none.txt"), "-db", Path("c.db")}));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.begin()->first, Path("rose.jpg"));
    ASSERT_EQ(blocks.begin()->second.size(), 1u);
    EXPECT_TRUE(blocks.begin()->second.begin()->endsWith(Path("rose_t.jpg")));
}

// A target list whose every line is dropped counts as none: the sources group among
// themselves. Targets that are listed but all fail to decode leave nothing to compare.
TEST_F(CommandLineSearchTest, TargetsThatAllFailLeaveNothingToCompare)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("rose_t.jpg")});
    WriteList("gone.txt", {Path("never.jpg")});
    const auto blocks =
        Blocks(Run({"-src_list", Path("src.txt"), "-target_list", Path("gone.txt"), "-db", Path("c.db")}));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.begin()->first, Path("rose.jpg"));

    QFile corrupt(Path("corrupt.jpg"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray("\xFF\xD8\xFF\xE0 this is no picture", 24));
    corrupt.close();
    WriteList("dst.txt", {Path("corrupt.jpg")});
    bool written = false;
    EXPECT_TRUE(
        Run({"-src_list", Path("src.txt"), "-target_list", Path("dst.txt"), "-db", Path("c.db")}, &written)
            .isEmpty());
    EXPECT_TRUE(written);
}

TEST_F(CommandLineSearchTest, SecondRunWithTheSameCacheDecodesNothing)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("rose small.png"), Path("wizard.jpg"), Path("granite.png")});
    WriteList("dst.txt", {Path("rose_t.jpg"), Path("wizard.jpg")});
    // A bare cache name lies in the current folder.
    const QStringList switches = {"-src_list",     Path("src.txt"), "-target_list",
                                  Path("dst.txt"), "-db",           "bare.db"};

    // wizard.jpg is decoded once: as a target it is already in the cache the sources filled.
    const QByteArray first = Run(switches);
    EXPECT_EQ(LogText().count(QStringLiteral("Loading \"")), 5) << LogText().toStdString();
    const QStringList cacheFiles = QDir(m_dir.path()).entryList({QStringLiteral("bare*")}, QDir::Files);
    EXPECT_FALSE(cacheFiles.isEmpty());

    const QByteArray second = Run(switches);
    EXPECT_EQ(LogText().count(QStringLiteral("Loading \"")), 0) << LogText().toStdString();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(Blocks(second), Blocks(first));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("bare*")}, QDir::Files), cacheFiles);
}

struct TChangedFileCase
{
    const char* Name;
    // The new picture has the old one's size in bytes, and a new modification time; else
    // another size, and the old modification time put back.
    bool SameSize;
};

class ChangedCachedFileTest : public CommandLineSearchTest,
                              public ::testing::WithParamInterface<TChangedFileCase>
{};

// A file the cache knows that now holds another picture: its size and its time each show it.
TEST_P(ChangedCachedFileTest, SecondRunSeesTheNewPicture)
{
    // Uncompressed 24-bit BMPs: the size in bytes follows from the pixel size alone.
    const QStringList bmp = {"-alpha", "off", "-type", "truecolor", "-define", "bmp:format=bmp3"};
    const QString changed = Path("one.bmp");
    Convert(QStringList{"rose:", "-resize", "70x46!"} + bmp + QStringList{changed});
    Convert({"rose:", Path("rose.png")});
    Convert({"granite:", "-resize", "70x46!", Path("granite.png")});
    const QDateTime written(QDate(2021, 6, 1), QTime(12, 0, 0), Qt::UTC);
    auto setTime = [&](const QDateTime& time) {
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    ASSERT_NO_FATAL_FAILURE(setTime(written));
    WriteList("src.txt", {changed, Path("rose.png"), Path("granite.png")});
    const QStringList switches = {"-src_list", Path("src.txt"), "-db", Path("c.db")};
    const auto first = Blocks(Run(switches));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first.begin()->first, changed);
    ASSERT_EQ(first.begin()->second.size(), 1u);
    ASSERT_TRUE(first.begin()->second.begin()->endsWith(QStringLiteral(" : ") + Path("rose.png")));

    const qint64 oldSize = QFileInfo(changed).size();
    if (GetParam().SameSize) {
        Convert(QStringList{"granite:", "-resize", "70x46!"} + bmp + QStringList{changed});
        ASSERT_EQ(QFileInfo(changed).size(), oldSize);
        ASSERT_NO_FATAL_FAILURE(setTime(written.addSecs(3600)));
    } else {
        // The same pixels behind a longer header.
        Convert({"granite:", "-resize", "70x46!", "-alpha", "off", "-type", "truecolor", "-define",
                 "bmp:format=bmp4", changed});
        ASSERT_NE(QFileInfo(changed).size(), oldSize);
        ASSERT_NO_FATAL_FAILURE(setTime(written));
    }
    const auto second = Blocks(Run(switches));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.begin()->first, changed);
    ASSERT_EQ(second.begin()->second.size(), 1u);
    EXPECT_TRUE(second.begin()->second.begin()->endsWith(QStringLiteral(" : ") + Path("granite.png")))
        << second.begin()->second.begin()->toStdString();
}

const TChangedFileCase ChangedFileCases[] = {
    {"same_size_new_time", true},
    {"other_size_old_time", false},
};

INSTANTIATE_TEST_SUITE_P(Cache, ChangedCachedFileTest, ::testing::ValuesIn(ChangedFileCases), CaseName);

TEST_F(CommandLineSearchTest, UnreadableAndCorruptFilesAreLoggedAndLeftOut)
{
    MakePictures();
    {
        QFile corrupt(Path("corrupt.jpg"));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        corrupt.write(QByteArray("\xFF\xD8\xFF\xE0 this is no picture at all ") + QByteArray(2000, 'z'));
    }
    // Root reads any file whatever its mode; there a folder named like a picture is what
    // cannot be read, and it is left out without a word. The file without rights is then seen
    // as an ordinary user, in a run of its own.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(QDir().mkdir(Path("unreadable.jpg")));
    } else {
        ASSERT_TRUE(QFile::copy(Path("rose.jpg"), Path("unreadable.jpg")));
        ASSERT_EQ(::chmod(QFile::encodeName(Path("unreadable.jpg")).constData(), 0), 0);
    }
    // A name with a NUL inside would reach the file system cut short, as rose.jpg.
    WriteList("src.txt", {Path("corrupt.jpg"), Path("rose.jpg"), Path("unreadable.jpg"), Path("missing.jpg"),
                          Path("rose_t.jpg"), Path("rose.jpg") + QChar(0) + QStringLiteral("x.jpg")});
    const QByteArray findings = Run({"-src_list", Path("src.txt"), "-db", Path("c.db")});
    const auto blocks = Blocks(findings);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks.begin()->first, Path("rose.jpg"));
    ASSERT_EQ(blocks.begin()->second.size(), 1u) << findings.toStdString();
    EXPECT_TRUE(blocks.begin()->second.begin()->endsWith(Path("rose_t.jpg")));
    EXPECT_FALSE(findings.contains("corrupt.jpg"));
    EXPECT_FALSE(findings.contains("unreadable.jpg"));

    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("*** ERROR Loading (Corrupt image) *** \"") +
                             Path("corrupt.jpg") + QLatin1Char('"')))
        << log.toStdString();
    if (!root) {
        EXPECT_TRUE(log.contains(QStringLiteral("*** ERROR Loading (Access denied) *** \"") +
                                 Path("unreadable.jpg") + QLatin1Char('"')))
            << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("missing.jpg")));
    RunAgainAsAnOrdinaryUser();
}

TEST_F(CommandLineSearchTest, MissingSourceListWritesNoFindings)
{
    bool written = true;
    Run({"-src_list", Path("src.txt"), "-db", Path("c.db")}, &written, 1);
    EXPECT_FALSE(written);
}

TEST_F(CommandLineSearchTest, NoGroupsGiveAnEmptyFile)
{
    MakePictures();
    WriteList("src.txt", {Path("wizard.jpg"), Path("granite.png")});
    bool written = false;
    EXPECT_TRUE(Run({"-src_list", Path("src.txt"), "-db", Path("c.db")}, &written).isEmpty());
    EXPECT_TRUE(written);
}

TEST_F(CommandLineSearchTest, EmptyOrBlankCacheNameIsAnError)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("rose.jpg")});
    // The same list with a cache of its own name is searched: only the name can fail below.
    ASSERT_TRUE(QDir().mkdir(Path("good")));
    ASSERT_FALSE(Run({"-src_list", Path("src.txt"), "-db", Path("good/c.db")}).isEmpty());
    struct TCase
    {
        const char* Name;
        QStringList Db;
        // The name as the error gives it.
        QString Shown;
    };
    const TCase cases[] = {
        {"-db as the last parameter", {"-db"}, ""},
        {"-db of blanks", {"-db", "   "}, "   "},
        {"-db naming a folder", {"-db", Path("sub") + QLatin1Char('/')}, Path("sub") + QLatin1Char('/')},
    };
    const QFileInfo dir(m_dir.path());
    for (const TCase& c : cases) {
        WriteEarlierFindings();
        bool written = true;
        Run(QStringList{"-src_list", Path("src.txt")} + c.Db, &written);
        EXPECT_FALSE(written) << c.Name;
        EXPECT_TRUE(
            LogText().contains(QStringLiteral("*** Error: Invalid cache file name \"%1\".").arg(c.Shown)))
            << c.Name << LogText().toStdString();
        // Neither in the working folder nor beside it, named after it.
        EXPECT_EQ(QDir(m_dir.path()).entryList({"*.idx", "*.dat"}, QDir::Files | QDir::Hidden), QStringList())
            << c.Name;
        EXPECT_EQ(dir.dir().entryList({dir.fileName() + "_*"}, QDir::Files), QStringList()) << c.Name;
    }
}

TEST_F(CommandLineSearchTest, ListOrFindingsThatCannotBeReadOrWrittenAreErrors)
{
    MakePictures();
    WriteList("src.txt", {Path("rose.jpg"), Path("rose.jpg")});
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    // A regular file that opens but fails to read, even for root.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    struct TCase
    {
        const char* Name;
        QStringList Switches;
        QString Findings;
        QString LogText;
        bool CacheOpened;
    };
    const TCase cases[] = {
        {"source list fails to read",
         {"-src_list", unreadable},
         "findings.txt",
         QStringLiteral("*** Error: Could not read \"-src_list\" file: ") + unreadable,
         false},
        {"target list fails to read",
         {"-src_list", Path("src.txt"), "-target_list", unreadable},
         "findings.txt",
         QStringLiteral("*** Error: Could not read \"-target_list\" file: ") + unreadable,
         false},
        {"findings in a missing folder",
         {"-src_list", Path("src.txt")},
         "missing/findings.txt",
         QStringLiteral("*** Error: Could not write ") + Path("missing/findings.txt"),
         true},
        {"findings named like a folder",
         {"-src_list", Path("src.txt")},
         "folder",
         QStringLiteral("*** Error: Could not write ") + Path("folder"),
         true},
    };
    for (const TCase& c : cases) {
        m_findingsName = c.Findings;
        WriteEarlierFindings();
        bool written = true;
        Run(c.Switches + QStringList{"-db", Path("c.db")}, &written);
        EXPECT_FALSE(written) << c.Name;
        EXPECT_TRUE(LogText().contains(c.LogText)) << c.Name << "\n" << LogText().toStdString();
        // No half-written file and no temporary left behind.
        EXPECT_EQ(QDir(Path("folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << c.Name;
        EXPECT_EQ(QDir(m_dir.path()).entryList({"findings*"}, QDir::AllEntries | QDir::Hidden), QStringList())
            << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Path("missing"))) << c.Name;
        EXPECT_EQ(QFileInfo::exists(Path("c_1.idx")), c.CacheOpened) << c.Name;
    }
}
