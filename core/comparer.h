// The comparing job: one image against the rest of a list, by visual signature.
#pragma once

#include "core/gradienthash.h"
#include "core/orderedmatches.h"
#include "core/pyxfinder.h"
#include "core/signature.h"
#include "core/types.h"

#include <array>
#include <cstdint>
#include <vector>

class TPyxImage;

// Threshold of a similarity setting in percent: divided by 100 in double, then rounded to
// single precision, as every comparison reads it. A setting of 90 gives 0.89999998.
float SimilarityThreshold(double similarityPercent);

// Whether the gradient-hash pre-filter runs before a correlation at this threshold.
bool UsesHashPreFilter(float threshold);

// A variant of the first image against a variant of the second.
struct TVariantPair
{
    TImageVariant A = ivNormal;
    TImageVariant B = ivNormal;
};

// The variant pairs to try, in the order they are tried; the normal pair always comes first.
struct TVariantPairs
{
    std::array<TVariantPair, 11> Pairs{};
    std::int32_t Count = 0;
};

TVariantPairs MakeVariantPairs(bool rotate90, bool rotate180, bool rotate270, bool flipHorizontal,
                               bool flipVertical, bool autoCrop);
// The pairs enabled by the variant settings of Settings (only the normal pair without them).
TVariantPairs VariantPairsFromSettings();

// Walks pairs in order and returns the similarity of the first pair that reaches threshold,
// or the last similarity computed (0 when none was) when no pair does. A pair counts only when
// both signatures exist; with the pre-filter on, only when the gradient hashes agree on more
// than 70% of their bits. Allocation-free; any thread.
float MatchImages(const TPyxImage& a, const TPyxImage& b, float threshold, const TVariantPairs& pairs);

// The images' gradient hashes and signature presence for the variants a set of pairs reads,
// copied into contiguous arrays once the hashes are final, so the pre-filter walks memory
// in order instead of visiting every image record. Read-only after construction; any thread.
class TCompareTable
{
public:
    // withCells also copies the normal signatures, when pairs holds the normal pair alone,
    // for thresholds that correlate every pair.
    TCompareTable(const TPyxImageList& images, const TVariantPairs& pairs, bool withCells = false);

    std::int64_t Count() const { return static_cast<std::int64_t>(m_flags.size()); }
    // Whether image i of the list has a width and a height (images without are never compared).
    bool HasSize(std::int64_t i) const { return (m_flags[static_cast<std::size_t>(i)] & SizeFlag) != 0; }
    // True when, with the pre-filter on, no pair of the set gets as far as a correlation for
    // images i and j: then MatchImages can only return 0.
    bool PreFilterRejects(std::int64_t i, std::int64_t j) const;
    // The first j from from up to end (exclusive) that has a size and that the pre-filter
    // does not reject against i; end when there is none.
    std::int64_t NextCandidate(std::int64_t i, std::int64_t from, std::int64_t end) const;
    // Whether the normal signatures were copied.
    bool HasCells() const { return !m_cellFields.empty(); }
    // MatchImages of images i and j for the normal pair alone, without the pre-filter.
    float NormalSimilarity(std::int64_t i, std::int64_t j) const;
    // The same where it reaches THRESHOLD; where it does not, any value below THRESHOLD (the
    // correlation's square root and division are left out where the covariance alone shows it).
    float NormalSimilarityFrom(std::int64_t i, std::int64_t j, float threshold) const;

private:
    static constexpr std::uint8_t SizeFlag = 0x80;
    std::int32_t m_columns = 0;
    std::int32_t m_pairCount = 0;
    std::array<std::uint8_t, 11> m_columnA{};
    std::array<std::uint8_t, 11> m_columnB{};
    // Bit c: the image has the signature of column c's variant.
    std::vector<std::uint8_t> m_flags;
    std::vector<TGradientHash> m_hashes;
    // Indexed by the number of differing bits: whether the hashes agree enough.
    std::array<bool, 129> m_agrees{};
    // Per image: the normal signature's fields (Cells pointing into m_cells), Count 0 and
    // no cells for an image without one.
    std::vector<TSignatureCells> m_cellFields;
    // Per image: Sum / Count and SumSq - Correction, for the bound checked before a correlation.
    struct TCorrelationBound
    {
        double MeanSum = 0.0;
        double Variance = 0.0;
    };
    std::vector<TCorrelationBound> m_bounds;
    std::vector<std::uint16_t> m_cells;
    TCrossSumRoutine m_crossSum = ChosenCrossSumRoutine();
};

// Pairs that make a pool job worth handing over: a hand-over wakes the dispatching thread and
// then the worker, tens of microseconds on a busy machine, while a pair takes one to three
// nanoseconds; at a few thousand, workers sat idle between jobs for a large part of the phase.
inline constexpr std::int64_t ComparingPairsPerJob = 65536;

// Rows handed to one pool job together, from firstRow on, in a list of count images: one row
// while rows are long, more as they shorten towards the end of the list, so that a job is
// worth its hand-over to a worker. At least 1; never past the last row (count - 2).
std::int32_t ComparingRowsPerJob(std::int64_t count, std::int32_t firstRow);

// One row of the comparing phase, run once by a pool worker. It reads the images and the
// settings only; every change to groups goes through Finder->AddMatch under the group lock,
// at once or, with Matches, later and in row order (TOrderedMatches).
class TComparer
{
public:
    // rowIndex -1 compares image with every entry of imageList.
    TComparer(TPyxImage* image, std::int32_t rowIndex, const TPyxImageList* imageList, bool keepBFree);

    std::int32_t RowIndex;
    const TPyxImageList* ImageList;
    TPyxImage* Image;
    TPyxImage* Other = nullptr;
    bool KeepBFree;
    // Optional contiguous copy of ImageList's hashes (same list, same order); rows with it
    // skip pairs the pre-filter rejects without touching their records.
    const TCompareTable* Table = nullptr;
    // When set, the matches are appended here, in the order of the other image's index,
    // instead of being recorded at once.
    TComparerMatches* Matches = nullptr;

    // Does nothing once AbortScan is set; a row that has started is finished.
    void Execute();

private:
    void Record(float similarity, TPyxImage* b);
};
