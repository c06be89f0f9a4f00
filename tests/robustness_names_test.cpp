// File names are bytes on Linux. A name with line breaks or control characters is scanned and
// grouped under its exact name; a name that is not UTF-8 cannot round-trip through a QString, so
// it is reported as skipped, and never turns into a record of another file.
#include "core/commandline.h"
#include "scan_fixture.h"
#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ftw.h>

#include <cstdio>

namespace {

// The bytes of the file at the exact native name, or a null array when it cannot be read.
QByteArray ReadNative(const QByteArray& native)
{
    std::FILE* f = std::fopen(native.constData(), "rb");
    if (!f)
        return {};
    QByteArray bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, qsizetype(n));
    std::fclose(f);
    return bytes.isNull() ? QByteArray("") : bytes;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

class RobustnessNamesTest : public TScanFixture
{
protected:
    // The temporary folder's own clean-up goes through QString names and cannot reach the
    // names that are not UTF-8: the tree is removed by its bytes first.
    void TearDown() override
    {
        ::nftw(QFile::encodeName(tree.Path()).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        TScanFixture::TearDown();
    }

    // Renames a file of the tree to a name given as raw bytes (relative to the tree).
    void RenameToBytes(const QString& from, const QByteArray& to) const
    {
        const QByteArray target = QFile::encodeName(tree.Path()) + to;
        ASSERT_EQ(std::rename(QFile::encodeName(tree.Path(from)).constData(), target.constData()), 0)
            << to.toStdString();
    }

    QByteArray TreeBytes(const QString& relative) const
    {
        return ReadNative(QFile::encodeName(tree.Path(relative)));
    }
};

TEST_F(RobustnessNamesTest, ControlCharacterNamesAreScannedAndGroupedUnderTheirExactNames)
{
    tree.Image(QStringLiteral("rose.jpg"),
               {QStringLiteral("rose:"), QStringLiteral("-resize"), QStringLiteral("200%")});
    tree.Image(QStringLiteral("break.jpg"), {QStringLiteral("granite:")});
    tree.Image(QStringLiteral("wizard.jpg"),
               {QStringLiteral("wizard:"), QStringLiteral("-resize"), QStringLiteral("25%")});
    // Each odd name names its own copy of the rose; "break.jpg" is what the part behind the
    // line break would name on its own, and it holds another picture.
    const QStringList odd{QString::fromUtf16(u"line\nbreak.jpg"), QString::fromUtf16(u"tab\there.jpg"),
                          QString::fromUtf16(u"ctl\x01\x1b\x7f.jpg"), QString::fromUtf16(u"cr\r.jpg"),
                          QString::fromUtf16(u"sub\nfolder\x02/inner.jpg")};
    for (const QString& name : odd)
        tree.Copy(QStringLiteral("rose.jpg"), name);
    AddFolder(QString());

    ASSERT_TRUE(RunScan());

    QStringList roses = odd;
    roses.append(QStringLiteral("rose.jpg"));
    roses.sort();
    EXPECT_EQ(GroupedNames(), roses) << Show(Groups());
    EXPECT_TRUE(FileFinder->SkippedFiles.isEmpty());
    const QByteArray rose = TreeBytes(QStringLiteral("rose.jpg"));
    ASSERT_FALSE(rose.isEmpty());
    for (const auto& image : Finder->Images) {
        // The stored name leads back to exactly the bytes of the file it was made from.
        const QByteArray bytes = ReadNative(QFile::encodeName(image->FullName()));
        ASSERT_FALSE(bytes.isNull()) << image->FullName().toStdString();
        EXPECT_EQ(image->FileSize, bytes.size()) << image->FullName().toStdString();
        EXPECT_EQ(bytes, rose) << image->FullName().toStdString();
    }
    EXPECT_EQ(ImageNames(), roses);
}

TEST_F(RobustnessNamesTest, NamesThatAreNotUtf8AreSkippedAndReportedNeverTakenForAnotherFile)
{
    tree.Image(QStringLiteral("ok.jpg"),
               {QStringLiteral("rose:"), QStringLiteral("-resize"), QStringLiteral("200%")});
    tree.Image(QStringLiteral("logo.jpg"),
               {QStringLiteral("logo:"), QStringLiteral("-resize"), QStringLiteral("25%")});
    tree.Copy(QStringLiteral("logo.jpg"), QStringLiteral("logo2.jpg"));
    tree.Copy(QStringLiteral("ok.jpg"), QStringLiteral("bad-file.jpg"));
    tree.Copy(QStringLiteral("ok.jpg"), QStringLiteral("bad-folder/inside.jpg"));
    tree.Copy(QStringLiteral("ok.jpg"), QStringLiteral("bad-surrogate.jpg"));
    // The lossy decoding of "bad\xFF.jpg" is the valid name "bad\uFFFD.jpg", which holds another
    // picture: a walk that trusted the decoded text would report the logo for the rose.
    RenameToBytes(QStringLiteral("bad-file.jpg"), QByteArray("bad\xFF.jpg"));
    RenameToBytes(QStringLiteral("logo.jpg"), QByteArray("bad\xEF\xBF\xBD.jpg"));
    RenameToBytes(QStringLiteral("bad-folder"), QByteArray("dir\xFE"));
    // An encoded surrogate half is not UTF-8 either.
    RenameToBytes(QStringLiteral("bad-surrogate.jpg"), QByteArray("half\xED\xA0\x80.jpg"));
    AddFolder(QString());

    ASSERT_TRUE(RunScan());

    const QString replacement(QChar(0xFFFD));
    EXPECT_EQ(FileFinder->SkippedFiles,
              (QStringList{tree.Path(QStringLiteral("bad\\xFF.jpg")), tree.Path(QStringLiteral("dir\\xFE/")),
                           tree.Path(QStringLiteral("half\\xED\\xA0\\x80.jpg"))}));
    // The logo pairs with its twin under the valid name; the rose stands alone, as its copies
    // under unreadable names never came in.
    const QString validTwin = QStringLiteral("bad") + replacement + QStringLiteral(".jpg");
    EXPECT_EQ(Groups(), (QList<QStringList>{{validTwin, QStringLiteral("logo2.jpg")}})) << Show(Groups());
    for (const auto& image : Finder->Images) {
        const QByteArray bytes = ReadNative(QFile::encodeName(image->FullName()));
        EXPECT_EQ(image->FileSize, bytes.size()) << image->FullName().toStdString();
    }
}

TEST_F(RobustnessNamesTest, FlatWalkReportsUnreadableNamesOfItsFolderOnly)
{
    tree.File(QStringLiteral("a.jpg"), QByteArray(10, 'a'));
    tree.File(QStringLiteral("sub/b.jpg"), QByteArray(10, 'b'));
    RenameToBytes(QStringLiteral("a.jpg"), QByteArray("a\x80.jpg"));
    RenameToBytes(QStringLiteral("sub/b.jpg"), QByteArray("sub/b\x80.jpg"));
    tree.File(QStringLiteral("hidden.jpg"), QByteArray(10, 'h'));
    RenameToBytes(QStringLiteral("hidden.jpg"), QByteArray(".h\x80.jpg"));

    TFindFile finder;
    finder.Filters = {QStringLiteral("*.jpg")};
    finder.Folders = {tree.Path()};
    finder.Attributes = DefaultAttributes & TAttrOptions(~AttrBit(ffHidden));
    finder.Execute();
    EXPECT_TRUE(finder.Files.isEmpty()) << finder.Files.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(finder.SkippedFiles, QStringList{tree.Path(QStringLiteral("a\\x80.jpg"))});

    finder.Recurse = true;
    finder.Execute();
    EXPECT_EQ(finder.SkippedFiles, (QStringList{tree.Path(QStringLiteral("a\\x80.jpg")),
                                                tree.Path(QStringLiteral("sub/b\\x80.jpg"))}));
}

struct TEscapeCase
{
    const char* Name;
    QByteArray Bytes;
    QString Shown;
};

class EscapedFileNameTest : public ::testing::TestWithParam<TEscapeCase>
{};

TEST_P(EscapedFileNameTest, ShowsEachByteStringAsTextOfItsOwn)
{
    EXPECT_EQ(EscapedFileName(GetParam().Bytes), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapedFileNameTest,
    ::testing::Values(
        TEscapeCase{"two_bad_bytes", "bad\xFF\xFE.jpg", QStringLiteral("bad\\xFF\\xFE.jpg")},
        TEscapeCase{"the_same_bytes_swapped", "bad\xFE\xFF.jpg", QStringLiteral("bad\\xFE\\xFF.jpg")},
        TEscapeCase{"valid_letters_kept", "caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg",
                    QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x93\xB7.jpg")},
        TEscapeCase{"replacement_character_itself", "\xEF\xBF\xBD.jpg",
                    QString::fromUtf8("\xEF\xBF\xBD.jpg")},
        TEscapeCase{"backslash_doubled", "a\\xFF.jpg", QStringLiteral("a\\\\xFF.jpg")},
        TEscapeCase{"overlong_slash", "\xC0\xAF", QStringLiteral("\\xC0\\xAF")},
        TEscapeCase{"encoded_surrogate", "\xED\xA0\x80", QStringLiteral("\\xED\\xA0\\x80")},
        TEscapeCase{"beyond_unicode", "\xF4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80")},
        TEscapeCase{"cut_off_sequence", "a\xE2\x82", QStringLiteral("a\\xE2\\x82")}),
    TCaseName());

struct TListNameCase
{
    const char* Name;
    QByteArray Bytes;
    QStringList Kept;
    QStringList Skipped;
};

class ListFileNamesTest : public ::testing::TestWithParam<TListNameCase>
{};

TEST_P(ListFileNamesTest, LinesThatAreNotUtf8AreLeftOutAndListed)
{
    const QString fileName = TestHomeDir() + QStringLiteral("list.txt");
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().Bytes);
    file.close();
    QStringList skipped;
    EXPECT_EQ(ReadListFile(fileName, &skipped), GetParam().Kept);
    EXPECT_EQ(skipped, GetParam().Skipped);
    EXPECT_EQ(ReadListFile(fileName), GetParam().Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListFileNamesTest,
    ::testing::Values(TListNameCase{"bad_byte_left_out",
                                    "/a/\xFF.jpg\n/a/ok.jpg\n",
                                    {"/a/ok.jpg"},
                                    {QString::fromUtf8("/a/\xEF\xBF\xBD.jpg")}},
                      TListNameCase{"replacement_character_itself_kept",
                                    "/a/\xEF\xBF\xBD.jpg\r\n/a/x\xC3.jpg",
                                    {QString::fromUtf8("/a/\xEF\xBF\xBD.jpg")},
                                    {QString::fromUtf8("/a/x\xEF\xBF\xBD.jpg")}},
                      TListNameCase{"control_characters_kept",
                                    "/a/t\tb\x01.jpg\n\n",
                                    {QString::fromUtf16(u"/a/t\tb\x01.jpg"), ""},
                                    {}},
                      TListNameCase{"bom_and_breaks",
                                    "\xEF\xBB\xBF/a/1.jpg\r/a/\xC0\xAF.jpg\r\n/a/2.jpg",
                                    {"/a/1.jpg", "/a/2.jpg"},
                                    {QString::fromUtf8("/a/\xEF\xBF\xBD\xEF\xBF\xBD.jpg")}},
                      TListNameCase{"utf16_untouched", QByteArray("\xFF\xFE/\0a\0", 6), {"/a"}, {}}),
    CaseName);

} // namespace
