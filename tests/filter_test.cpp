// The scan filter: its decisions on real files of a folder tree, both modes, and its storage.
#include "core/filter.h"

#include "core/filetimehelper.h"
#include "core/findfile.h"
#include "core/registryhelpers.h"
#include "platform/settingsstore.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Makes gtest print strings as text when a comparison fails, also inside a QStringList. It stands
// outside the unnamed namespace because gtest finds it through the argument's type, and QString is
// in the global namespace.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Far enough back that the other files of the tree, written while the test runs, are newer even
// than a limit one day after it.
const QDateTime OldTime(QDate(2001, 6, 1), QTime(12, 0, 0));

// A tree of real files:
//   Photos/2020/small.png (100 B)  Photos/2020/large.PNG (5000 B)  Photos/2020/small.jpg (100 B)
//   Photos2/other.png (100 B)      holiday/beach.jpg (3000 B)      work/IMG_0001.jpg (100 B)
//   work/report_copy.jpg (100 B, last written in 2001)
class FilterTest : public testing::Test
{
protected:
    // The tree is written afresh for each test, so no test sees files or filter settings of
    // another.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + QLatin1Char('/');
        make("Photos/2020/small.png", 100);
        make("Photos/2020/large.PNG", 5000);
        make("Photos/2020/small.jpg", 100);
        make("Photos2/other.png", 100);
        make("holiday/beach.jpg", 3000);
        make("work/IMG_0001.jpg", 100);
        make("work/report_copy.jpg", 100, OldTime);
        // A filter that is off leaves nothing out, so tests start with it on and a case about the
        // off state has to switch it off itself.
        m_filter.Enabled = true;
    }

    // Writes a file of the given size, with its folders. Without a valid time the file keeps the
    // time of writing.
    void make(const char* name, int size, const QDateTime& written = QDateTime())
    {
        const QString file = m_root + QString::fromLatin1(name);
        QDir().mkpath(file.left(file.lastIndexOf(QLatin1Char('/'))));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        // The bytes must reach the file before the times are set; left in the buffer, they would
        // be written at the close and set the modification time to now.
        f.flush();
        if (written.isValid()) {
            ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
            // The access time is set as well, for the case that filters by last access.
            ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileAccessTime));
        }
    }

public:
    // Public because the Setup functions of the cases are not members of the fixture and need it
    // to name folders.
    QString folder(const char* name) const { return m_root + QString::fromLatin1(name); }

protected:
    // The names (below the root) of the files that a walk of the tree with the filter keeps.
    QStringList walk()
    {
        TFindFile finder;
        finder.Folders = {m_root};
        finder.Recurse = true;
        finder.Filters = {QStringLiteral("*.*")};
        // The finder gets a pointer to the fixture's own filter, so what a case has set up there
        // applies to this walk.
        finder.Filter = &m_filter;
        finder.Execute();
        QStringList names;
        for (const QString& file : finder.Files)
            names.append(file.mid(m_root.size()));
        // The order in which a folder lists its files is not fixed. The sort goes by character
        // code, so capitals come before small letters and Photos/ before Photos2/.
        names.sort();
        return names;
    }

    QTemporaryDir m_dir;
    QString m_root;
    TFilter m_filter;
};

// In the order that walk() sorts into, because lists are compared element by element. It has to
// stay above the table of cases, which copies it when the program starts.
const QStringList AllFiles{
    QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.jpg"),
    QStringLiteral("Photos/2020/small.png"), QStringLiteral("Photos2/other.png"),
    QStringLiteral("holiday/beach.jpg"),     QStringLiteral("work/IMG_0001.jpg"),
    QStringLiteral("work/report_copy.jpg"),
};

struct TWalkCase
{
    const char* Name;
    // Gets the fixture too, since the path of the temporary folder is known only once the test
    // runs, long after the table was built.
    std::function<void(FilterTest&, TFilter&)> Setup;
    // Has to be in the sorted order of walk().
    QStringList Kept;
};

const TWalkCase WalkCases[] = {
    {"SwitchedOffFiltersNothing",
     [](FilterTest&, TFilter& f) {
         // With the filter on, this would leave out three files.
         f.SetExcludeExt(QStringLiteral("*.png"));
         f.Enabled = false;
     },
     AllFiles},
    {"ExcludeNothingEnabledKeepsAll", [](FilterTest&, TFilter&) {}, AllFiles},
    {"IncludeNothingEnabledKeepsAll", [](FilterTest&, TFilter& f) { f.FilterMode = 1; }, AllFiles},
    {"ExcludeExtensionLeavesOutEveryPng",
     [](FilterTest&, TFilter& f) { f.SetExcludeExt(QStringLiteral("*.png")); },
     {QStringLiteral("Photos/2020/small.jpg"), QStringLiteral("holiday/beach.jpg"),
      QStringLiteral("work/IMG_0001.jpg"), QStringLiteral("work/report_copy.jpg")}},
    {"IncludeExtensionKeepsOnlyPng",
     [](FilterTest&, TFilter& f) {
         // Mode 1 turns the filter round: files that meet the criteria are kept. The mask ignores
         // case, so large.PNG counts as a png.
         f.FilterMode = 1;
         f.SetExcludeExt(QStringLiteral("*.png"));
     },
     {QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.png"),
      QStringLiteral("Photos2/other.png")}},
    {"IncludeExtensionAndSmaller",
     [](FilterTest&, TFilter& f) {
         f.FilterMode = 1;
         f.SetExcludeExt(QStringLiteral("*.png"));
         f.FiltDoNotMarkSmallerFileSize = true;
         f.FiltSmallerFileSize = 1;
         // Selects a larger unit than bytes. A limit of 1 byte would keep nothing, as the smallest
         // files have 100; here the 100-byte pngs fall below the limit and the 5000-byte one does
         // not. The small jpgs are below it too but fail the extension: both criteria must hold.
         f.FiltSmallerFileSizeType = 1;
     },
     {QStringLiteral("Photos/2020/small.png"), QStringLiteral("Photos2/other.png")}},
    {"IncludeFolderOrFolderWordIsOneCriterion",
     [](FilterTest& t, TFilter& f) {
         f.FilterMode = 1;
         // No file is both below Photos/ and in a folder named holiday, so nothing would be kept
         // if these were two criteria that must both hold. The word is found whatever its case.
         f.Folders = {t.folder("Photos/")};
         f.FiltDoNotMarkFolderNames = true;
         f.FiltExcludeFolderNameWords = QStringLiteral("HOLIDAY");
         // Filled by hand, because splitting the text into this list happens in Load(), which does
         // not run here.
         f.FolderNameWordsList = {QStringLiteral("HOLIDAY")};
     },
     {QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.jpg"),
      QStringLiteral("Photos/2020/small.png"), QStringLiteral("holiday/beach.jpg")}},
    {"ExcludeFolderNeverTakesASiblingWithALongerName",
     [](FilterTest& t, TFilter& f) { f.Folders = {t.folder("Photos/")}; },
     {QStringLiteral("Photos2/other.png"), QStringLiteral("holiday/beach.jpg"),
      QStringLiteral("work/IMG_0001.jpg"), QStringLiteral("work/report_copy.jpg")}},
    {"ExcludeFileNameWordsAndMasks",
     [](FilterTest&, TFilter& f) {
         f.FiltDoNotMarkFileNames = true;
         // COPY is found inside report_copy whatever its case. The mask asks for img_, one digit
         // and three more characters, as in IMG_0001. The empty word must match nothing; taken as
         // a part of every name it would leave out all files.
         f.FileNameWordsList = {QStringLiteral("COPY"), QStringLiteral("img_[0-9]???"), QString()};
     },
     {QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.jpg"),
      QStringLiteral("Photos/2020/small.png"), QStringLiteral("Photos2/other.png"),
      QStringLiteral("holiday/beach.jpg")}},
    {"ExcludeSmallerThanZeroLeavesNothingOut",
     [](FilterTest&, TFilter& f) { f.FiltDoNotMarkSmallerFileSize = true; }, AllFiles},
    {"IncludeSmallerThanZeroKeepsNothing",
     [](FilterTest&, TFilter& f) {
         f.FilterMode = 1;
         // The limit stays at 0, and no file is smaller than that.
         f.FiltDoNotMarkSmallerFileSize = true;
     },
     {}},
    {"ExcludeBiggerThanZeroLeavesOutEveryNonEmptyFile",
     [](FilterTest&, TFilter& f) { f.FiltDoNotMarkBiggerFileSize = true; },
     {}},
    {"IncludeBiggerThanKiBUnit",
     [](FilterTest&, TFilter& f) {
         f.FilterMode = 1;
         f.FiltDoNotMarkBiggerFileSize = true;
         // Counted in bytes, as the unit is left at its default. beach.jpg has exactly 3000 and is
         // not bigger, so only large.PNG with 5000 is kept.
         f.FiltBiggerFileSize = 3000;
     },
     {QStringLiteral("Photos/2020/large.PNG")}},
    {"ExcludeOlderByLastWrite",
     [](FilterTest&, TFilter& f) {
         f.FiltDoNotMarkOlderFiles = true;
         // 1 selects the last write. The limit is a day after the time of report_copy.jpg, the one
         // file that is older.
         f.FilterDateOlderType = 1;
         f.FiltOlderFilesDate64 = DateTimeFromQDateTime(OldTime.addDays(1));
     },
     {QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.jpg"),
      QStringLiteral("Photos/2020/small.png"), QStringLiteral("Photos2/other.png"),
      QStringLiteral("holiday/beach.jpg"), QStringLiteral("work/IMG_0001.jpg")}},
    {"IncludeNewerByLastAccess",
     [](FilterTest&, TFilter& f) {
         f.FilterMode = 1;
         f.FiltDoNotMarkNewerFiles = true;
         // 2 selects the last access, which make() set to 2001 for report_copy.jpg; that file is
         // not newer than the limit and drops out.
         f.FilterDateNewerType = 2;
         f.FiltNewerFilesDate64 = DateTimeFromQDateTime(OldTime.addDays(1));
     },
     {QStringLiteral("Photos/2020/large.PNG"), QStringLiteral("Photos/2020/small.jpg"),
      QStringLiteral("Photos/2020/small.png"), QStringLiteral("Photos2/other.png"),
      QStringLiteral("holiday/beach.jpg"), QStringLiteral("work/IMG_0001.jpg")}},
    // A file of the limit's own size or time is neither smaller, bigger nor older.
    {"ExcludeSmallerKeepsTheFilesOfTheLimitsSize",
     [](FilterTest&, TFilter& f) {
         f.FiltDoNotMarkSmallerFileSize = true;
         // Four files have exactly 100 bytes and stay, so the comparison is strict.
         f.FiltSmallerFileSize = 100;
     },
     AllFiles},
    {"ExcludeBiggerKeepsTheFileOfTheLimitsSize",
     [](FilterTest&, TFilter& f) {
         f.FiltDoNotMarkBiggerFileSize = true;
         f.FiltBiggerFileSize = 5000;
     },
     AllFiles},
    {"ExcludeOlderKeepsTheFileOfTheLimitsTime",
     [](FilterTest&, TFilter& f) {
         f.FiltDoNotMarkOlderFiles = true;
         f.FilterDateOlderType = 1;
         // The limit passes through a double on its way into the filter and must still come out
         // equal to the file's time; a limit rounded upwards would make the file older.
         f.FiltOlderFilesDate64 = DateTimeFromQDateTime(OldTime);
     },
     AllFiles},
    {"UnknownModeKeepsNothing",
     [](FilterTest&, TFilter& f) {
         // Neither of the two modes. It must not fall back to leaving files out by the mask, which
         // would keep the four jpgs.
         f.FilterMode = 2;
         f.SetExcludeExt(QStringLiteral("*.png"));
     },
     {}},
};

class WalkTest : public FilterTest, public testing::WithParamInterface<TWalkCase>
{};

TEST_P(WalkTest, KeepsTheRightFiles)
{
    // Runs after SetUp(), so the tree exists and the filter is already on.
    GetParam().Setup(*this, m_filter);
    EXPECT_EQ(walk(), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkTest, testing::ValuesIn(WalkCases), CaseName);

TEST_F(FilterTest, DateTestsUseTheCreationTimeByDefault)
{
    TSearchRec rec;
    ASSERT_TRUE(ReadSearchRec(folder("work/"), QStringLiteral("report_copy.jpg"), rec));
    // In this mode Matches() tells that a criterion holds for the file, which means the file is
    // left out, not kept.
    m_filter.FiltDoNotMarkNewerFiles = true;
    m_filter.FiltNewerFilesDate64 = DateTimeFromQDateTime(OldTime.addDays(1));
    if (rec.CreationTime == 0) {
        // No birth time here: a file without that date is neither newer nor older.
        EXPECT_FALSE(m_filter.Matches(folder("work/"), rec));
        GTEST_SKIP() << "the file system keeps no creation time";
    }
    // Created just now, last written in 2001.
    EXPECT_TRUE(m_filter.Matches(folder("work/"), rec));
    // The same record now gives the opposite answer, as its last write is a day before the limit.
    m_filter.FilterDateNewerType = 1;
    EXPECT_FALSE(m_filter.Matches(folder("work/"), rec));
}

TEST_F(FilterTest, UnknownFileTimeHoldsNoDateCriterion)
{
    // Filled by hand, with no dates. A missing date read as the file time 0 would mean 1601 and
    // make the file older than the limit.
    TSearchRec rec;
    rec.Name = QStringLiteral("a.jpg");
    rec.Size = 10;
    m_filter.FiltDoNotMarkOlderFiles = true;
    m_filter.FiltOlderFilesDate64 = DateTimeFromQDateTime(OldTime);
    EXPECT_FALSE(m_filter.Matches(folder("work/"), rec));
}

class FilterStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Stored settings outlive a test, so values left by an earlier one would otherwise be
        // loaded here.
        ClearUserSettings();
        ASSERT_TRUE(m_dir.isValid());
    }
    QTemporaryDir m_dir;
};

TEST_F(FilterStoreTest, FoldersAreRewrittenAndVanishedOnesDropped)
{
    const QString kept = m_dir.path() + QStringLiteral("/kept/");
    QDir().mkpath(kept);
    const QString section = QStringLiteral("FiltFolders");
    // Four entries of which one survives: the first names a folder that does not exist, the third
    // is empty and the fourth repeats the second.
    WriteRegString(section, QStringLiteral("0"), m_dir.path() + QStringLiteral("/gone/"));
    WriteRegString(section, QStringLiteral("1"), kept);
    WriteRegString(section, QStringLiteral("2"), QString());
    WriteRegString(section, QStringLiteral("3"), kept);

    TFilter filter;
    filter.Load();
    EXPECT_EQ(filter.Folders, QStringList{kept});
    filter.Save();
    // Saving numbers the folders from 0 again, so the kept one moves from 1 to 0, and the old
    // names 1 to 3 must be gone, or the next load would read them again.
    EXPECT_EQ(TSettingsStore(QStringLiteral("\\Software\\Quorvane\\Orvalis\\FiltFolders")).ValueNames(),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(ReadRegString(section, QStringLiteral("0"), QString()), kept);
}

TEST_F(FilterStoreTest, WordListsAreTrimmedAndSplitOnLoad)
{
    // Only the bar separates words: the blanks at both ends go, while the one inside "a b" belongs
    // to the word.
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("FiltExcludeFileNameWords"),
                   QStringLiteral(" a b|c "));
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("FiltExcludeExt"), QStringLiteral(" *.png "));
    TFilter filter;
    filter.Load();
    EXPECT_EQ(filter.FiltExcludeFileNameWords, QStringLiteral("a b|c"));
    EXPECT_EQ(filter.FileNameWordsList, (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));
    EXPECT_EQ(filter.ExcludeExtList, QStringList{QStringLiteral("*.png")});
    // Nothing is stored for folder words. The list must then be empty and not hold one empty word,
    // which is what a plain split of an empty text gives.
    EXPECT_TRUE(filter.FolderNameWordsList.isEmpty());
}

TEST_F(FilterStoreTest, RefusedSaveRaises)
{
    // Asks QSettings where the user's settings file lies instead of assembling the path here.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                                   QStringLiteral("Orvalis"))
                             .fileName();
    QFile::remove(file);
    // A folder in the place of the file makes the save fail for root as well, whom permission bits
    // would not stop.
    QDir().mkpath(file + QStringLiteral("/blocked"));
    std::string message;
    // Caught by hand, since the text of the error matters too. If nothing is thrown, the message
    // stays empty and the check below fails.
    try {
        TFilter().Save();
    } catch (const TSettingsStoreError& error) {
        message = error.what();
    }
    // The system's own reason has to reach the message. EXPECT lets the test go on after a
    // failure, so the folder is removed in any case and does not block the saves of later tests.
    EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    QDir(file).removeRecursively();
    // The same save goes through once the store is a file again.
    EXPECT_NO_THROW(TFilter().Save());
}

} // namespace
