// Visual signature of one image variant.
#include "core/signature.h"

#include <QIODevice>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define NIMBREL_X86 1
#endif

#include "core/cpufeatures.h"
#include "core/settings.h"

namespace {

// Reduces a square RGB thumbnail to a grid of block sums and compares two grids by Pearson
// correlation. Compute also stores the totals that depend on one signature alone, so a comparison
// only has to add the cross sum of the two cell arrays. That sum comes from a table of
// interchangeable routines, of which the first one the processor can run is picked once and kept.
// SaveToStream leaves out Correction, and LoadFromStream derives it again. A signature has to be
// filled by Compute or LoadFromStream before its similarity means anything.
constexpr std::int32_t DefaultThumbSize = 64;

std::int32_t CurrentThumbSize()
{
    return Settings != nullptr ? Settings->GetThumbSize() : DefaultThumbSize;
}

double CrossSumPortable(const std::uint16_t* a, const std::uint16_t* b, std::int32_t count)
{
    // The unsigned casts keep the product out of signed int, which two large 16-bit values could
    // overflow. With 1024 cells of at most 12240 the total stays near 1.5 x 10^11, far below 2^53,
    // so the double is exact.
    double sum = 0.0;
    for (std::int32_t i = 0; i < count; ++i)
        sum += static_cast<double>(static_cast<std::uint32_t>(a[i]) * static_cast<std::uint32_t>(b[i]));
    return sum;
}

#ifdef NIMBREL_X86
// Eight cells per step: pmaddwd forms the 16 x 16-bit products and adds them pairwise
// into 32-bit lanes. Cells are at most 12240, so they are valid signed 16-bit values, and
// eight products (at most 8 x 12240^2) stay below 2^31. The lanes are widened into 64-bit
// integer sums, which are exact and convert to the same double the portable sum gives
// because every partial sum is an integer below 2^53. A count that is not a multiple of
// 8 (only a damaged signature could have one) finishes in the portable loop.
__attribute__((target("sse3"))) double CrossSumSse3(const std::uint16_t* a, const std::uint16_t* b,
                                                    std::int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_setzero_si128();
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i products = _mm_madd_epi16(va, vb);
        // Interleaving with zero widens the 32-bit lanes to 64 bits. This is right only because
        // the products are never negative; a negative lane would need its sign extended.
        acc = _mm_add_epi64(acc, _mm_unpacklo_epi32(products, zero));
        acc = _mm_add_epi64(acc, _mm_unpackhi_epi32(products, zero));
    }
    std::int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
    double sum = static_cast<double>(lanes[0] + lanes[1]);
    for (; i < count; ++i)
        sum += static_cast<double>(static_cast<std::uint32_t>(a[i]) * static_cast<std::uint32_t>(b[i]));
    return sum;
}

// The same with sixteen cells per step (vpmaddwd on 256 bits), four 64-bit lane sums.
__attribute__((target("avx2"))) double CrossSumAvx2(const std::uint16_t* a, const std::uint16_t* b,
                                                    std::int32_t count)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc = _mm256_setzero_si256();
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // Unaligned loads, because the cell arrays come with no promise of 32-byte alignment.
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i products = _mm256_madd_epi16(va, vb);
        // The 256-bit unpack works within each 128-bit half, so the lanes end up out of order.
        // That does not matter, as all four are added at the end.
        acc = _mm256_add_epi64(acc, _mm256_unpacklo_epi32(products, zero));
        acc = _mm256_add_epi64(acc, _mm256_unpackhi_epi32(products, zero));
    }
    std::int64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
    double sum = static_cast<double>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    for (; i < count; ++i)
        sum += static_cast<double>(static_cast<std::uint32_t>(a[i]) * static_cast<std::uint32_t>(b[i]));
    return sum;
}
#endif

std::vector<TCrossSumRoutineInfo> MakeCrossSumRoutines()
{
    // The order is the preference: ChooseCrossSumRoutine takes the first available entry, so a
    // faster routine has to stand before a slower one. The portable entry is always available and
    // therefore comes last.
    std::vector<TCrossSumRoutineInfo> routines;
#ifdef NIMBREL_X86
    routines.push_back({"avx2", &CrossSumAvx2, CpuHasAvx2()});
    routines.push_back({"sse3", &CrossSumSse3, CpuHasSse3()});
#endif
    routines.push_back({"portable", &CrossSumPortable, true});
    return routines;
}

TCrossSumRoutine ChooseCrossSumRoutine()
{
    for (const TCrossSumRoutineInfo& info : CrossSumRoutines())
        if (info.Available)
            return info.Routine;
    return &CrossSumPortable;
}

} // namespace

const std::vector<TCrossSumRoutineInfo>& CrossSumRoutines()
{
    // Built on the first call. C++ makes the initialisation of a local static thread-safe, so
    // comparing threads may arrive here together.
    static const std::vector<TCrossSumRoutineInfo> routines = MakeCrossSumRoutines();
    return routines;
}

TCrossSumRoutine ChosenCrossSumRoutine()
{
    static const TCrossSumRoutine routine = ChooseCrossSumRoutine();
    return routine;
}

// The grid is fixed at construction; a later change of the precision level does not resize an
// existing signature.
TSignature::TSignature() : TSignature(CurrentThumbSize()) {}

TSignature::TSignature(std::int32_t thumbSize)
    : GridSize(thumbSize / 4), Count(GridSize * GridSize), Cells(static_cast<std::size_t>(Count))
{}

bool TSignature::Compute(const QImage& bitmap)
{
    // Checked before anything is written, so a refused bitmap leaves the old values whole.
    const std::int32_t side = 4 * GridSize;
    if (bitmap.format() != QImage::Format_RGB888 || bitmap.width() != side || bitmap.height() != side)
        return false;
    std::uint16_t* cells = Cells.data();
    for (std::int32_t r = 0; r < GridSize; ++r) {
        std::uint16_t* rowCells = cells + r * GridSize;
        // Each row is fetched by its own call, because QImage may pad its scan lines.
        const uchar* lines[4] = {bitmap.constScanLine(4 * r), bitmap.constScanLine(4 * r + 1),
                                 bitmap.constScanLine(4 * r + 2), bitmap.constScanLine(4 * r + 3)};
        for (std::int32_t c = 0; c < GridSize; ++c) {
            // Adds 4 rows of 12 bytes, which is 48 values of at most 255, so a cell reaches at
            // most 12240 and fits 16 bits.
            std::uint16_t cell = 0;
            for (const uchar* line : lines) {
                // Four pixels of three bytes make 12 bytes per block: column 2 starts at byte 24,
                // the ninth pixel.
                const uchar* p = line + 12 * c;
                for (int k = 0; k < 12; ++k)
                    cell = static_cast<std::uint16_t>(cell + p[k]);
            }
            rowCells[c] = cell;
        }
    }
    // A float is still exact here: 1024 cells of 12240 add up to 12533760, below 2^24.
    float sum = 0.0f;
    double sumSq = 0.0;
    for (std::int32_t i = 0; i < Count; ++i) {
        const std::uint32_t cell = cells[i];
        sum += static_cast<float>(cell);
        sumSq += static_cast<double>(cell * cell);
    }
    Sum = sum;
    SumSq = sumSq;
    // SumSq minus this is the spread of the cells around their mean, and 0 for a uniform grid. The
    // factors are widened first, since the square needs more digits than a float has.
    Correction = static_cast<double>(Sum) * static_cast<double>(Sum) / Count;
    return true;
}

float CellSimilarity(const TSignatureCells& a, const TSignatureCells& b)
{
    if (b.Count != a.Count || a.Count == 0)
        return 0.0f;
    // Decided before the zero-denominator test, so two identical uniform signatures give 1 and not
    // 0.
    if (a.SumSq == b.SumSq)
        return 1.0f;
    const double numerator = CellCovariance(a, b, ChosenCrossSumRoutine()(a.Cells, b.Cells, a.Count));
    return CellCorrelation(a, b, numerator);
}

double CellCovariance(const TSignatureCells& a, const TSignatureCells& b, double crossSum)
{
    // For cells {1, 3} and {2, 6} the cross sum is 20 and the sums are 4 and 8, so the result is
    // 20 - 32 / 2 = 4. CellCorrelation then divides by sqrt(2 x 8) = 4 and gives 1.
    return crossSum - static_cast<double>(a.Sum) * static_cast<double>(b.Sum) / a.Count;
}

float CellCorrelation(const TSignatureCells& a, const TSignatureCells& b, double covariance)
{
    const double denominator = std::sqrt((a.SumSq - a.Correction) * (b.SumSq - b.Correction));
    // A uniform signature has no spread, so the division would have no meaning.
    if (denominator == 0.0)
        return 0.0f;
    return static_cast<float>(covariance / denominator);
}

float TSignature::Similarity(const TSignature& other) const
{
    return CellSimilarity({Cells.data(), Count, Sum, SumSq, Correction},
                          {other.Cells.data(), other.Count, other.Sum, other.SumSq, other.Correction});
}

bool TSignature::SaveToStream(QIODevice* stream) const
{
    if (stream == nullptr)
        return false;
    // One write of the whole form, so a cache record is never left half written.
    QByteArray bytes(StreamSize(), Qt::Uninitialized);
    char* p = bytes.data();
    // The order and widths here must match LoadFromStream and StreamSize: 4 + 2 x Count + 4 + 8
    // bytes, or 528 for 256 cells.
    qToLittleEndian<qint32>(Count, p);
    p += 4;
    for (std::int32_t i = 0; i < Count; ++i, p += 2)
        qToLittleEndian<quint16>(Cells[static_cast<std::size_t>(i)], p);
    qToLittleEndian<float>(Sum, p);
    qToLittleEndian<double>(SumSq, p + 4);
    return stream->write(bytes) == bytes.size();
}

bool TSignature::LoadFromStream(QIODevice* stream)
{
    if (stream == nullptr)
        return false;
    char head[4];
    if (stream->read(head, 4) != 4)
        return false;
    // A record of another precision level or a damaged file: never read more cells than
    // this signature holds.
    if (qFromLittleEndian<qint32>(head) != Count)
        return false;
    const qint64 cellBytes = 2 * static_cast<qint64>(Count);
    // Reads straight over the present cells, so after a failure from here on the signature mixes
    // old and new values and should be dropped.
    if (stream->read(reinterpret_cast<char*>(Cells.data()), cellBytes) != cellBytes)
        return false;
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        for (std::uint16_t& cell : Cells)
            cell = qFromLittleEndian(cell);
    }
    char tail[12];
    if (stream->read(tail, 12) != 12)
        return false;
    Sum = qFromLittleEndian<float>(tail);
    SumSq = qFromLittleEndian<double>(tail + 4);
    // The same formula as in Compute, so a loaded signature compares exactly like the one that was
    // saved.
    Correction = static_cast<double>(Sum) * static_cast<double>(Sum) / Count;
    return true;
}
