// EXIF header reads on small real files written with exiftool and exiv2, and the EXIF
// date-time parsing of the date compare.
#include "platform/exifreader.h"

#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A failed open is only recorded, since a function that returns a value cannot use ASSERT. The
// caller then goes on with an empty array.
QByteArray FileBytes(const char* name)
{
    QFile file(TestDataFile(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The span borrows the array's memory, so the array must be a named object that outlives each use.
// A span of a temporary would dangle after the full expression.
std::span<const std::byte> Span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::byte*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// exif_camera.jpg: the 70 x 46 rose with Make "Quorvane", Model "TestCam 5", Orientation
// 6, DateTimeOriginal "2019:05:01 10:20:30", ExposureTime 1/200, FNumber 2.8, ISO 200,
// Artist, UserComment "hello rose", XPTitle "Rose title", GPS 51.5 N 0.125 W.
struct TFieldCase
{
    const char* Name;
    // Position in both TExifHeader::Fields and the name table behind ExifFieldName, so the two
    // must keep the same order.
    int Index;
    // An empty text means the field must come back empty, as in the two Missing rows.
    const char* Expected;
};

// The texts are the formatted ones, not raw tag values: the exposure time 1/200 is expected as
// "1/200 s" and the aperture 2.8 as "F2.8".
const TFieldCase FieldCases[] = {
    {"CameraMake", 2, "Quorvane"},
    {"CameraModel", 3, "TestCam 5"},
    {"Artist", 4, "A. Tester"},
    {"OriginalDateAndTime", 8, "2019:05:01 10:20:30"},
    {"UserCommentWithoutCharset", 1, "hello rose"},
    {"ExposureTime", 14, "1/200 s"},
    {"FStop", 17, "F2.8"},
    {"IsoSpeed", 20, "200"},
    {"WindowsTitle", 62, "Rose title"},
    {"ExifVersion", 70, "2.32"},
    {"MissingLensModel", 49, ""},
    {"MissingCopyright", 5, ""},
};

class ExifFieldTest : public testing::TestWithParam<TFieldCase>
{};

TEST_P(ExifFieldTest, TextOfFieldByIndex)
{
    const TFieldCase& c = GetParam();
    const std::optional<TExifHeader> header = ReadExifHeader(TestDataFile("exif_camera.jpg"));
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Fields[static_cast<std::size_t>(c.Index)], QString::fromUtf8(c.Expected))
        << ExifFieldName(c.Index).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Camera, ExifFieldTest, testing::ValuesIn(FieldCases), CaseName);

TEST(ExifHeader, CameraFileFromDiskAndFromMemoryAgree)
{
    const std::optional<TExifHeader> fromFile = ReadExifHeader(TestDataFile("exif_camera.jpg"));
    const QByteArray bytes = FileBytes("exif_camera.jpg");
    const std::optional<TExifHeader> fromMemory = ReadExifHeader(Span(bytes));
    // The braces copy both results, so the originals are still there for the comparison below. A
    // failed ASSERT leaves the whole test, not just this pass, so that comparison never
    // dereferences an empty optional.
    for (const std::optional<TExifHeader>& header : {fromFile, fromMemory}) {
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->HasExif);
        EXPECT_EQ(header->Orientation, 6);
        EXPECT_EQ(header->DateTimeOriginal, QStringLiteral("2019:05:01 10:20:30"));
        // The size as stored. Orientation 6 asks for a quarter turn, which would make it 46 x 70
        // if the reader applied it.
        EXPECT_EQ(header->PixelSize, QSize(70, 46));
    }
    // Compares all the fields at once, including those that FieldCases does not sample.
    EXPECT_EQ(fromFile->Fields, fromMemory->Fields);
    EXPECT_EQ(ReadExifOrientation(Span(bytes)), std::optional<int>(6));
}

// Field 53 is the latitude and 54 the longitude. 51.5 degrees is 51 degrees and 30 minutes, hence
// the expected start; what follows the minutes is left open, and of the longitude only the
// hemisphere is checked.
TEST(ExifHeader, GpsCoordinatesCarryTheirHemisphere)
{
    const std::optional<TExifHeader> header = ReadExifHeader(TestDataFile("exif_camera.jpg"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->Fields[53].endsWith(QStringLiteral(" North"))) << header->Fields[53].toStdString();
    EXPECT_TRUE(header->Fields[53].startsWith(QStringLiteral("51deg 30")))
        << header->Fields[53].toStdString();
    EXPECT_TRUE(header->Fields[54].endsWith(QStringLiteral(" West"))) << header->Fields[54].toStdString();
}

// Keeps two results apart: an empty optional means the picture could not be read, while a header
// with HasExif false means it was read and carries no EXIF.
TEST(ExifHeader, FileWithoutExifIsReadableButHasNone)
{
    const std::optional<TExifHeader> header = ReadExifHeader(TestDataFile("exif_none.jpg"));
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->HasExif);
    EXPECT_EQ(header->Orientation, 1);
    EXPECT_TRUE(header->DateTimeOriginal.isEmpty());
    EXPECT_EQ(header->PixelSize, QSize(70, 46));
    for (const QString& field : header->Fields)
        EXPECT_TRUE(field.isEmpty());
    const QByteArray bytes = FileBytes("exif_none.jpg");
    // Here the answer is empty, although the full header gives the default orientation 1 for the
    // same file.
    EXPECT_FALSE(ReadExifOrientation(Span(bytes)));
}

TEST(ExifHeader, BlankDateTimeOriginalIsReadAsBlanks)
{
    const std::optional<TExifHeader> header = ReadExifHeader(TestDataFile("exif_blank_date.jpg"));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->HasExif);
    // Together with the next check this demands a text made only of blanks: the reader passes the
    // value on as it is, and rejecting it is left to ParseExifDateTime.
    EXPECT_FALSE(header->DateTimeOriginal.isEmpty());
    EXPECT_TRUE(header->DateTimeOriginal.trimmed().isEmpty());
    EXPECT_FALSE(ParseExifDateTime(header->DateTimeOriginal));
}

// vips copy exif_camera.jpg exif_camera.avif / .heic: the EXIF block travels in the ISO
// media boxes. Exiv2 walks the AVIF itself; the HEIC, as libheif lays it out, it cannot.
struct TIsoMediaCase
{
    const char* Name;
    const char* File;
};

const TIsoMediaCase IsoMediaCases[] = {
    {"Avif", "exif_camera.avif"},
    {"Heic", "exif_camera.heic"},
};

class IsoMediaTest : public testing::TestWithParam<TIsoMediaCase>
{};

TEST_P(IsoMediaTest, CarriesItsExif)
{
    const TIsoMediaCase& c = GetParam();
    const QByteArray bytes = FileBytes(c.File);
    // The first pass checks the read by path, the second the read from memory; both must give the
    // values of the JPEG the files were made from.
    for (const std::optional<TExifHeader>& header :
         {ReadExifHeader(TestDataFile(c.File)), ReadExifHeader(Span(bytes))}) {
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->HasExif);
        EXPECT_EQ(header->Orientation, 6);
        EXPECT_EQ(header->DateTimeOriginal, QStringLiteral("2019:05:01 10:20:30"));
        EXPECT_EQ(header->Fields[3], QStringLiteral("TestCam 5"));
        EXPECT_EQ(header->PixelSize, QSize(70, 46));
    }
    EXPECT_EQ(ReadExifOrientation(Span(bytes)), std::optional<int>(6));
}

INSTANTIATE_TEST_SUITE_P(Files, IsoMediaTest, testing::ValuesIn(IsoMediaCases), CaseName);

TEST(ExifHeader, DamagedOrMissingFilesFailWithoutACrash)
{
    // exif_truncated_in_exif.jpg: the first 200 bytes of exif_camera.jpg, cut inside the
    // EXIF block. The whole file reads, so only the cut can fail the reads.
    const QByteArray whole = FileBytes("exif_camera.jpg");
    ASSERT_TRUE(ReadExifHeader(Span(whole)));
    ASSERT_EQ(ReadExifOrientation(Span(whole)), std::optional<int>(6));
    const QByteArray truncated = FileBytes("exif_truncated_in_exif.jpg");
    // Proves that the test file on disk really is the start of the whole one, so the failures
    // below come from the cut alone.
    ASSERT_EQ(truncated, whole.left(200));
    EXPECT_FALSE(ReadExifHeader(TestDataFile("exif_truncated_in_exif.jpg")));
    EXPECT_FALSE(ReadExifHeader(Span(truncated)));
    EXPECT_FALSE(ReadExifOrientation(Span(truncated)));

    EXPECT_FALSE(ReadExifHeader(TestDataFile("no_such_file.jpg")));
    EXPECT_FALSE(ReadExifHeader(QString()));
    EXPECT_FALSE(ReadExifHeader(std::span<const std::byte>()));
    const QByteArray text("this is no picture at all, just text");
    EXPECT_FALSE(ReadExifHeader(Span(text)));

    // Every cut of the camera file: each read either fails or succeeds, never crashes.
    for (qsizetype size = 1; size < whole.size(); size += 7) {
        // A copy of its own instead of a shorter span over the whole picture: a read past the cut
        // then leaves this buffer rather than quietly finding the rest of the file.
        const QByteArray part = whole.left(size);
        (void)ReadExifHeader(Span(part));
    }
}

TEST(ExifHeader, NamesThatLookLikeStreamsOrAddressesAreFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Many tools take a bare "-" for standard input; here it is the last part of a real path.
    const QString odd = dir.filePath(QStringLiteral("-"));
    ASSERT_TRUE(QFile::copy(TestDataFile("exif_camera.jpg"), odd));
    const std::optional<TExifHeader> header = ReadExifHeader(odd);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->Orientation, 6);
}

TEST(ExifHeader, ParallelReadsAgree)
{
    const QByteArray bytes = FileBytes("exif_camera.jpg");
    std::vector<std::thread> threads;
    // One counter per thread. Each thread writes only its own element, so no lock is needed, and
    // the checks run in the main thread.
    std::vector<int> good(8, 0);
    for (std::size_t t = 0; t < good.size(); ++t)
        threads.emplace_back([&bytes, &good, t] {
            for (int i = 0; i < 25; ++i) {
                const std::optional<TExifHeader> header = ReadExifHeader(Span(bytes));
                if (header && header->Orientation == 6 && header->Fields[2] == QStringLiteral("Quorvane"))
                    ++good[t];
            }
        });
    // Joining comes before the counters are read, which makes the threads' writes visible;
    // destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : good)
        EXPECT_EQ(count, 25);
}

// ---- The field table ----

TEST(ExifFields, TableHasSeventyTwoNamedFieldsInOrder)
{
    EXPECT_EQ(ExifFieldCount, 72);
    EXPECT_EQ(ExifFieldName(0), QStringLiteral("Description"));
    EXPECT_EQ(ExifFieldName(2), QStringLiteral("Camera Make"));
    EXPECT_EQ(ExifFieldName(8), QStringLiteral("Original Date and Time"));
    EXPECT_EQ(ExifFieldName(17), QStringLiteral("F-Stop"));
    // Two neighbouring fields share one name, so a name does not identify a field; only its index
    // does.
    EXPECT_EQ(ExifFieldName(44), QStringLiteral("Subject Distance"));
    EXPECT_EQ(ExifFieldName(45), QStringLiteral("Subject Distance"));
    EXPECT_EQ(ExifFieldName(62), QStringLiteral("Title (Windows)"));
    EXPECT_EQ(ExifFieldName(71), QStringLiteral("Interoperability Version"));
    // Valid indices are 0 to 71. Just outside them the name is empty, and the loop below shows
    // that no valid index gives an empty name.
    EXPECT_TRUE(ExifFieldName(-1).isEmpty());
    EXPECT_TRUE(ExifFieldName(72).isEmpty());
    for (int i = 0; i < ExifFieldCount; ++i)
        EXPECT_FALSE(ExifFieldName(i).isEmpty()) << i;
}

// ---- Date-time texts ----

struct TDateCase
{
    const char* Name;
    const char* Text;
    bool Valid;
    const char* Iso; // expected value, yyyy-MM-ddTHH:mm:ss
};

// On 2024-03-31 Berlin clocks jump from 02:00 to 03:00, and on 2024-10-27 the hour from 02:00
// comes twice. Read as local time, 02:30 would be missing or ambiguous there; the expected values
// keep it as written.
const TDateCase DateCases[] = {
    {"Plain", "2019:05:01 10:20:30", true, "2019-05-01T10:20:30"},
    {"SurroundingBlanks", "  2019:05:01 10:20:30 ", true, "2019-05-01T10:20:30"},
    {"DateAlone", "2019:05:01", true, "2019-05-01T00:00:00"},
    {"Empty", "", false, ""},
    {"Blanks", "                   ", false, ""},
    {"Zeros", "0000:00:00 00:00:00", false, ""},
    {"NoMonthThirteen", "2019:13:01 10:20:30", false, ""},
    {"DashesAreNotExif", "2019-05-01 10:20:30", false, ""},
    {"SkippedHourInBerlin", "2024:03:31 02:30:00", true, "2024-03-31T02:30:00"},
    {"DoubledHourInBerlin", "2024:10:27 02:30:00", true, "2024-10-27T02:30:00"},
    {"TimeWithoutSeconds", "2019:05:01 10:20", false, ""},
    {"TwoBlanks", "2019:05:01  10:20:30", false, ""},
};

class ExifDateTest : public testing::TestWithParam<TDateCase>
{};

TEST_P(ExifDateTest, ParsesTheClockReadingUnshifted)
{
    const TDateCase& c = GetParam();
    for (const char* zoneName : {"UTC", "Europe/Berlin", "Asia/Tokyo"}) {
        // Has to be a named object: a temporary would be gone before the parse on the next line.
        const TLocalZone zone(zoneName);
        const std::optional<QDateTime> value = ParseExifDateTime(QString::fromUtf8(c.Text));
        ASSERT_EQ(value.has_value(), c.Valid) << zoneName;
        if (!c.Valid)
            continue;
        // Qt::ISODate writes the "Z" only for a UTC value, so this checks the time specification
        // along with the digits. Under Europe/Berlin the skipped hour must still read
        // 2024-03-31T02:30:00Z.
        EXPECT_EQ(value->toString(Qt::ISODate), QString::fromUtf8(c.Iso) + QLatin1Char('Z')) << zoneName;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ExifDateTest, testing::ValuesIn(DateCases), CaseName);

} // namespace
