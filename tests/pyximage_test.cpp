// Image record and group: name parts, RAW detection, sizes and times taken from the file,
// and the group's list operations.
#include "core/pyximage.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "tests/testsupport.h"

namespace {

// 2024-03-05 06:07:08.123 UTC as a FILETIME.
constexpr TFileTime KnownFileTime = 133540924281230000LL;

// Writes the content into the test home folder and stamps it with KnownFileTime, so callers can
// compare exact sizes and times. The name is appended to TestHomeDir() without a separator. A
// failed open is reported as a non-fatal failure, and the path is returned regardless.
QString MakeFile(const QString& name, const QByteArray& content)
{
    const QString path = TestHomeDir() + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Written out first, or the close would stamp the time anew.
    file.flush();
    // Qt sets a file time only through an open file, so this has to come before close(). The 123
    // milliseconds are the 1230000 at the end of KnownFileTime, counted in units of 100 ns.
    file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8, 123), Qt::UTC),
                     QFileDevice::FileModificationTime);
    file.close();
    return path;
}

} // namespace

// One row: FullName goes into the constructor, the other fields but Name are the expected results.
// FullName equals Path followed by FileName, with the closing slash belonging to Path.
struct TNameCase
{
    const char* Name;
    const char* FullName;
    const char* FileName;
    const char* Path;
    const char* Ext;
    bool IsRaw;
};

class PyxImageNameTest : public ::testing::TestWithParam<TNameCase>
{};

// Size and time are non-zero, so the record takes them as given and the paths need not exist.
// FullName() must give back the exact input after the split.
TEST_P(PyxImageNameTest, SplitsNameAndDetectsRaw)
{
    const TNameCase& c = GetParam();
    const TPyxImage image(QString::fromUtf8(c.FullName), 10, 20);
    EXPECT_EQ(image.FileName, QString::fromUtf8(c.FileName));
    EXPECT_EQ(image.Path, QString::fromUtf8(c.Path));
    EXPECT_EQ(image.Ext, QString::fromUtf8(c.Ext));
    EXPECT_EQ(image.IsRaw, c.IsRaw);
    EXPECT_EQ(image.FullName(), QString::fromUtf8(c.FullName));
    EXPECT_EQ(image.NameLength, image.FileName.size());
    EXPECT_EQ(image.PathLength, image.Path.size());
}

// Only the last dot of the file name counts: "a.cr2.jpg" yields ".jpg" and is not RAW, and the dot
// in "/my.photos/" yields no extension at all. Ext is lower-cased while FileName keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PyxImageNameTest,
    ::testing::Values(
        TNameCase{"UpperCaseRaw", "/photos/IMG_1.CR2", "IMG_1.CR2", "/photos/", ".cr2", true},
        TNameCase{"RawBeforeJpegExtension", "/photos/a.cr2.jpg", "a.cr2.jpg", "/photos/", ".jpg", false},
        TNameCase{"NoDot", "/photos/README", "README", "/photos/", "", false},
        TNameCase{"DotInFolderOnly", "/my.photos/picture", "picture", "/my.photos/", "", false},
        TNameCase{"LastRawOfTheList", "/x/y.OBM", "y.OBM", "/x/", ".obm", true},
        TNameCase{"Unicode", "/Bilder/Müller Straße.NEF", "Müller Straße.NEF", "/Bilder/", ".nef", true}),
    CaseName);

TEST(PyxImageTest, NewRecordHasSlotZeroSignatureAndNothingElse)
{
    const TPyxImage image(QStringLiteral("/a/b.png"), 5, 6);
    EXPECT_EQ(image.FileSize, 5);
    EXPECT_EQ(image.LastWriteTime, 6);
    EXPECT_EQ(image.CreationTime, 0);
    EXPECT_EQ(image.LastAccessTime, 0);
    ASSERT_NE(image.Signatures[0], nullptr);
    // Slot 0 is allocated by the constructor, so the check for empty slots starts at 1.
    for (int slot = 1; slot < SignatureSlotCount; ++slot)
        EXPECT_EQ(image.Signatures[slot], nullptr);
    for (const TGradientHash& hash : image.GradientHashes)
        EXPECT_EQ(hash, TGradientHash{});
    EXPECT_EQ(image.Group.load(), nullptr);
    EXPECT_EQ(image.Similarity, 0.0f);
    EXPECT_EQ(image.Width, 0);
    EXPECT_EQ(image.FolderIndex, 0);
    EXPECT_TRUE(image.MurmurHashes.empty());
    EXPECT_TRUE(image.CrcHashes.empty());
}

// Size and Time are the constructor arguments, the Expected fields what the record must hold
// afterwards. Exists decides whether a 1234-byte file is created first.
struct TFileFactsCase
{
    const char* Name;
    bool Exists;
    std::int64_t Size;
    TFileTime Time;
    std::int64_t ExpectedSize;
    TFileTime ExpectedTime;
};

class PyxImageFileFactsTest : public ::testing::TestWithParam<TFileFactsCase>
{};

TEST_P(PyxImageFileFactsTest, MissingSizeAndTimeComeFromTheFile)
{
    const TFileFactsCase& c = GetParam();
    // The row's name is part of the file name, so the rows do not overwrite each other's files.
    const QString name = c.Exists ? MakeFile(QStringLiteral("facts_%1.jpg").arg(QString::fromUtf8(c.Name)),
                                             QByteArray(1234, 'x'))
                                  : TestHomeDir() + QStringLiteral("missing.jpg");
    const TPyxImage image(name, c.Size, c.Time);
    EXPECT_EQ(image.FileSize, c.ExpectedSize);
    EXPECT_EQ(image.LastWriteTime, c.ExpectedTime);
}

// Size and time are looked up independently: a size of zero or less and a time of zero are each
// replaced from the file. With -5 and 77 the record holds 1234 and 77. When the file is missing,
// -5 becomes 0 instead of being kept.
INSTANTIATE_TEST_SUITE_P(Cases, PyxImageFileFactsTest,
                         ::testing::Values(TFileFactsCase{"BothFromFile", true, 0, 0, 1234, KnownFileTime},
                                           TFileFactsCase{"NegativeSizeLooksUp", true, -5, 77, 1234, 77},
                                           TFileFactsCase{"GivenValuesWin", true, 99, 77, 99, 77},
                                           TFileFactsCase{"OnlyTimeLookedUp", true, 99, 0, 99, KnownFileTime},
                                           TFileFactsCase{"MissingFileStaysZero", false, 0, 0, 0, 0},
                                           TFileFactsCase{"MissingFileNegativeSize", false, -5, 0, 0, 0}),
                         CaseName);

TEST(PyxImageTest, SearchRecordMakesNoFileSystemCall)
{
    TImageSearchRec rec;
    rec.Name = QStringLiteral("IMG.Dng");
    rec.Size = 4096;
    rec.LastWriteTime = 3;
    rec.CreationTime = 2;
    rec.LastAccessTime = 1;
    // The folder comes without a closing slash and the record adds one; withSlash below shows that
    // an existing slash is not doubled.
    const TPyxImage image(QStringLiteral("/no/such/folder"), rec);
    EXPECT_EQ(image.FullName(), QStringLiteral("/no/such/folder/IMG.Dng"));
    EXPECT_EQ(image.Ext, QStringLiteral(".dng"));
    EXPECT_TRUE(image.IsRaw);
    EXPECT_EQ(image.FileSize, 4096);
    EXPECT_EQ(image.LastWriteTime, 3);
    EXPECT_EQ(image.CreationTime, 2);
    EXPECT_EQ(image.LastAccessTime, 1);
    EXPECT_NE(image.Signatures[0], nullptr);
    const TPyxImage withSlash(QStringLiteral("/no/such/folder/"), rec);
    EXPECT_EQ(withSlash.Path, QStringLiteral("/no/such/folder/"));
}

// IsRaw is settled at construction. Renaming from .nef to .JPG updates the name parts and lengths,
// but the record still counts as RAW.
TEST(PyxImageTest, SetFullNameKeepsRawFlagSizesAndHashes)
{
    TPyxImage image(QStringLiteral("/a/photo.nef"), 10, 20);
    image.GradientHashes[0] = {1, 2};
    image.SetFullName(QStringLiteral("/b/c/renamed.JPG"));
    EXPECT_EQ(image.FileName, QStringLiteral("renamed.JPG"));
    EXPECT_EQ(image.Path, QStringLiteral("/b/c/"));
    EXPECT_EQ(image.Ext, QStringLiteral(".jpg"));
    EXPECT_EQ(image.PathLength, 5);
    EXPECT_TRUE(image.IsRaw);
    EXPECT_EQ(image.FileSize, 10);
    EXPECT_EQ(image.GradientHashes[0], (TGradientHash{1, 2}));
}

TEST(PyxImageTest, VeryLongNameKeepsLow16BitsOfItsLength)
{
    const QString name(40000, QLatin1Char('n'));
    const TPyxImage image(QStringLiteral("/") + name, 1, 1);
    // The length is held in 16 signed bits, so 40000 wraps to -25536. Code that needs the true
    // length of such a name must ask FileName itself.
    EXPECT_EQ(image.NameLength, static_cast<std::int16_t>(40000 - 65536));
    EXPECT_EQ(image.PathLength, 1);
}

TEST(PyxImageTest, RawExtensionsAreTheFortyInOrderAndCaseSensitive)
{
    const std::vector<QString>& list = RawExtensions();
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list.front(), QStringLiteral(".crw"));
    EXPECT_EQ(list[13], QStringLiteral(".dng"));
    EXPECT_EQ(list.back(), QStringLiteral(".obm"));
    EXPECT_TRUE(IsRawExtension(QStringLiteral(".cr3")));
    // The lookup expects the form Ext has, lower case with its leading dot, and does no conversion
    // of its own.
    EXPECT_FALSE(IsRawExtension(QStringLiteral(".CR3")));
    EXPECT_FALSE(IsRawExtension(QStringLiteral("cr3")));
    EXPECT_FALSE(IsRawExtension(QString()));
}

TEST(PyxImageTest, SignatureSlotOfVariants)
{
    EXPECT_EQ(SignatureSlotOf(ivNormal), 0);
    EXPECT_EQ(SignatureSlotOf(ivFlipVertical), 5);
    // The slot is not simply the variant's number: ivAutoCrop maps to slot 6, while the plain
    // value 6 has no slot and gives -1.
    EXPECT_EQ(SignatureSlotOf(ivAutoCrop), 6);
    EXPECT_EQ(SignatureSlotOf(6), -1);
    EXPECT_EQ(SignatureSlotOf(7), -1);
}

TEST(PyxGroupTest, ListOperations)
{
    // The sizes 3, 1 and 2 are the sort keys used below. The group holds plain pointers to these
    // locals, which are declared first and so outlive it.
    TPyxImage a(QStringLiteral("/g/b.jpg"), 3, 1), b(QStringLiteral("/g/a.jpg"), 1, 1),
        c(QStringLiteral("/g/c.jpg"), 2, 1);
    TPyxGroup group;
    group.Add(&a);
    group.Add(&b);
    group.Add(&a);
    group.Add(&c);
    EXPECT_EQ(group.Count(), 4);
    // Duplicates are allowed, and Remove takes out only the first match: a, b, a, c becomes b, a,
    // c.
    EXPECT_TRUE(group.Remove(&a));
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group.Item(0), &b);
    EXPECT_EQ(group.Item(1), &a);
    EXPECT_FALSE(group.Remove(nullptr));
    group.Add(&b);
    // Stable: the two entries of b keep their order relative to each other.
    group.Sort([](const TPyxImage* x, const TPyxImage* y) { return x->FileSize < y->FileSize; });
    // Before sorting the list was b, a, c, b; by ascending size it is b, b, c, a.
    ASSERT_EQ(group.Count(), 4);
    EXPECT_EQ(group[0], &b);
    EXPECT_EQ(group[1], &b);
    EXPECT_EQ(group[2], &c);
    EXPECT_EQ(group[3], &a);
}
