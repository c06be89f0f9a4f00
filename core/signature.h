// Visual signature of one image variant: 4 x 4-pixel block sums of its thumbnail, compared
// by Pearson correlation.
#pragma once

#include <cstdint>
#include <vector>

class QImage;
class QIODevice;

// A signature is written by the one job that computes it (or the cache load that fills
// it) and afterwards only read, from any number of threads; it has no lock of its own.
class TSignature
{
public:
    // Grid from the current precision level of the global settings (64 pixels when no
    // settings object exists yet).
    TSignature();
    // Grid for a thumbnail side of thumbSize pixels (48, 64, 96 or 128).
    explicit TSignature(std::int32_t thumbSize);

    // bitmap: QImage::Format_RGB888, 4 x GridSize pixels square. False (and the signature
    // unchanged) for any other size or format.
    bool Compute(const QImage& bitmap);

    // Correlation with other, -1 to 1; 1.0 when both sums of squares are equal, 0.0 when
    // either signature is uniform. Signatures of different Count never match (0.0).
    float Similarity(const TSignature& other) const;

    // Stream form, little-endian: int32 Count, Count uint16 cells, float32 Sum, double
    // SumSq. Both do nothing and return false when stream is null.
    bool SaveToStream(QIODevice* stream) const;
    // False when the stream ends early (the signature may then be partly filled) or when
    // the stored count differs from Count (nothing beyond the count is read then).
    bool LoadFromStream(QIODevice* stream);
    // Bytes of the stream form: 16 + 2 x Count.
    std::int32_t StreamSize() const { return 16 + 2 * Count; }

    std::int32_t GridSize = 0;
    std::int32_t Count = 0;
    std::vector<std::uint16_t> Cells;
    float Sum = 0.0f;
    double SumSq = 0.0;
    double Correction = 0.0;
};

// The fields a correlation reads, wherever they are kept (a TSignature, or a contiguous
// copy the comparing phase walks in order).
struct TSignatureCells
{
    const std::uint16_t* Cells = nullptr;
    std::int32_t Count = 0;
    float Sum = 0.0f;
    double SumSq = 0.0;
    double Correction = 0.0;
};

// TSignature::Similarity on the fields alone: the same arithmetic, so the same result.
float CellSimilarity(const TSignatureCells& a, const TSignatureCells& b);
// Its two steps, for a caller that checks a threshold between them: the numerator from the
// cross sum (Count equal and not 0), then the correlation.
double CellCovariance(const TSignatureCells& a, const TSignatureCells& b, double crossSum);
float CellCorrelation(const TSignatureCells& a, const TSignatureCells& b, double covariance);

// The sum over all cells of a.cell x b.cell, as a double. Every routine gives the same
// result for every input (each partial sum is an integer below 2^53); the fastest one
// the processor has is chosen at start-up.
using TCrossSumRoutine = double (*)(const std::uint16_t* a, const std::uint16_t* b, std::int32_t count);

struct TCrossSumRoutineInfo
{
    const char* Name;
    TCrossSumRoutine Routine;
    bool Available; // the processor can run it
};

// Every routine, so tests and benchmarks can run each one through the same table.
const std::vector<TCrossSumRoutineInfo>& CrossSumRoutines();
// The routine Similarity uses.
TCrossSumRoutine ChosenCrossSumRoutine();
