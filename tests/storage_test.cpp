// Signature cache: the files' byte layout, reopening, rewriting in place, damaged files, and the
// lock that keeps a second process out.
#include "core/apptexts.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::int32_t NormalThumb = 64;
// 40 bytes of file size, time, width, height and gradient hash (8 + 8 + 4 + 4 + 16), then the
// signature's 528 bytes.
constexpr std::int32_t NormalRecord = 568;

// Callers name T outright because it decides how many bytes are written. The bytes are
// little-endian whatever the host, so the expected files are the same everywhere.
template <typename T> void Put(QByteArray& bytes, T value)
{
    const T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    for (const QChar c : text)
        Put<quint16>(bytes, c.unicode());
    return bytes;
}

QByteArray IndexHeader(std::int32_t count, std::int32_t version = 4)
{
    QByteArray bytes;
    Put<std::int32_t>(bytes, version);
    Put<std::int32_t>(bytes, count);
    return bytes;
}

// The length field counts bytes, not characters: "/a.jpg_64" has 9 characters and stores 18. The
// whole record is then 4 + 18 + 8 = 30 bytes.
QByteArray IndexRecord(const QString& key, std::int64_t offset)
{
    QByteArray bytes;
    Put<std::int32_t>(bytes, static_cast<std::int32_t>(key.size() * 2));
    bytes += Utf16Le(key);
    Put<std::int64_t>(bytes, offset);
    return bytes;
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the caller.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What opening the named cache throws; empty when it opens.
std::string StorageErrorOf(const QString& name)
{
    try {
        // The storage is closed again at the end of the try block, so a successful probe holds no
        // lock, but it does leave the new cache files behind.
        TStorage storage(name);
    } catch (const TStorageError& e) {
        return e.what();
    }
    return {};
}

const std::string InUse = "The process cannot access the file because it is being used by another process.";

// Returns void because the ASSERT macros need it. The folder is made first, as a test may write
// damaged files before a cache has been opened there.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings object is global: it is made once and stays for the tests that follow, so
        // the fields that matter are set anew each time.
        if (Settings == nullptr)
            Settings = new TSettings();
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash is needed, as file names are appended directly. The cache folder
        // itself is not created here; one test checks that it stays absent.
        Settings->CacheFolder = m_dir.path() + "/cache/";
        Settings->PrecisionLevel = plNormal;
        CommandLineMode = false;
    }
    // Both values are global and would leak into later tests. CacheFolder can stay, since SetUp
    // replaces it.
    void TearDown() override
    {
        Settings->PrecisionLevel = plNormal;
        CommandLineMode = false;
    }

    QString Folder() const { return Settings->CacheFolder; }

    // An image record with a signature and gradient hash of its own, made from seed.
    std::unique_ptr<TPyxImage> Image(const QString& fullName, std::uint32_t seed,
                                     std::int32_t thumb = NormalThumb)
    {
        auto image = std::make_unique<TPyxImage>(fullName, 1000 + seed, 132000000000000000LL + seed);
        image->Width = 640 + static_cast<std::int32_t>(seed);
        image->Height = 480;
        // The hash carries seed and variant, so one read from the wrong record or variant shows
        // up. Seed 3 and variant 1 add 3 * 16 + 1, which makes the first value end in 0x31.
        for (int v = 0; v < GradientHashSlotCount; ++v)
            image->GradientHashes[static_cast<std::size_t>(v)] = {0x1111000000000000ull + seed * 16 + v,
                                                                  0x00AB000000000000ull + v};
        // Each slot is filled from the next seed, so the slots of one image differ. Neighbouring
        // seeds overlap, though: slot 1 of seed 1 has the same cells as slot 0 of seed 2.
        for (auto& slot : image->Signatures) {
            slot = std::make_unique<TSignature>(thumb);
            std::mt19937 random(seed);
            slot->Sum = 0;
            slot->SumSq = 0;
            for (auto& cell : slot->Cells) {
                // Keeps a cell within 0 to 12240, the range that real block sums have.
                cell = static_cast<std::uint16_t>(random() % 12241);
                slot->Sum += cell;
                slot->SumSq += double(cell) * cell;
            }
            // The same formula that a load has to apply, because Correction is not in the file;
            // the reopening test compares the two.
            slot->Correction = double(slot->Sum) * slot->Sum / slot->Count;
            ++seed;
        }
        return image;
    }

    static void ExpectSameSignature(const TSignature& a, const TSignature& b)
    {
        EXPECT_EQ(a.Cells, b.Cells);
        EXPECT_EQ(a.Sum, b.Sum);
        EXPECT_EQ(a.SumSq, b.SumSq);
    }

    // A cache holding entries for /p/0.jpg ... /p/<n-1>.jpg, variant 0, flushed and closed.
    void MakeCache(const QString& name, int n)
    {
        // Lives until the end of the function, so the lock is released before the caller reads,
        // damages or reopens the files. Image i uses seed i, which is what ExpectServed counts on
        // later.
        TStorage storage(name);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(storage.Store(*Image(QStringLiteral("/p/%1.jpg").arg(i), i), NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Flush());
    }

    // The 1 belongs to the Normal level. At High the files end in _2, so these two helpers do not
    // fit there.
    QString IndexFile(const QString& name) const { return Folder() + name + "_1.idx"; }
    QString DataFile(const QString& name) const { return Folder() + name + "_1.dat"; }

    QTemporaryDir m_dir;
};

TEST_F(StorageTest, NewCacheHoldsOnlyTheTwoHeaders)
{
    {
        TStorage storage("Default");
        EXPECT_EQ(storage.IndexFileName, Folder() + "Default_1.idx");
        EXPECT_EQ(storage.DataFileName, Folder() + "Default_1.dat");
        EXPECT_TRUE(storage.Entries.empty());
    }
    // The index starts with version 4 and a count of 0, the data file with version 4 alone. Both
    // are read after the storage has closed.
    EXPECT_EQ(ReadAll(IndexFile("Default")), QByteArray::fromHex("0400000000000000"));
    EXPECT_EQ(ReadAll(DataFile("Default")), QByteArray::fromHex("04000000"));
}

// One entry of "/a.jpg" at Normal: key "/a.jpg_64" (9 characters, 18 bytes), so the index is
// 8 + 4 + 18 + 8 = 38 bytes and the data file 4 + 568 = 572 bytes, laid out field by field.
TEST_F(StorageTest, OneEntryByteLayout)
{
    auto image = Image("/a.jpg", 7);
    {
        TStorage storage("Default");
        ASSERT_TRUE(storage.Store(*image, NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Flush());
    }
    // The offset is 4 because the first record sits directly behind the data file's version.
    QByteArray index = IndexHeader(1) + IndexRecord("/a.jpg_64", 4);
    ASSERT_EQ(index.size(), 38);
    EXPECT_EQ(ReadAll(IndexFile("Default")), index);

    QByteArray data;
    Put<std::int32_t>(data, 4);
    Put<std::int64_t>(data, image->FileSize);
    Put<std::int64_t>(data, image->LastWriteTime);
    Put<std::int32_t>(data, image->Width);
    Put<std::int32_t>(data, image->Height);
    Put<std::uint64_t>(data, image->GradientHashes[0].Low);
    Put<std::uint64_t>(data, image->GradientHashes[0].High);
    const TSignature& signature = *image->Signatures[0];
    // The signature part begins here, 40 bytes into the record, with its cell count.
    Put<std::int32_t>(data, 256);
    for (const std::uint16_t cell : signature.Cells)
        Put<std::uint16_t>(data, cell);
    Put<float>(data, signature.Sum);
    Put<double>(data, signature.SumSq);
    ASSERT_EQ(data.size(), 572);
    EXPECT_EQ(ReadAll(DataFile("Default")), data);
}

TEST_F(StorageTest, ReopenedCacheServesEveryVariant)
{
    const int variants[] = {ivNormal,         ivRotate90,     ivRotate180, ivRotate270,
                            ivFlipHorizontal, ivFlipVertical, ivAutoCrop};
    auto image = Image("/photos/b.png", 3);
    {
        TStorage storage("Default");
        for (const int v : variants)
            ASSERT_TRUE(storage.Store(*image, NormalThumb, v));
        ASSERT_TRUE(storage.Flush());
    }
    TStorage storage("Default");
    EXPECT_EQ(storage.Entries.size(), 7u);
    for (const int v : variants) {
        const THashImage* entry = storage.Find("/photos/b.png", NormalThumb, v);
        ASSERT_NE(entry, nullptr) << v;
        EXPECT_EQ(entry->FileSize, image->FileSize);
        EXPECT_EQ(entry->FileTime, image->LastWriteTime);
        EXPECT_EQ(entry->Width, image->Width);
        EXPECT_EQ(entry->Height, image->Height);
        EXPECT_EQ(entry->Hash, image->GradientHashes[static_cast<std::size_t>(v)]);
        // 40 bytes of file facts and hash come before the signature in a record.
        EXPECT_EQ(entry->SignatureOffset, entry->DataOffset + 40);
        // Another seed fills the reader with other cells, so equality afterwards proves that the
        // load replaced them.
        auto reader = Image("/photos/b.png", 99);
        ASSERT_TRUE(storage.LoadSignature(*reader, NormalThumb, v));
        const auto slot = static_cast<std::size_t>(SignatureSlotOf(v));
        ExpectSameSignature(*reader->Signatures[slot], *image->Signatures[slot]);
        // Correction is derived during the load, so it is compared apart from the stored fields.
        EXPECT_EQ(reader->Signatures[slot]->Correction, image->Signatures[slot]->Correction);
    }
    // The thumbnail size is part of the key, so a known file at another size is a miss.
    EXPECT_EQ(storage.Find("/photos/b.png", 48, ivNormal), nullptr);
    EXPECT_EQ(storage.Find("/photos/c.png", NormalThumb, ivNormal), nullptr);
}

struct TKeyCase
{
    int Variant;
    const char* Key;
};

// The key is the path, the thumbnail size and a suffix for the variant. 6 and 7 get no suffix and
// so share the key of ivNormal.
TEST(StorageKey, VariantSuffixes)
{
    const TKeyCase cases[] = {
        {ivNormal, "/P/a.jpg_64"},
        {ivRotate90, "/P/a.jpg_64_90"},
        {ivRotate180, "/P/a.jpg_64_180"},
        {ivRotate270, "/P/a.jpg_64_270"},
        {ivFlipHorizontal, "/P/a.jpg_64_FH"},
        {ivFlipVertical, "/P/a.jpg_64_FV"},
        {ivAutoCrop, "/P/a.jpg_64_AC"},
        {6, "/P/a.jpg_64"},
        {7, "/P/a.jpg_64"},
    };
    for (const TKeyCase& c : cases)
        EXPECT_EQ(TStorage::EntryKey("/P/a.jpg", 64, c.Variant), QString(c.Key)) << c.Variant;
}

TEST_F(StorageTest, StoringAKnownKeyRewritesInPlace)
{
    auto first = Image("/a.jpg", 1);
    auto second = Image("/a.jpg", 2);
    std::int64_t offset = 0;
    {
        TStorage storage("Default");
        ASSERT_TRUE(storage.Store(*first, NormalThumb, ivNormal));
        offset = storage.Find("/a.jpg", NormalThumb, ivNormal)->DataOffset;
        ASSERT_TRUE(storage.Flush());
    }
    {
        // A second session checks that the offset read back from the index is used again, and the
        // double store that a rewrite in the same session does not append either.
        TStorage storage("Default");
        ASSERT_TRUE(storage.Store(*second, NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Store(*second, NormalThumb, ivNormal));
        EXPECT_EQ(storage.Find("/a.jpg", NormalThumb, ivNormal)->DataOffset, offset);
        ASSERT_TRUE(storage.Flush());
    }
    // Still the size of a single entry: nothing was appended to either file.
    EXPECT_EQ(ReadAll(IndexFile("Default")).size(), 38);
    EXPECT_EQ(ReadAll(DataFile("Default")).size(), 572);
    TStorage storage("Default");
    EXPECT_EQ(storage.Find("/a.jpg", NormalThumb, ivNormal)->Width, second->Width);
    auto reader = Image("/a.jpg", 50);
    ASSERT_TRUE(storage.LoadSignature(*reader, NormalThumb, ivNormal));
    ExpectSameSignature(*reader->Signatures[0], *second->Signatures[0]);
}

// Records appended without a flush sit unread behind the old count; the next run appends
// over them, and its flush counts exactly the records the index holds.
TEST_F(StorageTest, UnflushedRecordsAreNotReadAndTheNextFlushCountsTheFile)
{
    MakeCache("Default", 1);
    {
        // Closes without a flush, so the count in the index header stays at 1.
        TStorage storage("Default");
        ASSERT_TRUE(storage.Store(*Image("/q/new.jpg", 5), NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Store(*Image("/q/other.jpg", 6), NormalThumb, ivNormal));
    }
    {
        TStorage storage("Default");
        EXPECT_EQ(storage.Entries.size(), 1u);
        EXPECT_EQ(storage.Find("/q/new.jpg", NormalThumb, ivNormal), nullptr);
        ASSERT_TRUE(storage.Store(*Image("/q/third.jpg", 7), NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Flush());
    }
    const QByteArray index = ReadAll(IndexFile("Default"));
    // The count is the second 32-bit field of the header.
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(index.constData() + 4), 2);
    // "/p/0.jpg_64" has 11 characters and "/q/third.jpg_64" has 15, so this is 8 + 34 + 42 = 84
    // bytes. The exact size shows that nothing of the two unflushed records is left at the end.
    EXPECT_EQ(index.size(), 8 + (4 + 2 * 11 + 8) + (4 + 2 * 15 + 8));
    TStorage storage("Default");
    EXPECT_EQ(storage.Entries.size(), 2u);
    ASSERT_NE(storage.Find("/q/third.jpg", NormalThumb, ivNormal), nullptr);
    EXPECT_EQ(storage.Find("/q/third.jpg", NormalThumb, ivNormal)->Width, 647);
}

TEST_F(StorageTest, ALoneSurvivingFileIsDiscarded)
{
    // Each half is useless alone: an index without data has offsets into nothing, and data without
    // an index has no keys. Both files must therefore start afresh, whichever survived.
    for (const char* survivor : {"idx", "dat"}) {
        MakeCache("Lone", 2);
        ASSERT_TRUE(QFile::remove(Folder() + "Lone_1." + (QString(survivor) == "idx" ? "dat" : "idx")));
        {
            TStorage storage("Lone");
            EXPECT_TRUE(storage.Entries.empty()) << survivor;
        }
        EXPECT_EQ(ReadAll(IndexFile("Lone")), QByteArray::fromHex("0400000000000000")) << survivor;
        EXPECT_EQ(ReadAll(DataFile("Lone")), QByteArray::fromHex("04000000")) << survivor;
    }
}

TEST_F(StorageTest, PrecisionLevelsHaveFilesOfTheirOwnAndKeysKeepTheirCase)
{
    {
        // The two paths differ in case alone and must stay two entries, told apart at the end by
        // widths 641 and 642.
        TStorage storage("Default");
        ASSERT_TRUE(storage.Store(*Image("/P/a.jpg", 1), NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Store(*Image("/p/a.jpg", 2), NormalThumb, ivNormal));
        ASSERT_TRUE(storage.Flush());
    }
    Settings->PrecisionLevel = plHigh;
    {
        TStorage storage("Default");
        EXPECT_EQ(storage.IndexFileName, Folder() + "Default_2.idx");
        EXPECT_TRUE(storage.Entries.empty());
        ASSERT_TRUE(storage.Store(*Image("/P/a.jpg", 3, 96), 96, ivNormal));
        ASSERT_TRUE(storage.Flush());
    }
    // At 96 the grid is 24 x 24, so a record takes 40 + 4 + 2 * 576 + 4 + 8 = 1208 bytes.
    EXPECT_EQ(ReadAll(Folder() + "Default_2.dat").size(), 4 + 1208);
    Settings->PrecisionLevel = plNormal;
    TStorage storage("Default");
    EXPECT_EQ(storage.Entries.size(), 2u);
    EXPECT_EQ(storage.Find("/P/a.jpg", NormalThumb, ivNormal)->Width, 641);
    EXPECT_EQ(storage.Find("/p/a.jpg", NormalThumb, ivNormal)->Width, 642);
}

TEST_F(StorageTest, SignatureOfAnotherSizeOrNoneIsNotStored)
{
    TStorage storage("Default");
    // The image holds 12 x 12 signatures while the call asks for size 64. Storing that would put a
    // short record among records of fixed length.
    EXPECT_FALSE(storage.Store(*Image("/a.jpg", 1, 48), NormalThumb, ivNormal));
    auto image = Image("/b.jpg", 1);
    // Slot 1 is the one that ivRotate90 uses.
    image->Signatures[1].reset();
    EXPECT_FALSE(storage.Store(*image, NormalThumb, ivRotate90));
    EXPECT_TRUE(storage.Entries.empty());
    ASSERT_TRUE(storage.Flush());
    // Just the version is there: the refused stores wrote no bytes, not even before failing.
    EXPECT_EQ(ReadAll(DataFile("Default")).size(), 4);
    // Nor loaded into a signature of another size or a missing one.
    ASSERT_TRUE(storage.Store(*Image("/c.jpg", 1), NormalThumb, ivNormal));
    auto small = Image("/c.jpg", 2, 48);
    EXPECT_FALSE(storage.LoadSignature(*small, NormalThumb, ivNormal));
    auto empty = Image("/c.jpg", 2);
    empty->Signatures[0].reset();
    EXPECT_FALSE(storage.LoadSignature(*empty, NormalThumb, ivNormal));
}

struct TNameCase
{
    const char* Name;
    bool Valid;
};

TEST(StorageName, OnlyPlainFileNamesAreCacheNames)
{
    const TNameCase cases[] = {
        {"Default", true}, {"My photos 2024", true}, {"", false},   {"   ", false},
        {"a/b", false},    {"../escape", false},     {"..", false}, {"/abs", false},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(IsValidCacheName(c.Name), c.Valid) << c.Name;
    // The string is put together from parts because a character literal would end at the zero.
    EXPECT_FALSE(IsValidCacheName(QString("a") + QChar(0) + "b"));
}

TEST_F(StorageTest, InvalidCacheNameIsRefusedAndWritesNothing)
{
    EXPECT_EQ(StorageErrorOf("../outside"), "Invalid cache name \"../outside\".");
    EXPECT_EQ(StorageErrorOf(" "), "Invalid cache name \" \".");
    // The name is checked before the folder is made, so a refused name leaves no trace.
    EXPECT_FALSE(QDir(Folder()).exists());
    // Not even with the folder there, where a plain name opens: only the names are refused.
    ASSERT_TRUE(QDir().mkpath(Folder()));
    EXPECT_EQ(StorageErrorOf("Plain"), "");
    EXPECT_EQ(StorageErrorOf("../outside"), "Invalid cache name \"../outside\".");
    // The listing is sorted by name, so the data file comes first.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), (QStringList{"Plain_1.dat", "Plain_1.idx"}));
    // "../outside" would have landed here, one level above the cache folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(StorageTest, CommandLineCacheIsNamedAfterTheDbFile)
{
    // In this mode the name is a path: its folder and base name are used, and the cache folder
    // from the settings is not.
    CommandLineMode = true;
    // The two folders do not exist yet; opening the cache has to make them.
    const QString db = m_dir.path() + "/new/folder/photos.db";
    {
        TStorage storage(db);
        EXPECT_EQ(storage.IndexFileName, m_dir.path() + "/new/folder/photos_1.idx");
        EXPECT_EQ(storage.DataFileName, m_dir.path() + "/new/folder/photos_1.dat");
    }
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/new/folder/photos_1.idx"));

    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    {
        TStorage storage("bare.db");
        // The current path is asked for again rather than taken from m_dir, as the system may
        // spell the same folder differently, for example through a symbolic link.
        EXPECT_EQ(storage.IndexFileName, QDir::currentPath() + "/bare_1.idx");
    }
    // The working directory belongs to the whole process, so it is put back before the test ends
    // and the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/bare_1.dat"));
}

TEST_F(StorageTest, CommandLineCacheNeedsANameOfItsOwn)
{
    CommandLineMode = true;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // Each of these leaves no base name: nothing at all, blanks, blanks behind a folder, a bare
    // extension, and a path that ends in a slash.
    for (const QString& name :
         {QString(), QStringLiteral("   "), m_dir.path() + QStringLiteral("/   "),
          m_dir.path() + QStringLiteral("/.db"), m_dir.path() + QStringLiteral("/sub/")})
        EXPECT_EQ(StorageErrorOf(name),
                  QStringLiteral("Invalid cache file name \"%1\".").arg(name).toStdString());
    QDir::setCurrent(before);
    // Hidden entries are listed too, since a name that starts with a dot would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    const QFileInfo dir(m_dir.path());
    // Looks beside the temporary folder for files named after it, where a path stripped of its
    // empty last part would have put them.
    EXPECT_EQ(dir.dir().entryList({dir.fileName() + "_*"}, QDir::Files), QStringList());
}

TEST_F(StorageTest, ASecondOpenOfACacheInUseFails)
{
    MakeCache("Busy", 1);
    const QByteArray index = ReadAll(IndexFile("Busy"));
    {
        TStorage first("Busy");
        // The lock also holds within one process, and the data file is the one that the second
        // open trips over.
        EXPECT_EQ(StorageErrorOf("Busy"),
                  "Cannot open file \"" + DataFile("Busy").toStdString() + "\". " + InUse);
        // With its data file gone the second open would create the pair anew; it must not
        // empty the index that the first one holds.
        ASSERT_TRUE(QFile::remove(DataFile("Busy")));
        EXPECT_EQ(StorageErrorOf("Busy"),
                  "Cannot create file \"" + IndexFile("Busy").toStdString() + "\". " + InUse);
        EXPECT_EQ(ReadAll(IndexFile("Busy")), index);
    }
    // Works again because the first storage has closed. The data file is still missing, so the
    // index left over is discarded and a new pair made.
    MakeCache("Busy", 1);
    EXPECT_NO_THROW(TStorage("Busy"));
}

TEST_F(StorageTest, ASecondProcessCannotOpenACacheInUse)
{
    MakeCache("Shared", 1);
    TStorage held("Shared");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code: 0 for the expected refusal, 1 if the cache opened,
    // 3 for another message. It leaves by _exit so that no destructor runs in it; otherwise the
    // copied fixture would delete the parent's folder and the test runner would carry on twice.
    if (child == 0) {
        int code = 2;
        try {
            TStorage second("Shared");
            code = 1;
        } catch (const TStorageError& e) {
            code = std::string(e.what()).find(InUse) != std::string::npos ? 0 : 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Damaged caches, each made from a good one: opening never crashes, the intact entries are
// served, the damaged ones count as missing, and storing afterwards gives a sound cache.
class DamagedCacheTest : public StorageTest
{
protected:
    void ExpectServed(TStorage& storage, int i, bool served)
    {
        const THashImage* entry = storage.Find(QStringLiteral("/p/%1.jpg").arg(i), NormalThumb, ivNormal);
        if (!served) {
            // A damaged entry may be absent, or present by key with its fields still zero; both
            // count as not served. A file size of 0 with an empty hash is what marks the second
            // kind.
            EXPECT_TRUE(entry == nullptr || (entry->FileSize == 0 && entry->Hash == TGradientHash{})) << i;
            return;
        }
        ASSERT_NE(entry, nullptr) << i;
        // MakeCache stored image i with seed i, which gives size 1000 + i and width 640 + i.
        EXPECT_EQ(entry->FileSize, 1000 + i);
        EXPECT_EQ(entry->Width, 640 + i);
        auto reader = Image(QStringLiteral("/p/%1.jpg").arg(i), 77);
        ASSERT_TRUE(storage.LoadSignature(*reader, NormalThumb, ivNormal)) << i;
        // The signature depends on the seed alone, so any path will do here.
        ExpectSameSignature(*reader->Signatures[0], *Image("/x", i)->Signatures[0]);
    }
    // Stores entry i anew, flushes, and checks a reopen serves it and the others given.
    void ExpectRepairable(const QString& name, int i, std::initializer_list<int> alsoServed)
    {
        {
            // In a block of its own, so that the lock is gone before the cache is opened again.
            TStorage storage(name);
            ASSERT_TRUE(storage.Store(*Image(QStringLiteral("/p/%1.jpg").arg(i), i), NormalThumb, ivNormal));
            ASSERT_TRUE(storage.Flush());
        }
        TStorage storage(name);
        ExpectServed(storage, i, true);
        for (const int other : alsoServed)
            ExpectServed(storage, other, true);
        const QByteArray index = ReadAll(IndexFile(name));
        const QByteArray data = ReadAll(DataFile(name));
        // Behind the 4-byte version there must be whole records and no torn rest.
        EXPECT_EQ((data.size() - 4) % NormalRecord, 0);
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(index.constData()), 4);
    }
};

TEST_F(DamagedCacheTest, TruncatedIndexServesTheRecordsBeforeTheCut)
{
    MakeCache("cache_truncated_index", 3);
    const QByteArray index = ReadAll(IndexFile("cache_truncated_index"));
    // The three records take 34 bytes each, so the cut leaves 3 of the 8 offset bytes of the last
    // one.
    WriteAll(IndexFile("cache_truncated_index"), index.left(index.size() - 5));
    {
        TStorage storage("cache_truncated_index");
        EXPECT_EQ(storage.Entries.size(), 2u);
        ExpectServed(storage, 0, true);
        ExpectServed(storage, 1, true);
        ExpectServed(storage, 2, false);
    }
    ExpectRepairable("cache_truncated_index", 2, {0, 1});
    // The torn record has been written over and not kept in front of the new one.
    EXPECT_EQ(ReadAll(IndexFile("cache_truncated_index")).size(), index.size());
}

TEST_F(DamagedCacheTest, TruncatedDataServesTheWholeRecords)
{
    MakeCache("cache_truncated_data", 3);
    const QByteArray data = ReadAll(DataFile("cache_truncated_data"));
    // Record 0 is whole, record 1 keeps 100 of its 568 bytes, and record 2 would start at 1140,
    // past the end at 672.
    WriteAll(DataFile("cache_truncated_data"), data.left(4 + NormalRecord + 100));
    {
        TStorage storage("cache_truncated_data");
        ExpectServed(storage, 0, true);
        ExpectServed(storage, 1, false);
        ExpectServed(storage, 2, false);
    }
    // Entry 1's record is rewritten where it was; entry 2's offset lies past the end and is
    // never written at: it gets a fresh record at the end of the whole records.
    ExpectRepairable("cache_truncated_data", 1, {0});
    ExpectRepairable("cache_truncated_data", 2, {0, 1});
    EXPECT_EQ(ReadAll(DataFile("cache_truncated_data")).size(), 4 + 3 * NormalRecord);
}

TEST_F(DamagedCacheTest, RandomFilesOpenEmptyAndBecomeSound)
{
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(5);
    QByteArray noise(3000, Qt::Uninitialized);
    for (char& b : noise)
        b = static_cast<char>(random());
    WriteAll(IndexFile("cache_random"), noise);
    WriteAll(DataFile("cache_random"), noise);
    {
        TStorage storage("cache_random");
        EXPECT_TRUE(storage.Entries.empty());
    }
    ExpectRepairable("cache_random", 0, {});

    // Noise behind a valid header that claims many records.
    WriteAll(IndexFile("cache_random_body"), IndexHeader(1000000) + noise);
    WriteAll(DataFile("cache_random_body"), QByteArray::fromHex("04000000") + noise);
    {
        TStorage storage("cache_random_body");
        // A key may come out of the noise by chance; what matters is that it has no usable record.
        for (const auto& [key, entry] : storage.Entries)
            EXPECT_EQ(entry->FileSize, 0);
    }
    ExpectRepairable("cache_random_body", 0, {});
}

TEST_F(DamagedCacheTest, BadKeyLengthsAreSkippedOrEndTheRead)
{
    MakeCache("cache_bad_key_length", 3);
    const QByteArray good = ReadAll(IndexFile("cache_bad_key_length"));
    // Length field, 11 characters at two bytes, offset: 34 bytes.
    const int recordSize = 4 + 2 * 11 + 8;
    // Record 1 gets an odd length that still ends at its own offset field: skipped, and
    // record 2 is still found behind it.
    QByteArray odd = good;
    const auto oddLength = qToLittleEndian<std::int32_t>(21);
    std::memcpy(odd.data() + 8 + recordSize, &oddLength, 4);
    // The length now says 21, so one of the 22 key bytes is taken out. The offset field then
    // follows directly and record 2 starts where the reader expects it.
    odd.remove(8 + recordSize + 4 + 21, 1);
    WriteAll(IndexFile("cache_bad_key_length"), odd);
    {
        TStorage storage("cache_bad_key_length");
        EXPECT_EQ(storage.Entries.size(), 2u);
        ExpectServed(storage, 0, true);
        ExpectServed(storage, 1, false);
        ExpectServed(storage, 2, true);
    }
    // A length that runs past the file, or a negative one, ends the read at that record.
    for (const std::int32_t length : {0x7FFFFFF0, -2}) {
        QByteArray bad = good;
        const auto le = qToLittleEndian<std::int32_t>(length);
        std::memcpy(bad.data() + 8 + recordSize, &le, 4);
        WriteAll(IndexFile("cache_bad_key_length"), bad);
        TStorage storage("cache_bad_key_length");
        EXPECT_EQ(storage.Entries.size(), 1u) << length;
        ExpectServed(storage, 0, true);
    }
    ExpectRepairable("cache_bad_key_length", 2, {0});
}

TEST_F(DamagedCacheTest, BadOffsetsAreMissingAndNeverWrittenAt)
{
    MakeCache("cache_bad_offset", 1);
    // Three more records of the good one's data file, at offsets that are unaligned, past
    // the end and negative; and one at a good record's offset with a damaged cell count.
    QByteArray data = ReadAll(DataFile("cache_bad_offset"));
    QByteArray damaged = data.mid(4, NormalRecord);
    const auto wrongCount = qToLittleEndian<std::int32_t>(144);
    // Byte 40 of a record holds the cell count. 144 is the count of a 12 x 12 grid, plausible in
    // itself but wrong for a record of this size.
    std::memcpy(damaged.data() + 40, &wrongCount, 4);
    data += damaged;
    WriteAll(DataFile("cache_bad_offset"), data);
    // Good offsets are 4 plus a multiple of 568. 6 is off that raster, 5684 is past the end, -568
    // is negative, and 572 is the damaged copy.
    const QByteArray index = IndexHeader(5) + IndexRecord("/p/0.jpg_64", 4) + IndexRecord("/p/1.jpg_64", 6) +
                             IndexRecord("/p/2.jpg_64", 4 + 10 * NormalRecord) +
                             IndexRecord("/p/3.jpg_64", -568) + IndexRecord("/p/4.jpg_64", 4 + NormalRecord);
    WriteAll(IndexFile("cache_bad_offset"), index);
    {
        TStorage storage("cache_bad_offset");
        // The keys are known although four of the records cannot be used.
        EXPECT_EQ(storage.Entries.size(), 5u);
        ExpectServed(storage, 0, true);
        for (int i = 1; i <= 4; ++i)
            ExpectServed(storage, i, false);
        auto reader = Image("/p/4.jpg", 1);
        EXPECT_FALSE(storage.LoadSignature(*reader, NormalThumb, ivNormal));
    }
    ExpectRepairable("cache_bad_offset", 1, {0});
    // Entry 1 went to a new record at the end; the bytes at its bad offset are untouched.
    EXPECT_EQ(ReadAll(DataFile("cache_bad_offset")).mid(4, NormalRecord), data.mid(4, NormalRecord));
    // Entry 4 has a valid place, so it is repaired where it is: the file holds record 0, entry 4
    // at 572 and entry 1 at 1140, three records in all.
    ExpectRepairable("cache_bad_offset", 4, {0, 1});
    EXPECT_EQ(ReadAll(DataFile("cache_bad_offset")).size(), 4 + 3 * NormalRecord);
}

TEST_F(DamagedCacheTest, TwoKeysNamingOneRecordAreBothMissing)
{
    MakeCache("cache_shared_offset", 1);
    // Nothing tells which key the record belongs to, and a rewrite in place for one would change
    // the other, so neither is served.
    WriteAll(IndexFile("cache_shared_offset"),
             IndexHeader(2) + IndexRecord("/p/0.jpg_64", 4) + IndexRecord("/p/1.jpg_64", 4));
    {
        TStorage storage("cache_shared_offset");
        ExpectServed(storage, 0, false);
        ExpectServed(storage, 1, false);
    }
    ExpectRepairable("cache_shared_offset", 1, {});
    // Entry 1 must survive the repair of entry 0, which shows that the two no longer share a
    // record.
    ExpectRepairable("cache_shared_offset", 0, {1});
}

TEST_F(DamagedCacheTest, ForeignVersionsContributeNothing)
{
    MakeCache("cache_version", 2);
    QByteArray index = ReadAll(IndexFile("cache_version"));
    // The low byte of the little-endian version, so the index now claims version 5.
    index[0] = 5;
    WriteAll(IndexFile("cache_version"), index);
    {
        TStorage storage("cache_version");
        EXPECT_TRUE(storage.Entries.empty());
    }
    MakeCache("cache_data_version", 2);
    QByteArray data = ReadAll(DataFile("cache_data_version"));
    data[0] = 3;
    WriteAll(DataFile("cache_data_version"), data);
    {
        TStorage storage("cache_data_version");
        // The index is intact, so both keys are read, but no record of the data file is used.
        EXPECT_EQ(storage.Entries.size(), 2u);
        ExpectServed(storage, 0, false);
    }
    ExpectRepairable("cache_data_version", 0, {});
}

TEST_F(DamagedCacheTest, DuplicateKeyFindsTheRecordReadLast)
{
    MakeCache("cache_duplicate", 2);
    // The first record holds image 0 and the second image 1. Size 1001 and width 641 come back, so
    // the later offset has replaced the earlier one.
    WriteAll(IndexFile("cache_duplicate"),
             IndexHeader(2) + IndexRecord("/p/1.jpg_64", 4) + IndexRecord("/p/1.jpg_64", 4 + NormalRecord));
    TStorage storage("cache_duplicate");
    EXPECT_EQ(storage.Entries.size(), 1u);
    ExpectServed(storage, 1, true);
}

} // namespace
