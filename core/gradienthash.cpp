// 128-bit gradient hash of a 9 x 9 grey thumbnail and its bit-difference similarity.
#include "core/gradienthash.h"

#include <QImage>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define NIMBREL_X86 1
#endif

#include "core/cpufeatures.h"
#include "core/pyximage.h"

namespace {

constexpr int HashSide = 9;

// Counts the set bits of one word with plain integer arithmetic, so it runs on every processor.
std::uint32_t SwarCount64(std::uint64_t x)
{
    // Each nibble n becomes n - n/2 - n/4 - n/8 in whole numbers, which is its bit count: 13
    // (1101) gives 13 - 6 - 3 - 1 = 3. The masks drop bits shifted in from the nibble above.
    std::uint64_t t = x - ((x >> 1) & 0x7777777777777777ULL) - ((x >> 2) & 0x3333333333333333ULL) -
                      ((x >> 3) & 0x1111111111111111ULL);
    t = (t + (t >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // As 256 leaves 1 when divided by 255, the remainder is the sum of the eight byte counts; it
    // is at most 64, so it never wraps.
    return static_cast<std::uint32_t>(t % 255);
}

// The order is the order of preference: ChooseHammingDistanceRoutine takes the first available
// entry, so a faster routine must stand before a slower one.
std::vector<THammingDistanceRoutineInfo> MakeHammingDistanceRoutines()
{
    std::vector<THammingDistanceRoutineInfo> routines;
#ifdef NIMBREL_X86
    // The POPCNT instruction has its own feature bit; a virtual machine may report SSE4.2
    // without it, so both are required.
    routines.push_back({"popcnt", &HammingDistancePopcnt, CpuHasSse42() && CpuHasPopcnt()});
    routines.push_back({"ssse3", &HammingDistanceSsse3, CpuHasSse3() && CpuHasSsse3()});
#endif
    routines.push_back({"swar", &HammingDistanceSwar, true});
    return routines;
}

THammingDistanceRoutine ChooseHammingDistanceRoutine()
{
    for (const THammingDistanceRoutineInfo& info : HammingDistanceRoutines())
        if (info.Available)
            return info.Routine;
    return &HammingDistanceSwar;
}

} // namespace

#ifdef NIMBREL_X86
// The target attribute allows the instruction in this function alone. Call it only where its table
// entry says Available; elsewhere the processor may fault on it.
__attribute__((target("popcnt"))) std::uint8_t HammingDistancePopcnt(const TGradientHash& a,
                                                                     const TGradientHash& b)
{
    return static_cast<std::uint8_t>(__builtin_popcountll(a.Low ^ b.Low) +
                                     __builtin_popcountll(a.High ^ b.High));
}

__attribute__((target("ssse3"))) std::uint8_t HammingDistanceSsse3(const TGradientHash& a,
                                                                   const TGradientHash& b)
{
    const __m128i table = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i va = _mm_set_epi64x(static_cast<long long>(a.High), static_cast<long long>(a.Low));
    const __m128i vb = _mm_set_epi64x(static_cast<long long>(b.High), static_cast<long long>(b.Low));
    const __m128i x = _mm_xor_si128(va, vb);
    const __m128i lo = _mm_and_si128(x, lowNibbles);
    // There is no byte-wise shift, so 16-bit lanes are shifted and the mask clears the bits that
    // cross from the neighbouring byte. It also keeps each table index within 0 to 15.
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), lowNibbles);
    const __m128i counts = _mm_add_epi8(_mm_shuffle_epi8(table, lo), _mm_shuffle_epi8(table, hi));
    // Adds up the byte counts of each 8-byte half; the two sums lie in 16-bit words 0 and 4.
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#else
// On other processors both names stay callable and give the same count through SWAR.
std::uint8_t HammingDistancePopcnt(const TGradientHash& a, const TGradientHash& b)
{
    return HammingDistanceSwar(a, b);
}
std::uint8_t HammingDistanceSsse3(const TGradientHash& a, const TGradientHash& b)
{
    return HammingDistanceSwar(a, b);
}
#endif

std::uint8_t HammingDistanceSwar(const TGradientHash& a, const TGradientHash& b)
{
    return static_cast<std::uint8_t>(SwarCount64(a.Low ^ b.Low) + SwarCount64(a.High ^ b.High));
}

const std::vector<THammingDistanceRoutineInfo>& HammingDistanceRoutines()
{
    static const std::vector<THammingDistanceRoutineInfo> routines = MakeHammingDistanceRoutines();
    return routines;
}

THammingDistanceRoutine HammingDistance128()
{
    static const THammingDistanceRoutine routine = ChooseHammingDistanceRoutine();
    return routine;
}

TGradientHash GradientHashOf(const QImage& bitmap)
{
    TGradientHash hash;
    if (bitmap.format() != QImage::Format_RGB888 || bitmap.width() != HashSide || bitmap.height() != HashSide)
        return hash;
    // First byte of each pixel; the bitmap is grey, so any channel would do.
    std::uint8_t p[HashSide][HashSide];
    for (int r = 0; r < HashSide; ++r) {
        // Rows are padded to a multiple of four bytes (27 become 28), so each row start is asked
        // for.
        const uchar* line = bitmap.constScanLine(r);
        for (int c = 0; c < HashSide; ++c)
            p[r][c] = line[3 * c];
    }
    std::uint64_t h = 0;
    // Equal neighbours give a 1, so a uniformly grey bitmap sets all 64 bits here and does not
    // look like a slot never computed.
    for (int r = 0; r < 8; ++r)
        for (int c = 1; c < HashSide; ++c)
            h = (h << 1) | (p[r][c] >= p[r][c - 1] ? 1u : 0u);
    std::uint64_t v = 0;
    for (int c = 0; c < 8; ++c)
        for (int r = 1; r < 8; ++r)
            v = (v << 1) | (p[r][c] >= p[r - 1][c] ? 1u : 0u);
    hash.Low = h;
    hash.High = v;
    return hash;
}

bool ComputeGradientHash(TPyxImage& image, std::int32_t slot, const QImage& bitmap)
{
    // Checked before the call because GradientHashOf answers a bad bitmap with a zero hash, which
    // would overwrite the slot.
    if (slot < 0 || slot >= GradientHashSlotCount || bitmap.format() != QImage::Format_RGB888 ||
        bitmap.width() != HashSide || bitmap.height() != HashSide)
        return false;
    image.GradientHashes[static_cast<std::size_t>(slot)] = GradientHashOf(bitmap);
    return true;
}

float GradientHashSimilarity(const TGradientHash& a, const TGradientHash& b)
{
    // 32 differing bits give 0.75. Hashes from GradientHashOf differ in at most 120 bits, so their
    // similarity never falls below 0.0625.
    return static_cast<float>(1.0 - HammingDistance128()(a, b) / 128.0);
}

// Both slots must lie in 0 to GradientHashSlotCount - 1; the cast turns a negative one into a huge
// index.
float GradientHashSimilarity(const TPyxImage& a, const TPyxImage& b, std::int32_t slotA, std::int32_t slotB)
{
    return GradientHashSimilarity(a.GradientHashes[static_cast<std::size_t>(slotA)],
                                  b.GradientHashes[static_cast<std::size_t>(slotB)]);
}
