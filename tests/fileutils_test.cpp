/*
 * Checks the helpers for paths, bit flags, texts, file sizes and file times. The folder test and
 * the parent folder test work on path texts, while link resolution, sizes and times use real files
 * in temporary folders that vanish with their QTemporaryDir. Where a result depends on the locale
 * or the clock, the expected value is computed at run time in place of a fixed text.
 */
#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "platform/systemcontrol.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include <unistd.h>

namespace {
struct TFolderCase
{
    const char* Name;
    const char* Path;
    const char* Folder;
    bool Inside;
};

// A match has to end at a folder boundary, so "/Photos" takes in "/Photos/a.jpg" but not
// "/Photos2/a.jpg". The closing delimiter of the folder may be left out, and an empty folder
// contains nothing.
constexpr TFolderCase FolderCases[] = {
    {"file in folder", "/Photos/a.jpg", "/Photos", true},
    {"folder with delimiter", "/Photos/a.jpg", "/Photos/", true},
    {"sibling with longer name", "/Photos2/a.jpg", "/Photos", false},
    {"sibling with longer name and delimiter", "/Photos2/a.jpg", "/Photos/", false},
    {"deeper file", "/Photos/2020/Trip/a.jpg", "/Photos", true},
    {"letter case counts", "/photos/a.jpg", "/Photos", false},
    {"empty folder is never a container", "/Photos/a.jpg", "", false},
    {"folder itself without delimiter", "/Photos", "/Photos", false},
    {"root contains all", "/Photos/a.jpg", "/", true},
};

TEST(IsInFolder, ComparesWholeFolderNames)
{
    for (const TFolderCase& c : FolderCases)
        EXPECT_EQ(IsInFolder(QString::fromUtf8(c.Path), QString::fromUtf8(c.Folder)), c.Inside) << c.Name;
}

class ResolveFinalPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The temporary folder may itself be reached through a link. Its canonical path keeps that
        // link from altering the results compared below.
        m_root = QDir(m_dir.path()).canonicalPath() + "/";
        QDir().mkpath(m_root + "Data/Sub");
        QFile file(m_root + "Data/file.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_TRUE(QFile::link(m_root + "Data", m_root + "Link"));
        ASSERT_TRUE(QFile::link(m_root + "Link", m_root + "LinkToLink"));
        ASSERT_TRUE(QFile::link(m_root + "Data/file.txt", m_root + "FileLink"));
        // The target is never created, but a symbolic link can be made without one.
        ASSERT_TRUE(QFile::link(m_root + "Nowhere", m_root + "Dangling"));
    }
    QTemporaryDir m_dir;
    QString m_root;
};

TEST_F(ResolveFinalPathTest, OrdinaryFolderComesBackAsGiven)
{
    // With no link to follow, the text is returned untouched: a closing delimiter is neither added
    // nor removed.
    EXPECT_EQ(ResolveFinalPath(m_root + "Data"), m_root + "Data");
    EXPECT_EQ(ResolveFinalPath(m_root + "Data/"), m_root + "Data/");
}

TEST_F(ResolveFinalPathTest, LinksResolveToTheCanonicalTarget)
{
    EXPECT_EQ(ResolveFinalPath(m_root + "Link"), m_root + "Data/");
    EXPECT_EQ(ResolveFinalPath(m_root + "Link/"), m_root + "Data/");
    EXPECT_EQ(ResolveFinalPath(m_root + "LinkToLink/"), m_root + "Data/");
    // A resolved path gets a closing delimiter even when the target is a file.
    EXPECT_EQ(ResolveFinalPath(m_root + "FileLink"), m_root + "Data/file.txt/");
}

TEST_F(ResolveFinalPathTest, UnresolvableIsEmpty)
{
    EXPECT_EQ(ResolveFinalPath(m_root + "Dangling"), "");
    EXPECT_EQ(ResolveFinalPath(m_root + "Missing/"), "");
    EXPECT_EQ(ResolveFinalPath(""), "");
}

TEST(ParentFolder, IsAbsoluteCleanAndEndsWithDelimiter)
{
    EXPECT_EQ(ParentFolder("/a/b/c/"), "/a/b/");
    EXPECT_EQ(ParentFolder("/a/b/c"), "/a/b/");
    EXPECT_EQ(ParentFolder("/a"), "/");
    // The root has nothing above it and is its own parent, so code that climbs upwards has to stop
    // when the result no longer changes.
    EXPECT_EQ(ParentFolder("/"), "/");
}

TEST(FlagWords, BitNumbersWrapAt32)
{
    // The bit number is taken modulo 32: 33 means bit 1, which 0x2 has set, and 32 means bit 0,
    // which it has not. In the same way 34 sets bit 2, giving 0x4.
    EXPECT_TRUE(IsBitSet(0x2, 33));
    EXPECT_FALSE(IsBitSet(0x2, 32));
    EXPECT_EQ(SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(SetBit(0, 34), 0x4u);
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 32), 0xFFFFFFFEu);
}

TEST(Texts, LastPosAndReverse)
{
    // Positions count from 1, which leaves 0 free for "not found" and for an empty search text.
    // Overlapping finds count: "aa" last starts at position 2 of "aaa".
    EXPECT_EQ(LastPos("_", "Default_1"), 8);
    EXPECT_EQ(LastPos("_", "Default"), 0);
    EXPECT_EQ(LastPos("", "Default"), 0);
    EXPECT_EQ(LastPos("ab", "abxab"), 4);
    EXPECT_EQ(LastPos("aa", "aaa"), 2);
    EXPECT_EQ(ReverseString("abc"), "cba");
    EXPECT_EQ(ReverseString(""), "");
}

TEST(FileSizeByName, CountsAllSixtyFourBits)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.bin");
    {
        // The inner block closes the file before its size is asked for by name.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: takes no space on disk.
        ASSERT_TRUE(file.resize(std::int64_t{4} * 1024 * 1024 * 1024));
    }
    // The size is 2 to the power of 32, whose low 32 bits are all zero. A result cut to 32 bits
    // would be 0, the same as for a missing file.
    EXPECT_EQ(FileSizeByName(big), std::int64_t{4294967296});
    EXPECT_EQ(FileSizeByName(dir.filePath("missing")), 0);
}

TEST(FileTimeByName, MissingFileGivesLocalNowWithoutZoneConversion)
{
    // The fallback is the current time, which can't be known beforehand, so it is held between two
    // readings of the clock made in the same way.
    const TFileTime before = TFileTimeHelper::FromDateTime(CurrentDateTime());
    const TFileTime value = FileTimeByName("/no/such/file", 1);
    const TFileTime after = TFileTimeHelper::FromDateTime(CurrentDateTime());
    EXPECT_GE(value, before);
    EXPECT_LE(value, after);
}

TEST(FileTimeByName, KindsPickTheirTime)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("t.txt");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::optional<TFileTimes> times = ReadFileTimes(name);
    ASSERT_TRUE(times);
    // Kind 0 is the creation time, 1 the last write and 2 the last access.
    EXPECT_EQ(FileTimeByName(name, 0), times->Creation);
    EXPECT_EQ(FileTimeByName(name, 1), times->LastWrite);
    EXPECT_EQ(FileTimeByName(name, 2), times->LastAccess);
}

TEST(ByteSizeText, ThreeSignificantDigits)
{
    const QLocale locale = QLocale::system();
    EXPECT_EQ(ByteSizeText(0), "0 bytes");
    EXPECT_EQ(ByteSizeText(1023), locale.toString(1023) + " bytes");
    // Units step by 1024: 1536 * 1024 bytes are 1.5 MB, shown with two decimals to fill three
    // digits. 200 KB fills them without decimals, and 1023 still counts as bytes.
    EXPECT_EQ(ByteSizeText(1536 * 1024), locale.toString(1.5, 'f', 2) + " MB");
    EXPECT_EQ(ByteSizeText(std::int64_t{4} * 1024 * 1024 * 1024), locale.toString(4.0, 'f', 2) + " GB");
    EXPECT_EQ(ByteSizeText(200 * 1024), "200 KB");
}
} // namespace
