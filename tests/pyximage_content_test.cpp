// Exact-content comparison: chunk layout, early exit, unreadable files, each chunk read once.
#include "core/bytearraypool.h"
#include "core/contenthash.h"
#include "core/pyximage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

constexpr std::int32_t MiB = 1048576;

class PyxImageContentTest : public ::testing::Test
{
protected:
    QByteArray RandomBytes(qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(m_random());
        return bytes;
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString fileName = m_dir.filePath(name);
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return fileName;
    }
    std::unique_ptr<TPyxImage> Record(const QString& fileName, std::int64_t size = 0)
    {
        return std::make_unique<TPyxImage>(fileName, size, 0);
    }

    QTemporaryDir m_dir;
    std::mt19937 m_random{11};
    // One buffer: a call that forgot to give it back would fail every later call.
    TByteArrayPool m_pool{0, MiB};
};

struct TSizeCase
{
    const char* Name;
    qint64 Size;
    std::size_t Chunks;
};

// Chunk 0 is 32 KiB, every later one 1 MiB; the edges of both.
const TSizeCase SizeCases[] = {
    {"one byte", 1, 1},
    {"just under the first chunk", 32767, 1},
    {"exactly the first chunk", 32768, 1},
    {"one byte into the second chunk", 32769, 2},
    {"forty thousand bytes", 40000, 2},
    {"exactly two chunks", 32768 + MiB, 2},
    {"one byte into the third chunk", 32768 + MiB + 1, 3},
};

TEST_F(PyxImageContentTest, EqualFilesAreIdenticalAfterHashingEveryChunk)
{
    for (const TSizeCase& c : SizeCases) {
        const QByteArray bytes = RandomBytes(c.Size);
        auto a = Record(Write("a", bytes));
        auto b = Record(Write("b", bytes));
        ASSERT_EQ(a->FileSize, c.Size) << c.Name;
        EXPECT_TRUE(a->SameContent(*b, m_pool)) << c.Name;
        EXPECT_EQ(a->MurmurHashes.size(), c.Chunks) << c.Name;
        EXPECT_EQ(a->CrcHashes.size(), c.Chunks) << c.Name;
        EXPECT_EQ(b->MurmurHashes.size(), c.Chunks) << c.Name;
    }
}

TEST_F(PyxImageContentTest, LastByteDifferenceIsFoundInTheLastChunk)
{
    for (const TSizeCase& c : SizeCases) {
        QByteArray bytes = RandomBytes(c.Size);
        auto a = Record(Write("a", bytes));
        bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x01);
        auto b = Record(Write("b", bytes));
        EXPECT_FALSE(a->SameContent(*b, m_pool)) << c.Name;
        EXPECT_EQ(a->MurmurHashes.size(), c.Chunks) << c.Name;
    }
}

TEST_F(PyxImageContentTest, EarlyDifferenceStopsAfterTheFirstChunk)
{
    QByteArray bytes = RandomBytes(32768 + MiB + 100);
    auto a = Record(Write("a", bytes));
    bytes[32767] = static_cast<char>(bytes[32767] ^ 0x80);
    auto b = Record(Write("b", bytes));
    EXPECT_FALSE(a->SameContent(*b, m_pool));
    EXPECT_EQ(a->MurmurHashes.size(), 1u);
    EXPECT_EQ(b->MurmurHashes.size(), 1u);
}

TEST_F(PyxImageContentTest, ChunkHashesAreSeededAndTheCrcIsChained)
{
    const QByteArray bytes = RandomBytes(40000);
    auto a = Record(Write("a", bytes));
    ASSERT_TRUE(a->EnsureChunkHash(m_pool, 1));
    ASSERT_EQ(a->MurmurHashes.size(), 2u);
    const char* p = bytes.constData();
    EXPECT_EQ(a->MurmurHashes[0], MurmurHash3_x86_32(p, 32768, 0x8000));
    EXPECT_EQ(a->MurmurHashes[1], MurmurHash3_x86_32(p + 32768, 7232, 0x8000));
    EXPECT_EQ(a->CrcHashes[0], CRC32C(0x8000, p, 32768));
    // The second chunk's CRC covers the file from its first byte.
    EXPECT_EQ(a->CrcHashes[1], CRC32C(0x8000, p, 40000));
}

TEST_F(PyxImageContentTest, EnsureChunkHashBounds)
{
    auto a = Record(Write("a", RandomBytes(40000)));
    EXPECT_FALSE(a->EnsureChunkHash(m_pool, 2));
    EXPECT_FALSE(a->EnsureChunkHash(m_pool, -1));
    EXPECT_TRUE(a->MurmurHashes.empty());
    EXPECT_TRUE(a->EnsureChunkHash(m_pool, 0));
    EXPECT_EQ(a->MurmurHashes.size(), 1u);
    // A chunk already hashed is not read again: the file may be gone.
    ASSERT_TRUE(QFile::remove(a->FullName()));
    EXPECT_TRUE(a->EnsureChunkHash(m_pool, 0));
    EXPECT_FALSE(a->EnsureChunkHash(m_pool, 1));
    // The buffer went back to the pool on the failing path too.
    EXPECT_NE(m_pool.Acquire(), nullptr);
}

TEST_F(PyxImageContentTest, EmptyFilesAreIdenticalWithoutBeingOpened)
{
    auto a = Record(m_dir.filePath("missing-a"));
    auto b = Record(m_dir.filePath("missing-b"));
    ASSERT_EQ(a->FileSize, 0);
    EXPECT_TRUE(a->SameContent(*b, m_pool));
    EXPECT_TRUE(a->EnsureChunkHash(m_pool, 0));
}

TEST_F(PyxImageContentTest, DifferentSizesAreNeverIdentical)
{
    const QByteArray bytes = RandomBytes(1000);
    auto a = Record(Write("a", bytes));
    auto b = Record(Write("b", bytes + "x"));
    EXPECT_FALSE(a->SameContent(*b, m_pool));
    EXPECT_TRUE(a->MurmurHashes.empty());
}

// A missing file or a folder cannot be read; such a record is identical to nothing, not even
// to itself or to a file with the content it once had.
TEST_F(PyxImageContentTest, UnreadableFileIsNeverIdentical)
{
    const QByteArray bytes = RandomBytes(5000);
    auto copy = Record(Write("copy", bytes));
    auto missing = Record(m_dir.filePath("gone"), 5000);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    auto folder = Record(m_dir.filePath("folder"), 5000);
    for (TPyxImage* unreadable : {missing.get(), folder.get()}) {
        EXPECT_FALSE(unreadable->SameContent(*copy, m_pool));
        EXPECT_FALSE(copy->SameContent(*unreadable, m_pool));
        EXPECT_FALSE(unreadable->SameContent(*unreadable, m_pool));
        EXPECT_FALSE(unreadable->EnsureChunkHash(m_pool, 0));
    }
    EXPECT_NE(m_pool.Acquire(), nullptr);
}

// A file that has shrunk since it was listed yields no bytes for its last chunk.
TEST_F(PyxImageContentTest, FileShorterThanItsRecordedSizeIsNotIdentical)
{
    const QByteArray bytes = RandomBytes(32768);
    auto a = Record(Write("a", bytes), 40000);
    auto b = Record(Write("b", bytes), 40000);
    EXPECT_FALSE(a->SameContent(*b, m_pool));
}

// The chunk hashes stay with the record: after the first comparison, the file itself is no
// longer needed to compare it with the next two.
TEST_F(PyxImageContentTest, OneRecordAgainstThreeOthersReadsEachChunkOnce)
{
    const QByteArray bytes = RandomBytes(40000);
    auto a = Record(Write("a", bytes));
    auto b = Record(Write("b", bytes));
    auto c = Record(Write("c", bytes));
    auto d = Record(Write("d", bytes));
    EXPECT_TRUE(a->SameContent(*b, m_pool));
    ASSERT_TRUE(QFile::remove(a->FullName()));
    EXPECT_TRUE(a->SameContent(*c, m_pool));
    EXPECT_TRUE(a->SameContent(*d, m_pool));
    EXPECT_EQ(a->MurmurHashes.size(), 2u);
}

TEST_F(PyxImageContentTest, BufferSmallerThanAChunkIsRefused)
{
    TByteArrayPool small(0, 4096);
    auto a = Record(Write("a", RandomBytes(100)));
    EXPECT_FALSE(a->EnsureChunkHash(small, 0));
    EXPECT_NE(small.Acquire(), nullptr);
}

} // namespace
