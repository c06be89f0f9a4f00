// The comparing job: one image against the rest of a list, by visual signature.
#pragma once

#include "core/pyxfinder.h"
#include "core/types.h"

#include <array>
#include <cstdint>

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

// One row of the comparing phase, run once by a pool worker. It reads the images and the
// settings only; every change to groups goes through Finder->AddMatch under the group lock.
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

    // Does nothing once AbortScan is set; a row that has started is finished.
    void Execute();
};
