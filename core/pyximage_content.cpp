// Exact-content comparison of two image files through lazily computed chunk hashes.
#include "core/bytearraypool.h"
#include "core/contenthash.h"
#include "core/pyximage.h"

#include <QFile>

namespace {

// The first chunk is small so that most equal-size files that differ are told apart after
// reading 32 KiB of each; later chunks are large to keep reads of big identical files few.
constexpr std::int64_t FirstChunkSize = 32768;
constexpr std::int64_t ChunkSize = 1048576;
constexpr std::uint32_t MurmurSeed = 0x8000;
constexpr std::uint32_t CrcSeed = 0x8000;

std::int64_t ChunkStart(std::int32_t k)
{
    return k == 0 ? 0 : FirstChunkSize + std::int64_t{k - 1} * ChunkSize;
}

std::int64_t ChunkLength(std::int32_t k, std::int64_t fileSize)
{
    const std::int64_t full = k == 0 ? FirstChunkSize : ChunkSize;
    const std::int64_t rest = fileSize - ChunkStart(k);
    return rest < full ? rest : full;
}

// Reads up to length bytes at the file's position; -1 on a read error.
std::int64_t ReadFully(QFile& file, std::uint8_t* buffer, std::int64_t length)
{
    std::int64_t done = 0;
    while (done < length) {
        const qint64 n = file.read(reinterpret_cast<char*>(buffer) + done, length - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

bool TPyxImage::EnsureChunkHash(TByteArrayPool& pool, std::int32_t k)
{
    if (FileSize <= 0)
        return true;
    if (k < 0 || ChunkStart(k) >= FileSize)
        return false;
    if (static_cast<std::size_t>(k) < MurmurHashes.size())
        return true;

    QFile file(FullName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::uint8_t* buffer = pool.Acquire();
    // A buffer smaller than a chunk cannot hold it; hashing part of a chunk would not be exact.
    if (buffer == nullptr || pool.BufferSize() < ChunkSize) {
        pool.Release(buffer);
        return false;
    }
    bool ok = true;
    for (auto j = static_cast<std::int32_t>(MurmurHashes.size()); j <= k; ++j) {
        const std::int64_t length = ChunkLength(j, FileSize);
        if (!file.seek(ChunkStart(j))) {
            ok = false;
            break;
        }
        const std::int64_t n = ReadFully(file, buffer, length);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        const std::uint32_t previous = j == 0 ? CrcSeed : CrcHashes.back();
        MurmurHashes.push_back(MurmurHash3_x86_32(buffer, static_cast<std::uint32_t>(n), MurmurSeed));
        CrcHashes.push_back(CRC32C(previous, buffer, static_cast<std::size_t>(n)));
        // A file that yields less than its recorded size has nothing more to hash.
        if (n != length)
            break;
    }
    pool.Release(buffer);
    return ok;
}

bool TPyxImage::SameContent(TPyxImage& other, TByteArrayPool& pool)
{
    if (FileSize != other.FileSize)
        return false;
    if (FileSize <= 0)
        return true;
    for (std::int32_t k = 0;; ++k) {
        if (ChunkStart(k) >= FileSize)
            return true;
        if (!EnsureChunkHash(pool, k) || !other.EnsureChunkHash(pool, k))
            return false;
        const auto index = static_cast<std::size_t>(k);
        // Fewer hashes than chunks: the file ended early, so it cannot be shown equal.
        if (MurmurHashes.size() <= index || other.MurmurHashes.size() <= index)
            return false;
        if (MurmurHashes[index] != other.MurmurHashes[index] || CrcHashes[index] != other.CrcHashes[index])
            return false;
    }
}
