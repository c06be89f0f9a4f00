// Renaming an image file: refused names leave disk and record alone, an existing file is
// never replaced, and the record and the signature-cache keys follow an accepted name.
#include "core/apptexts.h"
#include "core/pyximage.h"
#include "core/renamefile.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"
#include "tests/testsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs renames on real files in temporary folders and checks both the disk and the in-memory
// record. Two tables drive the parameterized tests: refused names must leave the folder as it was,
// while accepted ones go through RenameFileNoReplace first and RenameImageRecord second, since
// moving the file and updating the record are separate steps. The last test renames a record
// alone, with no picture on disk, and reopens the signature cache to see which keys moved.
struct TRefusedName
{
    // Becomes the test's name suffix, so it must be unique and hold no spaces or punctuation. The
    // test body also reads it: rows starting with "Existing" are those refused because of what is
    // on disk.
    const char* Name;
    QString NewName;
};

const TRefusedName RefusedNames[] = {
    {"Empty", QString()},
    {"Dot", QStringLiteral(".")},
    {"DotDot", QStringLiteral("..")},
    {"Slash", QStringLiteral("a/b.jpg")},
    {"LeadingSlash", QStringLiteral("/b.jpg")},
    {"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral(".jpg")},
    {"ExistingFile", QStringLiteral("other.jpg")},
    {"ExistingFolder", QStringLiteral("sub")},
};

class RenameRefusedTest : public ::testing::TestWithParam<TRefusedName>
{};

TEST_P(RenameRefusedTest, NothingChanges)
{
    QTemporaryDir dir(TestHomeDir() + "rename-XXXXXX");
    const QString folder = dir.path() + "/";
    WriteTestFile(folder + "old.jpg", "old");
    WriteTestFile(folder + "other.jpg", "other");
    QDir().mkpath(folder + "sub");
    const QString newName = GetParam().NewName;
    // A non-empty text means refused. For ".." this is true from the name alone; for "other.jpg"
    // it is false, and the refusal comes from RenameFileNoReplace.
    const bool checkRefuses = !CheckNewFileName(newName).isEmpty();
    EXPECT_FALSE(RenameFileNoReplace(folder + "old.jpg", newName).isEmpty());
    EXPECT_EQ(ReadTestFile(folder + "old.jpg"), "old");
    EXPECT_EQ(ReadTestFile(folder + "other.jpg"), "other");
    EXPECT_TRUE(QFileInfo(folder + "sub").isDir());
    // old.jpg, other.jpg and sub: a fourth entry would mean the refused rename left something
    // behind under another name.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    // Only the names that can never be file names are refused before the disk is asked.
    EXPECT_EQ(checkRefuses, QString(GetParam().Name).startsWith("Existing") == false);
}

INSTANTIATE_TEST_SUITE_P(Names, RenameRefusedTest, ::testing::ValuesIn(RefusedNames),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TAcceptedName
{
    const char* Name;
    const char* Old;
    const char* New;
    const char* Ext; // the record's lower-case extension afterwards
};

constexpr TAcceptedName AcceptedNames[] = {
    {"NewName", "old.jpg", "new.jpg", ".jpg"},
    {"OnlyTheExtension", "old.JPEG", "old.jpg", ".jpg"},
    {"NoExtension", "noext", "still-noext", ""},
    {"ExtensionDropped", "pic.png", "pic", ""},
};

class RenameAcceptedTest : public ::testing::TestWithParam<TAcceptedName>
{};

TEST_P(RenameAcceptedTest, FileAndRecordFollow)
{
    QTemporaryDir dir(TestHomeDir() + "rename-XXXXXX");
    const QString folder = dir.path() + "/";
    const TAcceptedName& c = GetParam();
    WriteTestFile(folder + c.Old, "content");
    TPyxImage image(folder + c.Old, 7, 1);
    // Set here so that the last check can tell a kept value from one the rename reset.
    image.CheckState = 2;
    EXPECT_EQ(RenameFileNoReplace(folder + c.Old, c.New), QString());
    EXPECT_FALSE(QFileInfo::exists(folder + c.Old));
    EXPECT_EQ(ReadTestFile(folder + c.New), "content");
    RenameImageRecord(image, folder + c.New, QString());
    EXPECT_EQ(image.FullName(), folder + c.New);
    EXPECT_EQ(image.FileName, QString(c.New));
    EXPECT_EQ(image.Path, folder);
    EXPECT_EQ(image.Ext, QString(c.Ext));
    EXPECT_EQ(image.CheckState, 2);
}

INSTANTIATE_TEST_SUITE_P(Names, RenameAcceptedTest, ::testing::ValuesIn(AcceptedNames),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RenameCacheTest, CacheKeysFollowTheNewName)
{
    QTemporaryDir dir(TestHomeDir() + "renamecache-XXXXXX");
    // Settings is global and may already exist from another test. TStorage is given just a cache
    // name, so the folder has to be set before the first one is opened.
    if (Settings == nullptr)
        Settings = new TSettings();
    CommandLineMode = false;
    Settings->CacheFolder = dir.path() + "/cache/";
    Settings->PrecisionLevel = plNormal;
    const std::int32_t thumb = Settings->GetThumbSize();
    const QString folder = dir.path() + "/pics/";
    QDir().mkpath(folder);

    // The seed marks where data came from: seed 1 gives file size 1001, width 101 and signature
    // cells of 1.
    auto record = [&](const QString& name, std::uint16_t seed) {
        auto image = std::make_unique<TPyxImage>(folder + name, 1000 + seed, 5000 + seed);
        image->Width = 100 + seed;
        for (auto& slot : image->Signatures) {
            slot = std::make_unique<TSignature>(thumb);
            for (auto& cell : slot->Cells)
                cell = seed;
        }
        return image;
    };
    auto renamed = record("old.jpg", 1);
    // This name begins with the whole of "old.jpg", so a rename that matched keys by prefix would
    // wrongly move it too.
    auto neighbour = record("old.jpg_2.jpg", 2);
    {
        // The scope closes this cache before RenameImageRecord works on the one of the same name.
        TStorage cache("pics");
        for (int variant : {ivNormal, ivRotate90, ivAutoCrop})
            ASSERT_TRUE(cache.Store(*renamed, thumb, variant));
        ASSERT_TRUE(cache.Store(*neighbour, thumb, ivNormal));
        ASSERT_TRUE(cache.Flush());
    }

    RenameImageRecord(*renamed, folder + "new.jpg", "pics");
    EXPECT_EQ(renamed->FullName(), folder + "new.jpg");

    // The first round reads what the rename left, the second what the first round's Flush wrote
    // back.
    for (int reopen = 0; reopen < 2; ++reopen) {
        TStorage cache("pics");
        for (int variant : {ivNormal, ivRotate90, ivAutoCrop}) {
            const THashImage* now = cache.Find(folder + "new.jpg", thumb, variant);
            ASSERT_NE(now, nullptr) << variant;
            EXPECT_EQ(now->FileSize, 1001);
            EXPECT_EQ(now->Width, 101);
            // The old key may be gone or stay as an entry with file size 0, which counts as empty.
            const THashImage* before = cache.Find(folder + "old.jpg", thumb, variant);
            EXPECT_TRUE(before == nullptr || before->FileSize == 0) << variant;
        }
        // Starts with cells of 9, so reading 1 afterwards proves that the signature came from the
        // renamed entry.
        auto reader = record("new.jpg", 9);
        ASSERT_TRUE(cache.LoadSignature(*reader, thumb, ivNormal));
        EXPECT_EQ(reader->Signatures[0]->Cells[0], 1);
        const THashImage* other = cache.Find(folder + "old.jpg_2.jpg", thumb, ivNormal);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->FileSize, 1002);
        // A second open after writing through the reopened cache still reads the same.
        ASSERT_TRUE(cache.Flush());
    }
}

} // namespace
