// Content hashes of file chunks: MurmurHash3 x86_32 and chained CRC-32C (Castagnoli).
#include "core/contenthash.h"

#include "core/cpufeatures.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
#endif

namespace {
// The Castagnoli polynomial in bit-reversed form, to suit registers that shift right, lowest bit
// first.
constexpr std::uint32_t Crc32cPolynomial = 0x82F63B78u;

// tables[0][n] is the register after byte n, and tables[k][n] the register after n followed by k
// zero bytes. That lets eight bytes be looked up independently and combined with XOR. Table k is
// derived from table k - 1, so they are filled in ascending order.
constexpr TCrc32cTables BuildCrcTables()
{
    TCrc32cTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? (c >> 1) ^ Crc32cPolynomial : c >> 1;
        tables[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t t = tables[k - 1][n];
            tables[k][n] = (t >> 8) ^ tables[0][t & 0xFFu];
        }
    return tables;
}

// memcpy permits any alignment, and the swap on big-endian machines keeps the hashes the same on
// every platform.
inline std::uint32_t LoadLe32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    return v;
}

// r must be 1 to 31; 0 would shift by 32, which is undefined.
inline std::uint32_t Rotl32(std::uint32_t x, int r)
{
    return (x << r) | (x >> (32 - r));
}

// Every step is reversible, so two different values of h never end up equal here.
inline std::uint32_t Fmix32(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline bool IsAligned8(const std::uint8_t* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 7u) == 0;
}

inline std::uint32_t CrcByte(std::uint32_t c, std::uint8_t b)
{
    return (c >> 8) ^ CRC32CTables[0][(c ^ b) & 0xFFu];
}

#if defined(__x86_64__) || defined(__i386__)
// The attribute enables the instructions for this function alone, so it may run only on a CPU that
// has SSE4.2. Inverting on entry and exit makes calls chain: passing the result for one chunk as
// previous for the next gives the CRC of both joined.
__attribute__((target("sse4.2"))) std::uint32_t Crc32cInstruction(std::uint32_t previous, const void* data,
                                                                  std::size_t length)
{
    std::uint32_t c = ~previous;
    if (data == nullptr || length == 0)
        return ~c;
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0 && !IsAligned8(p)) {
        c = _mm_crc32_u8(c, *p++);
        --length;
    }
#if defined(__x86_64__)
    std::uint64_t c64 = c;
    for (; length >= 8; length -= 8, p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        c64 = _mm_crc32_u64(c64, v);
    }
    // Nothing is lost: the 64-bit instruction leaves the upper half zero.
    c = static_cast<std::uint32_t>(c64);
#else
    for (; length >= 8; length -= 8, p += 8) {
        std::uint32_t v0;
        std::uint32_t v1;
        std::memcpy(&v0, p, sizeof v0);
        std::memcpy(&v1, p + 4, sizeof v1);
        c = _mm_crc32_u32(_mm_crc32_u32(c, v0), v1);
    }
#endif
    // At most 7 bytes remain, taken as 4, 2 and 1.
    if (length >= 4) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        c = _mm_crc32_u32(c, v);
        p += 4;
        length -= 4;
    }
    if (length >= 2) {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        c = _mm_crc32_u16(c, v);
        p += 2;
        length -= 2;
    }
    if (length >= 1)
        c = _mm_crc32_u8(c, *p);
    return ~c;
}
#endif

TCrc32cRoutine ChooseCrc32c()
{
#if defined(__x86_64__) || defined(__i386__)
    if (CpuHasSse42())
        return &CRC32CHardware;
#endif
    return &CRC32CSoftware;
}

} // namespace

// Built by the compiler, so the tables are in place before any code (static initialisers
// of other units included) can hash.
constexpr TCrc32cTables CRC32CTables = BuildCrcTables();

// Constant-initialised to the table form, which gives the same results, so a static
// initialiser of another unit that hashes before the choice below has run is still right.
TCrc32cRoutine CRC32C = &CRC32CSoftware;

namespace {
// Exists for its side effect: initialising it stores the chosen routine in CRC32C.
const bool Crc32cChosen = (CRC32C = ChooseCrc32c(), true);
} // namespace

// Seven bytes make one block and a three-byte tail. With length 0 data is never read and the
// result is Fmix32(seed).
std::uint32_t MurmurHash3_x86_32(const void* data, std::uint32_t length, std::uint32_t seed)
{
    constexpr std::uint32_t c1 = 0xCC9E2D51u;
    constexpr std::uint32_t c2 = 0x1B873593u;
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::uint32_t blocks = length / 4;
    std::uint32_t h = seed;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        std::uint32_t k = LoadLe32(p + 4 * i);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    const std::uint8_t* tail = p + 4 * blocks;
    std::uint32_t k = 0;
    switch (length & 3u) {
    case 3:
        k ^= std::uint32_t{tail[2]} << 16;
        [[fallthrough]];
    case 2:
        k ^= std::uint32_t{tail[1]} << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }
    // Zero tail bytes leave h unchanged, so only the length separates inputs that differ in their
    // number.
    h ^= length;
    return Fmix32(h);
}

std::uint32_t CRC32CSoftware(std::uint32_t previous, const void* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return previous;
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~previous;
    // Aligning uses up to 7 bytes, so with more than 8 it cannot run past the end. Exactly 8 bytes
    // go through the byte loop.
    if (length > 8) {
        while (!IsAligned8(p)) {
            c = CrcByte(c, *p++);
            --length;
        }
        const auto& t = CRC32CTables;
        for (; length >= 8; length -= 8, p += 8) {
            // The register is folded into the first four bytes. The first byte has seven more
            // behind it and so uses t[7]; the last uses t[0].
            const std::uint32_t x = c ^ LoadLe32(p);
            const std::uint32_t y = LoadLe32(p + 4);
            c = t[7][x & 0xFFu] ^ t[6][(x >> 8) & 0xFFu] ^ t[5][(x >> 16) & 0xFFu] ^ t[4][x >> 24] ^
                t[3][y & 0xFFu] ^ t[2][(y >> 8) & 0xFFu] ^ t[1][(y >> 16) & 0xFFu] ^ t[0][y >> 24];
        }
    }
    for (; length > 0; --length)
        c = CrcByte(c, *p++);
    return ~c;
}

// Does not check the CPU on x86; calling through CRC32C does that choice beforehand.
std::uint32_t CRC32CHardware(std::uint32_t previous, const void* data, std::size_t length)
{
#if defined(__x86_64__) || defined(__i386__)
    return Crc32cInstruction(previous, data, length);
#else
    return CRC32CSoftware(previous, data, length);
#endif
}
