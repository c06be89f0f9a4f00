// The compare methods without visual signatures, and the image search, on real files.
#include "core/pyxfinderthread.h"

#include "core/filetimehelper.h"
#include "scan_fixture.h"
#include "tests/ordinaryuser.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

#include <string>

namespace {

// Adds the file sets shared by the tests below to the scan fixture. Each helper also registers the
// folders it fills, so a test only picks a method and runs the scan.
class DirectCompareTest : public TScanFixture
{
protected:
    // Three files of one size, two of them identical, and one of another size.
    void MakeSizeTree()
    {
        tree.Image(QStringLiteral("x/rose.bmp"), {"rose:"});
        tree.Copy(QStringLiteral("x/rose.bmp"), QStringLiteral("y/rose_copy.bmp"));
        tree.Copy(QStringLiteral("x/rose.bmp"), QStringLiteral("y/rose_edited.bmp"));
        QFile edited(tree.Path(QStringLiteral("y/rose_edited.bmp")));
        ASSERT_TRUE(edited.open(QIODevice::ReadWrite));
        // Size and all earlier bytes stay the same, so this file still ties with rose.bmp by size
        // and can only be told apart by content.
        ASSERT_TRUE(edited.seek(edited.size() - 1));
        edited.write("\x01", 1); // the last byte only: every chunk must be compared
        edited.close();
        tree.Image(QStringLiteral("x/wizard.bmp"), {"wizard:", "-resize", "20%"});
        AddFolder(QStringLiteral("x/"));
        AddFolder(QStringLiteral("y/"));
    }

    void CopyExifFixtures(const QStringList& names)
    {
        for (const QString& name : names) {
            tree.Dir(QStringLiteral("e"));
            ASSERT_TRUE(QFile::copy(TestDataDir() + name, tree.Path(QStringLiteral("e/") + name)));
        }
        AddFolder(QStringLiteral("e/"));
    }
};

TEST_F(DirectCompareTest, IdenticalFilesGroupsOnlyEqualContent)
{
    MakeSizeTree();
    Settings->FindMode = fmIdenticalFiles;
    ASSERT_TRUE(RunScan());
    // The edited file shares the size but not the content, and the wizard shares neither, so one
    // pair remains.
    EXPECT_EQ(Groups(), QList<QStringList>({{"x/rose.bmp", "y/rose_copy.bmp"}})) << Show(Groups());
    for (const auto& group : Finder->Groups)
        for (const TPyxImage* image : *group)
            EXPECT_FLOAT_EQ(image->Similarity, 1.0f);
}

TEST_F(DirectCompareTest, IdenticalFilesTakeTheSizeFromTheHeader)
{
    MakeSizeTree();
    Settings->FindMode = fmIdenticalFiles;
    ASSERT_TRUE(RunScan());
    // Only the two grouped files are still in the list after the scan; the edited file and the
    // wizard have left it.
    ASSERT_EQ(Finder->Images.size(), 2u);
    for (const auto& image : Finder->Images) {
        EXPECT_EQ(image->Width, 70) << image->FileName.toStdString();
        EXPECT_EQ(image->Height, 46) << image->FileName.toStdString();
    }
}

// Many files of a few sizes (one chunk, two chunks, three chunks), in families of copies and of
// near copies that differ in the first byte, the middle or the last byte. Groups must be the
// sets of equal content, founded in list order by their first member, members in list order.
TEST_F(DirectCompareTest, ManySameSizeFilesGroupByWholeContentInListOrder)
{
    // By the hash counts checked at the end, these sizes take one, two and three chunks.
    const qint64 sizes[] = {32768, 40000, 1081345};
    std::uint32_t seed = 12345;
    // A small generator with a fixed start gives the same files on each run. Unsigned arithmetic
    // wraps by definition, and the top byte of the state is used. The sequence runs on across
    // families, so their contents differ.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return char(seed >> 24);
    };
    int made = 0;
    for (const qint64 size : sizes) {
        // Six families for each of the two small sizes and two for the large one make 14 families,
        // or 112 files of eight members each.
        for (int family = 0; family < (size > 100000 ? 2 : 6); ++family) {
            QByteArray base(size, '\0');
            for (char& c : base)
                c = next();
            for (int member = 0; member < 8; ++member) {
                QByteArray data = base;
                // Members 0 and 4 stay plain copies, 1 and 5 differ in the first byte, 2 and 6 in
                // the middle, 3 and 7 in the last. Each family therefore falls into four pairs,
                // and a compare that stopped early would join some of them.
                switch (member % 4) {
                case 1:
                    data[0] = char(data[0] ^ 0x11);
                    break;
                case 2:
                    data[size / 2] = char(data[size / 2] ^ 0x5A);
                    break;
                case 3:
                    data[size - 1] = char(data[size - 1] ^ 0x33);
                    break;
                default:
                    break;
                }
                // Two members of each kind: the two near copies with the same change are a group
                // of their own.
                tree.File(QStringLiteral("m/d%1/f%2.jpg").arg(made % 7).arg(made, 4, 10, QChar('0')), data);
                // The running number also picks the folder, modulo 7. The two members of a pair
                // are four numbers apart, so they always lie in different folders. The content is
                // no picture, only bytes under a .jpg name.
                ++made;
            }
        }
    }
    AddFolder(QStringLiteral("m/"));
    Settings->FindMode = fmIdenticalFiles;
    ASSERT_TRUE(RunScan());

    // Contents are read in the order of Finder->Images, so index i means the same file in both
    // lists and the expected groups follow the list order.
    std::vector<QByteArray> contents;
    for (const auto& image : Finder->Images) {
        QFile file(image->FullName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents.push_back(file.readAll());
    }
    QList<QStringList> expected;
    std::vector<bool> placed(contents.size(), false);
    // A plain comparison of whole contents: the first file not yet placed founds a group and takes
    // all later equal ones. It uses no hashes, so it checks the scan independently.
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (placed[i])
            continue;
        QStringList group;
        for (std::size_t j = i; j < contents.size(); ++j)
            if (!placed[j] && contents[j] == contents[i]) {
                placed[j] = true;
                group.append(Relative(Finder->Images[j]->FullName()));
            }
        expected.append(group);
    }
    QList<QStringList> found;
    for (const auto& group : Finder->Groups) {
        QStringList names;
        for (const TPyxImage* image : *group)
            names.append(Relative(image->FullName()));
        found.append(names);
    }
    EXPECT_EQ(found, expected) << Show(found);
    // Each family gives four pairs, and nothing is left over.
    EXPECT_EQ(found.size(), 4 * 14);
    // All files made are still in the list, since each has a partner.
    EXPECT_EQ(Finder->Images.size(), std::size_t(made));
    // A grouped file has been hashed to its end, chunk by chunk.
    for (const auto& image : Finder->Images)
        EXPECT_EQ(image->MurmurHashes.size(), image->FileSize > 40000   ? 3u
                                              : image->FileSize > 32768 ? 2u
                                                                        : 1u);
}

TEST_F(DirectCompareTest, EqualFileSizeGroupsEveryFileOfOneSize)
{
    MakeSizeTree();
    Settings->FindMode = fmEqualFileSize;
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), QList<QStringList>({{"x/rose.bmp", "y/rose_copy.bmp", "y/rose_edited.bmp"}}))
        << Show(Groups());
    // Must hold before the group is read by index below.
    ASSERT_EQ(Finder->Groups.size(), 1u);
    // Members join in list order, the founder first.
    const TPyxGroup& group = *Finder->Groups[0];
    EXPECT_EQ(group[0]->FileName, QStringLiteral("rose.bmp"));
    EXPECT_EQ(group[1]->FileName, QStringLiteral("rose_copy.bmp"));
    EXPECT_EQ(group[2]->FileName, QStringLiteral("rose_edited.bmp"));
}

TEST_F(DirectCompareTest, UnreadableSameSizeFileLeavesTheScan)
{
    MakeSizeTree();
    tree.Copy(QStringLiteral("x/rose.bmp"), QStringLiteral("y/locked.bmp"));
    ASSERT_TRUE(QFile::setPermissions(tree.Path(QStringLiteral("y/locked.bmp")), QFileDevice::Permissions()));
    for (TFindMode method : {fmEqualFileSize, fmIdenticalFiles}) {
        Settings->FindMode = method;
        {
            TNoPermissionOverride noOverride;
            ASSERT_TRUE(RunScan());
        }
        EXPECT_FALSE(ImageNames().contains(QStringLiteral("y/locked.bmp"))) << Show(Groups());
        EXPECT_FALSE(Groups().isEmpty());
    }
    RunAgainAsAnOrdinaryUser();
}

// Duration is the tolerance in seconds for the date method and Similarity the percentage for the
// tag method. A case fills in both, though its method is decided by one.
struct TExifCase
{
    const char* Name;
    TFindMode Method;
    std::int32_t Duration;
    float Similarity;
    QList<QStringList> Expected;
};

class ExifCompareTest : public DirectCompareTest, public ::testing::WithParamInterface<TExifCase>
{};

TEST_P(ExifCompareTest, GroupsByTheExifField)
{
    CopyExifFixtures({"scan_exif_t0.jpg", "scan_exif_t1s.jpg", "scan_exif_t3s.jpg",
                      "scan_exif_model_case.jpg", "scan_exif_model_near.jpg", "scan_exif_nodate.jpg"});
    // A picture without Exif data takes part in each case and appears in no expected group, so
    // having no value must not count as a match.
    tree.Image(QStringLiteral("e/no_exif.png"), {"rose:"});
    Settings->FindMode = GetParam().Method;
    Settings->Duration = GetParam().Duration;
    Settings->Similarity = GetParam().Similarity;
    Settings->EXIFTagIndex = 3; // "Camera Model"
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), GetParam().Expected) << Show(Groups());
}

const TExifCase ExifCases[] = {
    {"dates one second apart match two do not",
     fmExifDateTime,
     1,
     90,
     {{"e/scan_exif_t0.jpg", "e/scan_exif_t1s.jpg"}}},
    {"a wider tolerance takes the third",
     fmExifDateTime,
     3,
     90,
     {{"e/scan_exif_t0.jpg", "e/scan_exif_t1s.jpg", "e/scan_exif_t3s.jpg"}}},
    {"tag at 100 is exact and case sensitive",
     fmExifTag,
     1,
     100,
     {{"e/scan_exif_nodate.jpg", "e/scan_exif_t0.jpg", "e/scan_exif_t1s.jpg"}}},
    {"tag at 90 takes a near text",
     fmExifTag,
     1,
     90,
     {{"e/scan_exif_model_near.jpg", "e/scan_exif_nodate.jpg", "e/scan_exif_t0.jpg", "e/scan_exif_t1s.jpg"}}},
};

// One scan per case. The file with no date is missing from both date groups but joins the tag
// groups, so each method looks only at its own field.
INSTANTIATE_TEST_SUITE_P(Exif, ExifCompareTest, ::testing::ValuesIn(ExifCases), CaseName);

TEST_F(DirectCompareTest, ExifDateIsTheReadingAsWrittenAndTheFileKeepsItsTime)
{
    // 2019-05-01 10:20:30 stays 10:20:30 in Berlin summer time: a camera's reading has no zone.
    const TLocalZone zone("Europe/Berlin");
    CopyExifFixtures({"scan_exif_t0.jpg", "scan_exif_t1s.jpg"});
    Settings->FindMode = fmExifDateTime;
    ASSERT_TRUE(RunScan());
    ASSERT_EQ(Finder->Groups.size(), 1u);
    const TPyxImage* first = (*Finder->Groups[0])[0];
    EXPECT_TRUE(first->ClockFromCamera);
    EXPECT_EQ(first->ClockTime, 116444736000000000LL + 1556706030LL * 10000000LL);
    EXPECT_EQ(TFileTimeHelper::ClockReadingToString(first->ClockTime),
              LocalDateTimeText(QDateTime(QDate(2019, 5, 1), QTime(10, 20, 30))));
    const std::optional<TFileTimes> own = ReadFileTimes(first->FullName());
    ASSERT_TRUE(own);
    EXPECT_EQ(first->LastWriteTime, own->LastWrite);
}

// A file with EXIF but no DateTimeOriginal keeps its own time, which meets a camera's reading
// as the local clock showed it: 08:20:30 UTC is 10:20:30 in Berlin and 17:20:30 in Tokyo.
TEST_F(DirectCompareTest, AFileTimeMeetsAReadingAsTheLocalClockShowedIt)
{
    CopyExifFixtures({"scan_exif_t0.jpg", "scan_exif_nodate.jpg"});
    QFile file(tree.Path(QStringLiteral("e/scan_exif_nodate.jpg")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2019, 5, 1), QTime(8, 20, 30), Qt::UTC),
                                 QFileDevice::FileModificationTime));
    file.close();
    Settings->FindMode = fmExifDateTime;
    Settings->Duration = 0;
    for (const char* zoneName : {"Europe/Berlin", "Asia/Tokyo"}) {
        const TLocalZone zone(zoneName);
        ASSERT_TRUE(RunScan());
        const QList<QStringList> expected =
            zoneName == std::string("Europe/Berlin")
                ? QList<QStringList>{{"e/scan_exif_nodate.jpg", "e/scan_exif_t0.jpg"}}
                : QList<QStringList>{};
        EXPECT_EQ(Groups(), expected) << zoneName << ": " << Show(Groups());
    }
}

TEST_F(DirectCompareTest, TagMatchKeepsItsSimilarity)
{
    CopyExifFixtures({"scan_exif_t0.jpg", "scan_exif_model_near.jpg"});
    Settings->FindMode = fmExifTag;
    Settings->EXIFTagIndex = 3;
    Settings->Similarity = 90;
    ASSERT_TRUE(RunScan());
    ASSERT_EQ(Finder->Groups.size(), 1u);
    const TPyxGroup& group = *Finder->Groups[0];
    // The founder has nothing to be measured against and carries 1. The joining image keeps its
    // own text similarity, about 0.917, which is just enough for a setting of 90.
    EXPECT_FLOAT_EQ(group[0]->Similarity, 1.0f);
    // "Nimbrel Cam" against "Nimbrel Cam2": one edit in twelve characters.
    EXPECT_FLOAT_EQ(group[1]->Similarity, float(1.0 - 1.0 / 12.0));
}

// DirectCompare alone, on records whose fields the test sets.
struct TPairCase
{
    const char* Name;
    TFindMode Method;
    std::int64_t SizeB;
    std::int64_t SecondsApart; // -1: B has no time
    const char* TextB;
    bool Match;
};

class DirectComparePairTest : public TScanFixture, public ::testing::WithParamInterface<TPairCase>
{};

TEST_P(DirectComparePairTest, DecidesOnePair)
{
    const TPairCase& c = GetParam();
    Settings->FindMode = c.Method;
    Settings->Duration = 1;
    Settings->Similarity = 100;
    constexpr TFileTime Base = 132000000000000000LL;
    auto a = std::make_unique<TPyxImage>(tree.Path(QStringLiteral("a.jpg")), 100, Base);
    // File times count in steps of 100 nanoseconds, so one second is 10000000. A negative distance
    // gives 0, which stands for no time.
    auto b = std::make_unique<TPyxImage>(tree.Path(QStringLiteral("b.jpg")), c.SizeB,
                                         c.SecondsApart < 0 ? 0 : Base + c.SecondsApart * 10000000LL);
    if (c.SecondsApart < 0)
        b->LastWriteTime = 0;
    a->ExifValue = QStringLiteral("Nimbrel Cam");
    b->ExifValue = QString::fromUtf8(c.TextB);
    TPyxFinderThread thread(true);
    // Called directly on the two records, with no scan and no files on disk, so only the fields
    // set above decide.
    thread.DirectCompare(a.get(), b.get());
    EXPECT_EQ(Finder->Groups.size(), c.Match ? 1u : 0u);
    // A match puts both records into the group, and a miss must leave both without one.
    EXPECT_EQ(a->Group.load() != nullptr, c.Match);
    EXPECT_EQ(b->Group.load() != nullptr, c.Match);
    // The test owns these records, not the finder. The links are cleared before the groups are
    // destroyed, so no record is left pointing at a freed group.
    for (auto& group : Finder->Groups)
        for (TPyxImage* image : *group)
            image->Group = nullptr;
    Finder->Groups.clear();
}

const TPairCase PairCases[] = {
    {"equal sizes", fmEqualFileSize, 100, 0, "", true},
    {"other size", fmEqualFileSize, 101, 0, "", false},
    {"same second", fmExifDateTime, 100, 0, "", true},
    {"one second apart", fmExifDateTime, 100, 1, "", true},
    {"two seconds apart", fmExifDateTime, 100, 2, "", false},
    {"no time never matches", fmExifDateTime, 100, -1, "", false},
    {"equal text", fmExifTag, 100, 0, "Nimbrel Cam", true},
    {"text in other case", fmExifTag, 100, 0, "nimbrel cam", false},
    {"empty text never matches", fmExifTag, 100, 0, "", false},
    {"visual compare is not a direct method", fmVisualCompare, 100, 0, "Nimbrel Cam", false},
};

// Duration is 1 here, so one second apart is still inside the limit and two are not. A visual
// compare falls through without a match even though size, time and text all agree.
INSTANTIATE_TEST_SUITE_P(Pairs, DirectComparePairTest, ::testing::ValuesIn(PairCases), CaseName);

TEST_F(DirectCompareTest, TwoImagesOfOneGroupAreNotComparedAgainAndGroupsNeverMerge)
{
    Settings->FindMode = fmEqualFileSize;
    std::vector<std::unique_ptr<TPyxImage>> images;
    for (const char* name : {"a", "b", "c", "d"})
        images.push_back(std::make_unique<TPyxImage>(tree.Path(QString::fromUtf8(name)), 10, 1));
    TPyxFinderThread thread(true);
    thread.DirectCompare(images[0].get(), images[1].get());
    // The same pair again: both already share a group, so neither the member count nor the number
    // of groups may grow.
    thread.DirectCompare(images[0].get(), images[1].get());
    thread.DirectCompare(images[2].get(), images[3].get());
    // All four sizes are equal, so 1 and 2 would match, but each already belongs to a group. Both
    // groups must stay at two members.
    thread.DirectCompare(images[1].get(), images[2].get());
    ASSERT_EQ(Finder->Groups.size(), 2u);
    EXPECT_EQ(Finder->Groups[0]->Count(), 2);
    EXPECT_EQ(Finder->Groups[1]->Count(), 2);
    EXPECT_EQ(Finder->Groups[1]->ID, 2);
    for (auto& image : images)
        image->Group = nullptr;
    Finder->Groups.clear();
}

// Sets up a search with four samples: one with look-alikes in the scan folder, one without, one
// lying inside the scan folder and one whose file does not exist.
class ImageSearchTest : public DirectCompareTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since the tree, the settings and the finder used below come from
        // it.
        DirectCompareTest::SetUp();
        tree.Image(QStringLiteral("scan/rose_a.png"), {"rose:", "-resize", "200%"});
        tree.Image(QStringLiteral("scan/rose_b.jpg"), {"rose:", "-resize", "150%"});
        tree.Image(QStringLiteral("scan/wizard.png"), {"wizard:", "-resize", "25%"});
        tree.Image(QStringLiteral("scan/wizard_copy.png"), {"wizard:", "-resize", "25%"});
        tree.Image(QStringLiteral("scan/lonely_sample.png"), {"granite:"});
        tree.Image(QStringLiteral("samples/rose.png"), {"rose:"});
        tree.Image(QStringLiteral("samples/gradient.png"), {"-size", "80x60", "gradient:red-blue"});
        AddFolder(QStringLiteral("scan/"));
        // Set before RunScan, so that images are compared against the samples and not all with
        // each other.
        Finder->ImageSearchMode = true;
        Finder->SearchImages = {tree.Path(QStringLiteral("samples/rose.png")),
                                tree.Path(QStringLiteral("samples/gradient.png")),
                                tree.Path(QStringLiteral("scan/lonely_sample.png")),
                                tree.Path(QStringLiteral("samples/missing.png"))};
    }
};

TEST_F(ImageSearchTest, FindsTheSamplesLookAlikesOnly)
{
    ASSERT_TRUE(RunScan());
    // The wizards resemble each other but are no sample's look-alikes; the sample inside the
    // scan folder stands alone; the one outside that matched nothing is not shown.
    const QList<QStringList> expected = {
        {"samples/rose.png", "scan/rose_a.png", "scan/rose_b.jpg"},
        {"scan/lonely_sample.png"},
    };
    EXPECT_EQ(Groups(), expected) << Show(Groups());
    EXPECT_EQ(Finder->SearchImages.size(), 3); // the missing sample is dropped
    // Three samples are still in the image list, the gradient among them: having no match keeps it
    // out of the shown groups but not out of the list.
    int samples = 0;
    for (const auto& image : Finder->Images)
        samples += image->IsSample ? 1 : 0;
    EXPECT_EQ(samples, 3);
    // The sample inside the scan folder entered once, as a sample.
    EXPECT_EQ(ImageNames().count(QStringLiteral("scan/lonely_sample.png")), 1);
}

// A sample inside the scan folder that found its look-alike stands in that group only: the
// group of one is for the samples that matched nothing.
TEST_F(ImageSearchTest, AMatchedSampleInsideTheScanStandsInItsGroupOnly)
{
    Finder->SearchImages.append(tree.Path(QStringLiteral("scan/wizard.png")));
    ASSERT_TRUE(RunScan());
    const QList<QStringList> expected = {
        {"samples/rose.png", "scan/rose_a.png", "scan/rose_b.jpg"},
        {"scan/lonely_sample.png"},
        {"scan/wizard.png", "scan/wizard_copy.png"},
    };
    EXPECT_EQ(Groups(), expected) << Show(Groups());
}

TEST_F(ImageSearchTest, WithEqualFileSizeComparesSamplesOnly)
{
    Settings->FindMode = fmEqualFileSize;
    // A copy has exactly the size of its source, so this sample ties with both wizard files, which
    // were made the same way.
    tree.Copy(QStringLiteral("scan/wizard.png"), QStringLiteral("samples/wizard_sample.png"));
    tree.Copy(QStringLiteral("scan/rose_a.png"), QStringLiteral("scan/rose_a_copy.png"));
    Finder->SearchImages.append(tree.Path(QStringLiteral("samples/wizard_sample.png")));
    ASSERT_TRUE(RunScan());
    // The two rose files share a size but no sample has it, so they are never compared; a
    // sample whose size no other file has leaves the scan before comparing.
    const QList<QStringList> expected = {
        {"samples/wizard_sample.png", "scan/wizard.png", "scan/wizard_copy.png"},
    };
    // The sample leads its group, and the two rose files with their shared size must not appear.
    EXPECT_EQ(Groups(), expected) << Show(Groups());
}

} // namespace
