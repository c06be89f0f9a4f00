// The results grid's row model: rows from the engine's groups, the texts and colours of the
// cells, check-box edits, the grid's own row sort and row removal, all under the model tester.
#include "ui/dupgridmodel.h"

#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/settings.h"
#include "tests/scan_fixture.h"
#include "tests/testimages.h"
#include "tests/testsupport.h"
#include "tests/ui/dupgrid_fixture.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace {

// Fixture of the model tests. Members are destroyed in reverse order of declaration, so the tester
// goes before the model it watches, and the model before the settings and the finder it was given
// pointers to. Keep that order when adding members.
class DupGridModelTest : public ::testing::Test
{
protected:
    // Stored settings are cleared before TSettings is built, so a test starts from the same
    // settings whatever ran before it. The tester is attached while the model is still empty and
    // so watches the later fills, sorts and removals. In Fatal mode a broken model rule ends the
    // whole test program instead of failing one expectation.
    void SetUp() override
    {
        ClearUserSettings();
        m_settings = std::make_unique<TSettings>();
        m_model.SetEngine(&m_finder, m_settings.get());
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Reads a cell through index() and data(), the path a view takes. Without a role it gives the
    // displayed text.
    QVariant Cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return m_model.data(m_model.index(row, column), role);
    }

    TPyxFinder m_finder;
    std::unique_ptr<TSettings> m_settings;
    TDupGridModel m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(DupGridModelTest, RowsFollowGroupsAndMembersSkippingEmptyGroups)
{
    // The empty middle group gets no rows but keeps its place in Groups, so row 3 belongs to
    // Groups[2]. Images are numbered straight through the groups, which makes Images[2] three.jpg.
    BuildGroups(m_finder, {{{"/a/one.jpg"}, {"/b/two.jpg"}}, {}, {{"/c/three.jpg"}, {"/c/four.jpg"}}});
    m_model.Fill();
    EXPECT_EQ(m_model.rowCount(), 4);
    EXPECT_EQ(m_model.columnCount(), DupGridColumnCount);
    EXPECT_EQ(RowLayout(m_model), "one.jpg,two.jpg|three.jpg,four.jpg");
    EXPECT_EQ(m_model.RowOf(m_finder.Images[2].get()), 2);
    EXPECT_EQ(m_model.RowOf(nullptr), -1);
    EXPECT_TRUE(m_model.IsFirstMember(2));
    EXPECT_FALSE(m_model.IsFirstMember(3));
    EXPECT_EQ(m_model.GroupAt(3), m_finder.Groups[2].get());
    // Four rows end at row 3. One past the end gives a null image, as an unknown image gives row
    // -1 above.
    EXPECT_EQ(m_model.ImageAt(4), nullptr);
    m_model.Clear();
    EXPECT_EQ(m_model.rowCount(), 0);
}

TEST_F(DupGridModelTest, CellTexts)
{
    // A spec lists path, byte size, width, height, time, similarity and check state. Trailing
    // fields may be left out, as other tests do.
    BuildGroups(m_finder, {{{"/photos/a b/first.jpg", 123456, 640, 480, TimeAt(60), 0.0f, icsAutoChecked},
                            {"/photos/second.png", 5, 16, 9, TimeAt(61), 0.95f, icsUnchecked}}});
    m_model.Fill();
    EXPECT_EQ(Cell(0, dgcFileName).toString(), QStringLiteral("first.jpg"));
    EXPECT_EQ(Cell(0, dgcFolder).toString(), QStringLiteral("/photos/a b/"));
    EXPECT_EQ(Cell(0, dgcDimensions).toString(), QStringLiteral("640x480"));
    EXPECT_EQ(Cell(0, dgcFileSize).toString(), ByteSizeText(123456));
    EXPECT_EQ(Cell(0, dgcDateTime).toString(), TFileTimeHelper::ToLocalString(TimeAt(60)));
    // The group column counts from one: the group at index 0 shows 1.
    EXPECT_EQ(Cell(0, dgcGroup).toInt(), 1);
    EXPECT_EQ(Cell(0, dgcCheck, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Cell(1, dgcCheck, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(Cell(1, dgcFileName, Qt::CheckStateRole).isValid());
    // A stored similarity of 0 reads as a full match; a stored 0.95 truncates to 94.
    EXPECT_EQ(Cell(0, dgcSimilarity, SimilarityValueRole).toInt(), 100);
    // The float nearest to 0.95 is about 0.949999988, so a hundred times it stays just under 95
    // and truncation gives 94. Multiplying in float would round up to 95 first, so the precision
    // of that step matters here.
    EXPECT_EQ(Cell(1, dgcSimilarity, SimilarityValueRole).toInt(), 94);
    EXPECT_EQ(m_model.headerData(dgcFileName, Qt::Horizontal).toString(), QStringLiteral("File name"));
    EXPECT_EQ(m_model.headerData(dgcDateTime, Qt::Horizontal).toString(), QStringLiteral("Date/Time"));
}

TEST_F(DupGridModelTest, OtherMethodsShowFullSimilarity)
{
    // Outside the similarity compare the stored 0.5 and 0.7 are ignored, and both the bar's value
    // and the text read 100.
    m_settings->FindMode = fmIdenticalFiles;
    BuildGroups(m_finder, {{{"/p/a.jpg", 1, 1, 1, 0, 0.5f}, {"/p/b.jpg", 1, 1, 1, 0, 0.7f}}});
    m_model.Fill();
    EXPECT_EQ(Cell(0, dgcSimilarity, SimilarityValueRole).toInt(), 100);
    EXPECT_EQ(Cell(1, dgcSimilarity).toString(), QStringLiteral("100"));
}

TEST_F(DupGridModelTest, ExifDatesShowTheFirstDateThenSecondsApart)
{
    m_settings->FindMode = fmExifDateTime;
    // Distances are taken from the group's first member, not from the row above, and carry no
    // direction: 98 against 100 shows "+2 secs", where the row above is also at 100. A distance of
    // zero drops the plus sign.
    BuildGroups(m_finder, {{{"/p/a.jpg", 1, 1, 1, TimeAt(100)},
                            {"/p/b.jpg", 1, 1, 1, TimeAt(103)},
                            {"/p/c.jpg", 1, 1, 1, TimeAt(100)},
                            {"/p/d.jpg", 1, 1, 1, TimeAt(98)},
                            {"/p/e.jpg"}}});
    // A time of 0 stands for no date, so the cell stays empty instead of showing a huge distance
    // from the first member.
    m_finder.Images[4]->LastWriteTime = 0;
    m_model.Fill();
    EXPECT_EQ(Cell(0, dgcDateTime).toString(), TFileTimeHelper::ToLocalString(TimeAt(100)));
    EXPECT_EQ(Cell(1, dgcDateTime).toString(), QStringLiteral("+3 secs"));
    EXPECT_EQ(Cell(2, dgcDateTime).toString(), QStringLiteral("0 secs"));
    EXPECT_EQ(Cell(3, dgcDateTime).toString(), QStringLiteral("+2 secs"));
    EXPECT_EQ(Cell(4, dgcDateTime).toString(), QString());
    EXPECT_EQ(m_model.headerData(dgcDateTime, Qt::Horizontal).toString(), QStringLiteral("EXIF Date/Time"));
}

// The EXIF-date compare on real JPEG files whose DateTimeOriginal the test writes: the scan
// groups exactly the files whose readings lie at most the tolerance apart in whole seconds, and
// the grid shows the first member's reading as written and the others' distance from it. A
// camera's reading has no zone, so every case holds in every zone, and across the changes of
// summer time the readings' own seconds count (Berlin's clocks went forward at 02:00 on
// 31 March 2024 and back at 03:00 on 27 October 2024).
struct TExifDateCase
{
    const char* Name;
    // The tolerance in seconds, copied to Settings->Duration. A distance equal to it still groups:
    // one second at 1 does, two seconds at 1 does not.
    std::int32_t Duration;
    std::vector<const char*> Texts; // the DateTimeOriginal of f0.jpg, f1.jpg, ...
    // One inner list per group, with paths relative to the scan tree. A file without a partner
    // appears nowhere, and an empty list means that no group is formed.
    QList<QStringList> Expected;
};

// Distances come from the written digits, not from elapsed time. 01:59:59 and 03:00:00 on 31 March
// 2024 are 3601 seconds apart as written, though Berlin's clocks passed from one to the other in a
// single second; hence no group at 1 and a group at 3601. In the row with three files, 10:00:03 is
// two seconds from its nearest neighbour and stays out at a tolerance of 1.
const TExifDateCase ExifDateCases[] = {
    {"same second at 0", 0, {"2021:06:01 12:00:00", "2021:06:01 12:00:00"}, {{"e/f0.jpg", "e/f1.jpg"}}},
    {"one second at 0", 0, {"2021:06:01 12:00:00", "2021:06:01 12:00:01"}, {}},
    {"two seconds at 0", 0, {"2021:06:01 12:00:00", "2021:06:01 12:00:02"}, {}},
    {"same second at 1", 1, {"2021:06:01 12:00:00", "2021:06:01 12:00:00"}, {{"e/f0.jpg", "e/f1.jpg"}}},
    {"one second at 1", 1, {"2021:06:01 12:00:00", "2021:06:01 12:00:01"}, {{"e/f0.jpg", "e/f1.jpg"}}},
    {"two seconds at 1", 1, {"2021:06:01 12:00:00", "2021:06:01 12:00:02"}, {}},
    {"one and three seconds after ten at 1",
     1,
     {"2021:01:01 10:00:00", "2021:01:01 10:00:01", "2021:01:01 10:00:03"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"one second across midnight",
     1,
     {"2021:06:01 23:59:59", "2021:06:02 00:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"two seconds across midnight", 1, {"2021:06:01 23:59:59", "2021:06:02 00:00:01"}, {}},
    {"one second across the year's end",
     1,
     {"2020:12:31 23:59:59", "2021:01:01 00:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"one second across the year's end at 0", 0, {"2020:12:31 23:59:59", "2021:01:01 00:00:00"}, {}},
    {"two seconds across the year's end", 1, {"2020:12:31 23:59:58", "2021:01:01 00:00:00"}, {}},
    {"summer time one second at 1",
     1,
     {"2021:06:01 12:00:00", "2021:06:01 12:00:01"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"summer time two seconds at 1", 1, {"2021:06:01 12:00:00", "2021:06:01 12:00:02"}, {}},
    {"winter time across the year's end",
     1,
     {"2020:12:31 23:59:59", "2021:01:01 00:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    // Readings in the hour Berlin's clocks skip are kept as written, not dropped for the file
    // time, and the one far from them stays alone.
    {"skipped hour readings kept",
     1,
     {"2024:03:31 02:30:00", "2024:03:31 02:30:01", "2024:03:31 12:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"last reading before the clocks go back and the next at 1",
     1,
     {"2024:10:27 02:59:59", "2024:10:27 03:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
    {"an hour and a second across the skipped hour at 1",
     1,
     {"2024:03:31 01:59:59", "2024:03:31 03:00:00"},
     {}},
    {"an hour and a second across the skipped hour at 3601",
     3601,
     {"2024:03:31 01:59:59", "2024:03:31 03:00:00"},
     {{"e/f0.jpg", "e/f1.jpg"}}},
};

// One zone without an offset, one that changes its clocks and one with a fixed offset. A reading
// wrongly converted through the local zone would shift in the last two.
const char* const ExifDateZones[] = {"UTC", "Europe/Berlin", "Asia/Tokyo"};

// A copy of a small real JPEG with the given DateTimeOriginal, written and read back.
void WriteExifJpeg(const TScanTree& tree, const QString& name, const char* text)
{
    // The folder is made first, from the path part of the name. A failed ASSERT leaves only this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    tree.Dir(QFileInfo(name).path());
    ASSERT_TRUE(WriteJpegWithDateTimeOriginal(tree.Path(name), QString::fromUtf8(text)));
}

class ExifDateScanTest : public TScanFixture
{};

// TScanFixture is already a test fixture, so the parameter comes from WithParamInterface rather
// than TestWithParam, which would bring in a second testing::Test base.
class ExifDateTableTest : public ExifDateScanTest,
                          public ::testing::WithParamInterface<std::tuple<TExifDateCase, const char*>>
{};

TEST_P(ExifDateTableTest, GroupsByWholeSecondsAndShowsTheWrittenTime)
{
    const auto& [c, zoneName] = GetParam();
    // Made before the files are written and kept to the end of the test, so that writing, scanning
    // and showing all happen under the same zone.
    const TLocalZone zone(zoneName);
    std::map<QString, QDateTime> readings; // the file's EXIF text, a reading in no zone
    for (std::size_t i = 0; i < c.Texts.size(); ++i) {
        const QString name = QStringLiteral("e/f%1.jpg").arg(i);
        ASSERT_NO_FATAL_FAILURE(WriteExifJpeg(tree, name, c.Texts[i]));
        const QString text = QString::fromUtf8(c.Texts[i]);
        // Characters 0 to 9 are the date, character 10 the blank, and the time starts at 11. UTC
        // serves as a calendar without jumps: 02:30 on 31 March 2024 stays a valid time, and
        // secsTo() counts the seconds between the written digits.
        readings[name] =
            QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd")),
                      QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")), QTimeZone::utc());
        ASSERT_TRUE(readings[name].isValid()) << c.Texts[i];
    }
    AddFolder(QStringLiteral("e/"));
    Settings->FindMode = fmExifDateTime;
    Settings->Duration = c.Duration;
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), c.Expected) << Show(Groups());

    TDupGridModel model;
    model.SetEngine(Finder.get(), Settings);
    model.Fill();
    // Cases that expect no group have no rows, so for them the check of the groups above is the
    // whole test.
    for (int row = 0; row < model.rowCount(); ++row) {
        const TPyxImage* image = model.ImageAt(row);
        const TPyxImage* first = model.GroupAt(row)->Item(0);
        const QDateTime reading = readings.at(Relative(image->FullName()));
        const QString shown = model.data(model.index(row, dgcDateTime)).toString();
        if (image == first) {
            EXPECT_EQ(shown, LocalDateTimeText(reading)) << row;
            // Looks for the written time itself, so that an error shared by the model and
            // LocalDateTimeText() would still show.
            EXPECT_TRUE(shown.contains(reading.time().toString(QStringLiteral("HH:mm:ss")))) << row;
        } else {
            // secsTo() is negative when the row's reading is earlier than the first member's; the
            // grid shows the plain distance.
            const std::int64_t apart = std::llabs(readings.at(Relative(first->FullName())).secsTo(reading));
            EXPECT_EQ(shown, (apart > 0 ? QStringLiteral("+") : QString()) + QString::number(apart) +
                                 QStringLiteral(" secs"))
                << row;
        }
    }
}

// Google Test takes only letters, digits and underscores in these names, so everything else
// becomes an underscore: "same second at 0" in Europe/Berlin gives
// same_second_at_0_in_Europe_Berlin. Two case names that differ only in punctuation would collide.
std::string ExifDateCaseName(const testing::TestParamInfo<std::tuple<TExifDateCase, const char*>>& info)
{
    std::string name = std::string(std::get<0>(info.param).Name) + " in " + std::get<1>(info.param);
    // isalnum() is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Runs each case in each zone: 19 cases in 3 zones make 57 tests.
INSTANTIATE_TEST_SUITE_P(Pairs, ExifDateTableTest,
                         ::testing::Combine(::testing::ValuesIn(ExifDateCases),
                                            ::testing::ValuesIn(ExifDateZones)),
                         ExifDateCaseName);

// A photo taken at ten o'clock reads ten o'clock, not a second before.
TEST_F(ExifDateScanTest, TenOClockReadsTenOClock)
{
    const TLocalZone zone("UTC");
    for (const char* name : {"e/a.jpg", "e/b.jpg"})
        ASSERT_NO_FATAL_FAILURE(WriteExifJpeg(tree, QString::fromUtf8(name), "2021:01:01 10:00:00"));
    AddFolder(QStringLiteral("e/"));
    Settings->FindMode = fmExifDateTime;
    // Duration keeps its default here, because two equal readings are 0 seconds apart.
    ASSERT_TRUE(RunScan());
    ASSERT_EQ(Finder->Groups.size(), 1u);
    const TPyxImage* first = Finder->Groups[0]->Item(0);
    // The reading 2021-01-01 10:00:00 to the tick; the file keeps its own time.
    EXPECT_TRUE(first->ClockFromCamera);
    // TimeAt() counts seconds from the start of 2020, a leap year: 366 days and 10 hours lead to
    // ten o'clock on 1 January 2021.
    EXPECT_EQ(first->ClockTime, TimeAt(366 * 86400 + 10 * 3600));
    const std::optional<TFileTimes> own = ReadFileTimes(first->FullName());
    ASSERT_TRUE(own);
    // The camera's reading goes to ClockTime and must not overwrite LastWriteTime, which still
    // equals the time read from the disk.
    EXPECT_EQ(first->LastWriteTime, own->LastWrite);

    TDupGridModel model;
    model.SetEngine(Finder.get(), Settings);
    model.Fill();
    ASSERT_EQ(model.rowCount(), 2);
    const QString shown = model.data(model.index(0, dgcDateTime)).toString();
    EXPECT_EQ(shown, LocalDateTimeText(QDateTime(QDate(2021, 1, 1), QTime(10, 0))));
    EXPECT_TRUE(shown.contains(QStringLiteral("10:00:00"))) << shown.toStdString();
    EXPECT_EQ(model.data(model.index(1, dgcDateTime)).toString(), QStringLiteral("0 secs"));
}

TEST_F(DupGridModelTest, BandColoursAlternateAndUserChecksAreTinted)
{
    // Three groups are needed to see the two band colours alternate: rows 0 and 1 have the first,
    // rows 2 and 3 the second, and row 4 the first again. Only the user's check is tinted, so row
    // 1, checked automatically, shows the plain band.
    BuildGroups(m_finder,
                {{{"/p/a.jpg", 1, 1, 1, 0, 0, icsUserChecked}, {"/p/b.jpg", 1, 1, 1, 0, 0, icsAutoChecked}},
                 {{"/p/c.jpg"}, {"/p/d.jpg"}},
                 {{"/p/e.jpg"}, {"/p/f.jpg"}}});
    m_model.Fill();
    auto color = [&](int row, int column = dgcFolder) {
        return Cell(row, column, Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(color(0), QColor(201, 213, 201));
    EXPECT_EQ(color(1), QColor(224, 224, 224));
    EXPECT_EQ(color(2), QColor(204, 204, 221));
    EXPECT_EQ(color(4), QColor(224, 224, 224));

    // The sort column is drawn darker, 210 instead of 224, and the other columns keep the band.
    // Column -1 switches the marking off.
    m_model.SetSortColumn(dgcFolder);
    EXPECT_EQ(color(1), QColor(210, 210, 210));
    EXPECT_EQ(color(1, dgcFileSize), QColor(224, 224, 224));
    m_model.SetSortColumn(-1);

    // No refill follows: the model reads the colour and bold settings when a cell is asked for.
    // Bold applies to the user-checked row 0, but not to its similarity column nor to the
    // automatically checked row 1.
    m_settings->ShowUserCheckedColor = false;
    EXPECT_EQ(color(0), QColor(224, 224, 224));
    EXPECT_FALSE(Cell(0, dgcFileName, Qt::FontRole).isValid());
    m_settings->ShowUserCheckedBold = true;
    EXPECT_TRUE(Cell(0, dgcFileName, Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(Cell(0, dgcDateTime, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(Cell(0, dgcSimilarity, Qt::FontRole).isValid());
    EXPECT_FALSE(Cell(1, dgcFileName, Qt::FontRole).isValid());
}

TEST_F(DupGridModelTest, CheckBoxEditsWriteUserStates)
{
    BuildGroups(m_finder, {{{"/p/a.jpg", 1, 1, 1, 0, 0, icsAutoChecked}, {"/p/b.jpg"}}});
    m_model.Fill();
    // The spy has to exist before the edits. It counts the two accepted ones, while the attempt on
    // the file name column is refused and sends no signal.
    QSignalSpy edits(&m_model, &TDupGridModel::UserCheckChanged);
    EXPECT_TRUE(m_model.setData(m_model.index(1, dgcCheck), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(m_finder.Images[1]->CheckState, icsUserChecked);
    // Unchecking an automatically checked image leaves plain icsUnchecked; nothing records that
    // the user did it.
    EXPECT_TRUE(m_model.setData(m_model.index(0, dgcCheck), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(m_finder.Images[0]->CheckState, icsUnchecked);
    EXPECT_FALSE(m_model.setData(m_model.index(0, dgcFileName), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(edits.count(), 2);
    EXPECT_TRUE(m_model.flags(m_model.index(0, dgcCheck)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m_model.flags(m_model.index(0, dgcFolder)) & Qt::ItemIsUserCheckable);
}

struct TRowSortCase
{
    const char* Name;
    int Column;
    Qt::SortOrder Order;
    // The layout as RowLayout() writes it: a comma between neighbouring rows of one group, a bar
    // where the group changes. A group split by the sort therefore appears in several runs.
    const char* Expected;
};

class DupGridModelSortTest : public DupGridModelTest, public ::testing::WithParamInterface<TRowSortCase>
{};

// The LL suffix makes the products 64 bits wide. 5 GiB cut to 32 bits would be 1 GiB, which would
// tie Beta.jpg with alpha.jpg and put it first in the size case.
constexpr std::int64_t GiB = 1024LL * 1024 * 1024;

// The rows mix across groups; equal keys keep their order.
TEST_P(DupGridModelSortTest, SortsRowsAcrossGroups)
{
    const TRowSortCase& c = GetParam();
    BuildGroups(m_finder, {{{"/z/Beta.jpg", 5 * GiB, 30, 10, TimeAt(5), 0.97f},
                            {"/a/alpha.jpg", 1 * GiB, 10, 10, TimeAt(9), 0.95f}},
                           {{"/m/Gamma.jpg", 3 * GiB, 20, 20, TimeAt(1), 0.94f},
                            {"/b/delta.jpg", 2 * GiB, 10, 10, TimeAt(7), 0.96f}}});
    m_model.Fill();
    // Taken on alpha.jpg before the sort. The model has to move persistent indexes along with
    // their rows, or a view's selection and current cell would point at other images afterwards.
    QPersistentModelIndex kept(m_model.index(1, dgcFileName));
    m_model.sort(c.Column, c.Order);
    EXPECT_EQ(RowLayout(m_model), c.Expected);
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(m_model.ImageAt(kept.row())->FileName, QStringLiteral("alpha.jpg"));
}

// Ties show that the sort is stable: alpha.jpg and delta.jpg both have 100 pixels and keep their
// filled order, ahead of Beta.jpg with 300 and Gamma.jpg with 400. With the groups descending, the
// second group comes first but its members still read Gamma.jpg, delta.jpg.
const TRowSortCase RowSortCases[] = {
    {"FileNameIgnoresCase", dgcFileName, Qt::AscendingOrder, "alpha.jpg,Beta.jpg|delta.jpg,Gamma.jpg"},
    {"FolderDescending", dgcFolder, Qt::DescendingOrder, "Beta.jpg|Gamma.jpg,delta.jpg|alpha.jpg"},
    {"PixelArea", dgcDimensions, Qt::AscendingOrder, "alpha.jpg|delta.jpg|Beta.jpg|Gamma.jpg"},
    {"FileSizeAsSixtyFourBits", dgcFileSize, Qt::AscendingOrder, "alpha.jpg|delta.jpg,Gamma.jpg|Beta.jpg"},
    {"Date", dgcDateTime, Qt::AscendingOrder, "Gamma.jpg|Beta.jpg|delta.jpg|alpha.jpg"},
    {"SimilarityInHundredths", dgcSimilarity, Qt::AscendingOrder, "Gamma.jpg|alpha.jpg|delta.jpg|Beta.jpg"},
    {"GroupDescending", dgcGroup, Qt::DescendingOrder, "Gamma.jpg,delta.jpg|Beta.jpg,alpha.jpg"},
};

INSTANTIATE_TEST_SUITE_P(Columns, DupGridModelSortTest, ::testing::ValuesIn(RowSortCases),
                         [](const ::testing::TestParamInfo<TRowSortCase>& info) { return info.param.Name; });

// The grid's own date order is the file-time comparison's: to the millisecond, with times the
// calendar cannot hold last; rows a fraction of a millisecond apart keep their order.
TEST_F(DupGridModelTest, DateSortFollowsTheFileTimeComparison)
{
    const TFileTime base = TimeAt(0);
    // A millisecond is 10,000 ticks. base + 19'999, base + 10'000 and base + 10'001 share one
    // millisecond and count as equal, while base + 25'000 falls in the next. The negative values
    // lie outside the calendar.
    const std::vector<TFileTime> times = {base + 25'000, -5,   base + 19'999, 7, base, base + 10'000,
                                          base + 10'001, -100, base + 9'999,  0};
    std::vector<std::string> names;
    // All names are in place before c_str() is taken below, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (std::size_t i = 0; i < times.size(); ++i)
        names.push_back("/p/" + std::to_string(i) + ".jpg");
    std::vector<TImageSpec> specs;
    for (std::size_t i = 0; i < times.size(); ++i)
        specs.push_back({names[i].c_str()});
    BuildGroups(m_finder, {specs});
    for (std::size_t i = 0; i < times.size(); ++i)
        m_finder.Images[i]->LastWriteTime = times[i];
    m_model.Fill();
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        m_model.sort(dgcDateTime, order);
        for (int row = 1; row < m_model.rowCount(); ++row) {
            const TPyxImage& a = *m_model.ImageAt(row - 1);
            const TPyxImage& b = *m_model.ImageAt(row);
            const int c = TFileTimeHelper::Compare(a.LastWriteTime, b.LastWriteTime);
            // Equal neighbours pass in both directions, so this loop checks only agreement with
            // Compare(). The exact order, ties included, is checked after it.
            EXPECT_TRUE(order == Qt::AscendingOrder ? c <= 0 : c >= 0) << row;
        }
    }
    m_model.sort(dgcDateTime, Qt::AscendingOrder);
    // 2.jpg stays ahead of 5.jpg and 6.jpg although its tick count is the largest of the three,
    // and 3.jpg with 7 ticks stays ahead of 9.jpg with 0. At the end, -100 comes before -5.
    EXPECT_EQ(RowLayout(m_model), "3.jpg,9.jpg,4.jpg,8.jpg,2.jpg,5.jpg,6.jpg,0.jpg,7.jpg,1.jpg");
}

TEST_F(DupGridModelTest, RemovedImagesLeaveTheirRows)
{
    BuildGroups(m_finder, {{{"/p/a.jpg"}, {"/p/b.jpg"}, {"/p/c.jpg"}}, {{"/p/d.jpg"}, {"/p/e.jpg"}}});
    m_model.Fill();
    QPersistentModelIndex last(m_model.index(4, dgcFolder));
    // Removes rows 1 to 3, the tail of one group and the head of the next. Three rows vanish above
    // the persistent index, which moves from 4 to 1. An empty list then changes nothing.
    m_model.RemoveImages({m_finder.Images[1].get(), m_finder.Images[2].get(), m_finder.Images[3].get()});
    EXPECT_EQ(RowLayout(m_model), "a.jpg|e.jpg");
    EXPECT_EQ(last.row(), 1);
    m_model.RemoveImages({});
    EXPECT_EQ(m_model.rowCount(), 2);
}

TEST_F(DupGridModelTest, ManyScatteredRemovalsAtOnce)
{
    // Images alternate between keep and drop, so the dropped ones have odd numbers and no two of
    // their rows touch: 200 separate single-row removals in one call, with the tester watching.
    std::vector<std::vector<TImageSpec>> groups;
    std::vector<std::string> names;
    names.reserve(400);
    for (int g = 0; g < 200; ++g) {
        names.push_back("/p/keep" + std::to_string(g) + ".jpg");
        names.push_back("/p/drop" + std::to_string(g) + ".jpg");
    }
    for (int g = 0; g < 200; ++g)
        groups.push_back({{names[2 * g].c_str()}, {names[2 * g + 1].c_str()}});
    BuildGroups(m_finder, groups);
    m_model.Fill();
    std::vector<const TPyxImage*> drop;
    for (int i = 1; i < 400; i += 2)
        drop.push_back(m_finder.Images[static_cast<std::size_t>(i)].get());
    m_model.RemoveImages(drop);
    ASSERT_EQ(m_model.rowCount(), 200);
    for (int row = 0; row < 200; ++row)
        EXPECT_TRUE(m_model.ImageAt(row)->FileName.startsWith(QStringLiteral("keep")));
}

TEST_F(DupGridModelTest, KeepsOnlyAPointerAndABandPerRow)
{
    // On a 64-bit build 16 bytes hold an 8-byte pointer and a band padded to 8 more. Cell texts
    // stored per row would break the limit.
    EXPECT_LE(TDupGridModel::BytesPerRow(), 16u);
}

} // namespace
