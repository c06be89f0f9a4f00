// The comparing job: one image against the rest of a list, by visual signature.
#include "core/comparer.h"

#include "core/gradienthash.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"

namespace {

// More than 70% of the 128 hash bits must agree before a correlation is worth computing.
constexpr float HashAgreementNeeded = 0.7f;
constexpr double PreFilterFrom = 0.9;

} // namespace

float SimilarityThreshold(double similarityPercent)
{
    return static_cast<float>(similarityPercent / 100.0);
}

bool UsesHashPreFilter(float threshold)
{
    return static_cast<double>(threshold) >= PreFilterFrom;
}

TVariantPairs MakeVariantPairs(bool rotate90, bool rotate180, bool rotate270, bool flipHorizontal,
                               bool flipVertical, bool autoCrop)
{
    TVariantPairs result;
    auto add = [&result](TImageVariant a, TImageVariant b) { result.Pairs[result.Count++] = {a, b}; };
    add(ivNormal, ivNormal);
    if (rotate90) {
        add(ivNormal, ivRotate90);
        add(ivRotate90, ivNormal);
    }
    if (rotate180) {
        add(ivNormal, ivRotate180);
        add(ivRotate180, ivNormal);
    }
    if (rotate270) {
        add(ivNormal, ivRotate270);
        add(ivRotate270, ivNormal);
    }
    if (flipHorizontal)
        add(ivNormal, ivFlipHorizontal);
    if (flipVertical)
        add(ivNormal, ivFlipVertical);
    if (autoCrop) {
        add(ivNormal, ivAutoCrop);
        add(ivAutoCrop, ivNormal);
    }
    return result;
}

TVariantPairs VariantPairsFromSettings()
{
    if (Settings == nullptr)
        return MakeVariantPairs(false, false, false, false, false, false);
    return MakeVariantPairs(Settings->Rotate90, Settings->Rotate180, Settings->Rotate270,
                            Settings->FlipHorizontal, Settings->FlipVertical, Settings->AutoCrop);
}

float MatchImages(const TPyxImage& a, const TPyxImage& b, float threshold, const TVariantPairs& pairs)
{
    const bool preFilter = UsesHashPreFilter(threshold);
    float d = 0.0f;
    for (std::int32_t k = 0; k < pairs.Count; ++k) {
        const TVariantPair pair = pairs.Pairs[k];
        const TSignature* sa = a.Signatures[SignatureSlotOf(pair.A)].get();
        const TSignature* sb = b.Signatures[SignatureSlotOf(pair.B)].get();
        if (sa == nullptr || sb == nullptr)
            continue;
        if (!preFilter || GradientHashSimilarity(a, b, pair.A, pair.B) > HashAgreementNeeded)
            d = sa->Similarity(*sb);
        if (static_cast<double>(d) >= static_cast<double>(threshold))
            return d;
    }
    return d;
}

TComparer::TComparer(TPyxImage* image, std::int32_t rowIndex, const TPyxImageList* imageList, bool keepBFree)
    : RowIndex(rowIndex), ImageList(imageList), Image(image), KeepBFree(keepBFree)
{}

void TComparer::Execute()
{
    if (!AbortScan.load() && Image != nullptr && ImageList != nullptr) {
        const float threshold = SimilarityThreshold(Settings != nullptr ? Settings->Similarity : 95.0);
        const TVariantPairs pairs = VariantPairsFromSettings();
        TPyxImage* a = Image;
        const std::int64_t count = static_cast<std::int64_t>(ImageList->size());
        for (std::int64_t j = std::int64_t(RowIndex) + 1; j < count; ++j) {
            TPyxImage* b = (*ImageList)[static_cast<std::size_t>(j)].get();
            Other = b;
            if (b == a || b->Width == 0 || b->Height == 0)
                continue;
            if (a->Group.load(std::memory_order_relaxed) != nullptr &&
                b->Group.load(std::memory_order_relaxed) != nullptr)
                continue;
            if (a->CheckState == 1 && b->CheckState == 1 && a->FolderIndex == b->FolderIndex)
                continue;
            const float d = MatchImages(*a, *b, threshold, pairs);
            if (static_cast<double>(d) >= static_cast<double>(threshold))
                Finder->AddMatch(d, a, b, KeepBFree);
        }
    }
    if (Finder != nullptr && Finder->ImageSearchMode)
        Finder->Progress.fetch_add(1);
}
