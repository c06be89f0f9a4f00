// The results of an EXIF-date scan beyond the grid, on real JPEG files whose DateTimeOriginal
// the test writes: the CSV export, the auto-check rule and the date rules take each camera
// reading as written in every zone, and a project saved from such a scan reopens with its
// check marks.
#include "core/filetimehelper.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/settings.h"
#include "tests/scan_fixture.h"
#include "tests/testimages.h"
#include "tests/testsupport.h"
#include "ui/autocheck.h"
#include "ui/dupgridmodel.h"
#include "ui/resultsexport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

class ExifDatesTest : public TScanFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    void WriteJpeg(const char* name, const char* text)
    {
        const QString relative = QString::fromUtf8(name);
        tree.Dir(QFileInfo(relative).path());
        ASSERT_TRUE(WriteJpegWithDateTimeOriginal(tree.Path(relative), QString::fromUtf8(text)));
    }

    // Gives the file its own time, minutes after 1 January 2020 noon UTC.
    void SetFileMinute(const char* name, int minutes)
    {
        QFile file(tree.Path(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC).addSecs(60 * minutes),
                             QFileDevice::FileModificationTime));
    }

    // Scans folder e/ by EXIF date; the one group's members by their names.
    void ScanOneGroup(std::int32_t duration)
    {
        AddFolder(QStringLiteral("e/"));
        Settings->FindMode = fmExifDateTime;
        Settings->Duration = duration;
        ASSERT_TRUE(RunScan());
        ASSERT_EQ(Finder->Groups.size(), 1u) << Show(Groups());
        for (TPyxImage* image : *Finder->Groups[0])
            m_byName[Relative(image->FullName())] = image;
    }

    TPyxImage& Image(const char* name) { return *m_byName.at(QString::fromUtf8(name)); }

    // The date-time value of 31 March 2024 at the given time, which Berlin's clocks may have
    // skipped.
    static TDateTime March31At(int hour, int minute)
    {
        return DateTimeFromQDateTime(QDateTime(QDate(2024, 3, 31), QTime(hour, minute), Qt::UTC));
    }

private:
    std::map<QString, TPyxImage*> m_byName;
};

// 02:30 lies in the hour Berlin's clocks skipped that morning, and reads earlier than 03:10;
// by Berlin's zone rules it would be 03:30 or not a time at all.
TEST_P(ExifDatesTest, ExportAutoCheckAndDateRulesTakeTheReadingsAsWritten)
{
    const TLocalZone zone(GetParam());
    ASSERT_NO_FATAL_FAILURE(WriteJpeg("e/early.jpg", "2024:03:31 02:30:00"));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg("e/late.jpg", "2024:03:31 03:10:00"));
    // The files' own times run the other way.
    ASSERT_NO_FATAL_FAILURE(SetFileMinute("e/early.jpg", 10));
    ASSERT_NO_FATAL_FAILURE(SetFileMinute("e/late.jpg", 0));
    ASSERT_NO_FATAL_FAILURE(ScanOneGroup(3600));

    const QString csv = QString::fromUtf8(ResultsCsv(*Finder));
    EXPECT_TRUE(csv.contains(QStringLiteral(",2024-03-31 02:30:00,"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",2024-03-31 03:10:00,"))) << csv.toStdString();

    ApplyAutoCheckRule(*Finder->Groups[0], acOlderDates);
    EXPECT_EQ(Image("e/early.jpg").CheckState, icsAutoChecked);
    EXPECT_EQ(Image("e/late.jpg").CheckState, icsUnchecked);
    ApplyAutoCheckRule(*Finder->Groups[0], acNewerDates);
    EXPECT_EQ(Image("e/early.jpg").CheckState, icsUnchecked);
    EXPECT_EQ(Image("e/late.jpg").CheckState, icsAutoChecked);

    Settings->DoNotMarkOlderFiles = true;
    Settings->OlderFilesDate64 = March31At(3, 0);
    EXPECT_TRUE(Settings->IsExcludedFromAutoCheck(Image("e/early.jpg")));
    EXPECT_FALSE(Settings->IsExcludedFromAutoCheck(Image("e/late.jpg")));
    Settings->DoNotMarkOlderFiles = false;
    Settings->DoNotMarkNewerFiles = true;
    Settings->NewerFilesDate64 = March31At(2, 45);
    EXPECT_FALSE(Settings->IsExcludedFromAutoCheck(Image("e/early.jpg")));
    EXPECT_TRUE(Settings->IsExcludedFromAutoCheck(Image("e/late.jpg")));

    Settings->QuickCheckOlderFiles = true;
    Settings->QuickCheckOlderFilesDate64 = March31At(2, 31);
    EXPECT_TRUE(Settings->MatchesQuickCheck(Image("e/early.jpg")));
    EXPECT_FALSE(Settings->MatchesQuickCheck(Image("e/late.jpg")));
}

// Both date sorts order by the readings; the files' own times run the other way.
TEST_P(ExifDatesTest, DateSortsOrderByTheReadings)
{
    const TLocalZone zone(GetParam());
    const char* const texts[][2] = {{"e/c.jpg", "2024:03:31 03:10:00"},
                                    {"e/a.jpg", "2024:03:31 02:30:00"},
                                    {"e/b.jpg", "2024:03:31 02:50:00"}};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(WriteJpeg(texts[i][0], texts[i][1]));
        ASSERT_NO_FATAL_FAILURE(SetFileMinute(texts[i][0], -i));
    }
    ASSERT_NO_FATAL_FAILURE(ScanOneGroup(3600));
    const auto names = [](const TPyxGroup& group) {
        QStringList list;
        for (const TPyxImage* image : group)
            list.append(image->FileName);
        return list.join(QLatin1Char(','));
    };
    Finder->SortGroups(skDate, false);
    EXPECT_EQ(names(*Finder->Groups[0]), QStringLiteral("a.jpg,b.jpg,c.jpg"));
    Finder->SortGroups(skDate, true);
    EXPECT_EQ(names(*Finder->Groups[0]), QStringLiteral("c.jpg,b.jpg,a.jpg"));

    TDupGridModel model;
    model.SetEngine(Finder.get(), Settings);
    model.Fill();
    model.sort(dgcDateTime, Qt::AscendingOrder);
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.ImageAt(row)->FileName);
    EXPECT_EQ(rows.join(QLatin1Char(',')), QStringLiteral("a.jpg,b.jpg,c.jpg"));
}

TEST_P(ExifDatesTest, ASavedProjectReopensWithItsCheckMarks)
{
    const TLocalZone zone(GetParam());
    ASSERT_NO_FATAL_FAILURE(WriteJpeg("e/a.jpg", "2019:05:01 10:20:30"));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg("e/b.jpg", "2019:05:01 10:20:31"));
    ASSERT_NO_FATAL_FAILURE(WriteJpeg("e/c.jpg", "2019:05:01 10:20:31"));
    ASSERT_NO_FATAL_FAILURE(ScanOneGroup(1));
    Image("e/a.jpg").CheckState = icsUserChecked;
    Image("e/b.jpg").CheckState = icsAutoChecked;
    const QByteArray bytes = ProjectFileBytes(*Finder, QString());

    TPyxFinder reopened;
    TProject project;
    QString error;
    ASSERT_TRUE(LoadProjectBytes(bytes, tree.Path(QStringLiteral("p.kelda")), reopened, project, error))
        << error.toStdString();
    std::map<QString, std::uint8_t> checks;
    for (const auto& image : reopened.Images)
        checks[Relative(image->FullName())] = image->CheckState;
    const std::map<QString, std::uint8_t> expected{{QStringLiteral("e/a.jpg"), icsUserChecked},
                                                   {QStringLiteral("e/b.jpg"), icsAutoChecked},
                                                   {QStringLiteral("e/c.jpg"), icsUnchecked}};
    EXPECT_EQ(checks, expected);
    // The file stores the files' own times, which every build compares with the files.
    const QString xml = ProjectXml(*Finder, QString());
    for (const auto& image : Finder->Images) {
        const std::optional<TFileTimes> own = ReadFileTimes(image->FullName());
        ASSERT_TRUE(own);
        EXPECT_TRUE(xml.contains(QStringLiteral(" FD64=\"") + TFileTimeHelper::ToString(own->LastWrite) +
                                 QLatin1Char('"')))
            << image->FileName.toStdString();
    }
}

std::string ZoneName(const testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Zones, ExifDatesTest, ::testing::Values("UTC", "Europe/Berlin", "Asia/Tokyo"),
                         ZoneName);

} // namespace
