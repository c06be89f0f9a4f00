// The comparing job: one image against the rest of a list, by visual signature.
#include "core/comparer.h"

#include "core/gradienthash.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"

#include <algorithm>
#include <cmath>

namespace {

// More than 70% of the 128 hash bits must agree before a correlation is worth computing.
constexpr float HashAgreementNeeded = 0.7f;
// Similarity threshold, as a fraction, from which the gradient hashes are asked before a signature
// is correlated.
constexpr double PreFilterFrom = 0.9;

} // namespace

// Turns the percent setting into the fraction that correlations are measured against. It is
// narrowed to float, as they are, so 95 becomes the float nearest 0.95 and a correlation rounded
// to that same float counts as a match.
float SimilarityThreshold(double similarityPercent)
{
    return static_cast<float>(similarityPercent / 100.0);
}

// The float is widened before the test, so its rounding matters: a setting of 90 gives about
// 0.89999998, which is below 0.9 and leaves the pre-filter off, while 91 turns it on.
bool UsesHashPreFilter(float threshold)
{
    return static_cast<double>(threshold) >= PreFilterFrom;
}

// In each pair, A is the variant taken from the first image and B the one taken from the second.
// The normal pair comes first and is present whatever the switches say; with every switch on there
// are 11 pairs.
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
    // One direction is enough for a flip: mirroring undoes itself, so normal against flipped finds
    // what flipped against normal would.
    if (flipHorizontal)
        add(ivNormal, ivFlipHorizontal);
    if (flipVertical)
        add(ivNormal, ivFlipVertical);
    // Both directions are needed, since either of the two images may be the one that matches only
    // after its crop.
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

// Tries the variant pairs in order and returns the first correlation that reaches threshold, not
// the best one. With a threshold of 0.95 and correlations of 0.40, 0.97 and 0.99, the result is
// 0.97 and the third is not computed.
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
        // A pair the hashes reject leaves d as the previous pair set it. That value has already
        // failed the threshold test, or is the initial 0, so it cannot pass as a match of this
        // pair at the thresholds that use the pre-filter.
        if (!preFilter || GradientHashSimilarity(a, b, pair.A, pair.B) > HashAgreementNeeded)
            d = sa->Similarity(*sb);
        if (static_cast<double>(d) >= static_cast<double>(threshold))
            return d;
    }
    // No pair matched: this is the last correlation computed, not the highest, and 0 when there
    // was none. Use it only to compare with the threshold.
    return d;
}

// Copies what the comparison reads from each image into flat arrays indexed by list position. It
// is a snapshot: signatures, hashes or sizes that change later, or a reordered list, are not seen.
TCompareTable::TCompareTable(const TPyxImageList& images, const TVariantPairs& pairs, bool withCells)
{
    std::array<std::int32_t, ivAutoCrop + 1> columnOf{};
    columnOf.fill(-1);
    std::array<TImageVariant, ivAutoCrop + 1> variantOf{};
    // Numbers a variant at its first use, so only variants that occur in pairs take up a column.
    // The normal pair leads the list MakeVariantPairs builds, which gives ivNormal column 0; the
    // tests of flag bit 0 rely on that.
    auto column = [&](TImageVariant v) {
        if (columnOf[std::size_t(v)] < 0) {
            variantOf[std::size_t(m_columns)] = v;
            columnOf[std::size_t(v)] = m_columns++;
        }
        return static_cast<std::uint8_t>(columnOf[std::size_t(v)]);
    };
    m_pairCount = pairs.Count;
    for (std::int32_t k = 0; k < pairs.Count; ++k) {
        m_columnA[std::size_t(k)] = column(pairs.Pairs[std::size_t(k)].A);
        m_columnB[std::size_t(k)] = column(pairs.Pairs[std::size_t(k)].B);
    }
    // Works out the hash verdict for each possible distance once, with the same function and limit
    // as MatchImages, so both decide alike. 38 differing bits leave 90 of 128 equal (0.703), which
    // passes; 39 leave 89 (0.695), which does not.
    for (std::size_t d = 0; d < m_agrees.size(); ++d) {
        TGradientHash zero, bits;
        // Builds a hash with exactly d bits set: for d = 70, all 64 of Low and the lowest 6 of
        // High. The outer cases keep the shift below 64, as shifting a 64-bit value by 64 is
        // undefined.
        bits.Low = d >= 64 ? ~0ull : (1ull << d) - 1;
        bits.High = d <= 64 ? 0ull : d >= 128 ? ~0ull : (1ull << (d - 64)) - 1;
        m_agrees[d] = GradientHashSimilarity(zero, bits) > HashAgreementNeeded;
    }
    m_flags.resize(images.size());
    m_hashes.resize(images.size() * std::size_t(m_columns));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const TPyxImage& image = *images[i];
        std::uint8_t flags = image.Width != 0 && image.Height != 0 ? SizeFlag : 0;
        for (std::int32_t c = 0; c < m_columns; ++c) {
            const TImageVariant v = variantOf[std::size_t(c)];
            if (image.Signatures[std::size_t(SignatureSlotOf(v))])
                flags |= static_cast<std::uint8_t>(1u << c);
            m_hashes[i * std::size_t(m_columns) + std::size_t(c)] = image.GradientHashes[std::size_t(v)];
        }
        m_flags[i] = flags;
    }
    // Cells are copied for a single pair only, which from MakeVariantPairs is the normal one; the
    // code below reads signature slot 0 alone.
    if (!withCells || pairs.Count != 1 || images.empty())
        return;
    // Every row is as long as the largest signature, so row i starts at i * stride; what a shorter
    // signature leaves over stays zero.
    std::size_t stride = 0;
    for (const auto& image : images)
        if (const TSignature* signature = image->Signatures[0].get())
            stride = std::max(stride, std::size_t(std::max<std::int32_t>(signature->Count, 0)));
    m_cells.resize(stride * images.size());
    m_cellFields.resize(images.size());
    m_bounds.resize(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const TSignature* signature = images[i]->Signatures[0].get();
        if (signature == nullptr)
            continue;
        std::uint16_t* cells = m_cells.data() + i * stride;
        const std::size_t count =
            std::min(signature->Cells.size(), std::size_t(std::max<std::int32_t>(signature->Count, 0)));
        std::copy_n(signature->Cells.data(), count, cells);
        // The entry points into m_cells, which must therefore not be resized from here on.
        m_cellFields[i] = {cells, signature->Count, signature->Sum, signature->SumSq, signature->Correction};
        // An empty signature keeps its default bound, which avoids a division by zero;
        // NormalSimilarityFrom turns such images away before it reads the bound.
        if (signature->Count != 0)
            m_bounds[i] = {static_cast<double>(signature->Sum) / signature->Count,
                           signature->SumSq - signature->Correction};
    }
}

// Needs a table built with cells, since m_cellFields is empty otherwise; Execute asks HasCells
// first.
float TCompareTable::NormalSimilarity(std::int64_t i, std::int64_t j) const
{
    // MatchImages counts a pair only when both signatures exist.
    if ((m_flags[static_cast<std::size_t>(i)] & m_flags[static_cast<std::size_t>(j)] & 1u) == 0)
        return 0.0f;
    return CellSimilarity(m_cellFields[static_cast<std::size_t>(i)],
                          m_cellFields[static_cast<std::size_t>(j)]);
}

// Gives the full correlation when it may reach threshold, otherwise possibly just 0. A result
// below threshold therefore says only that the pair does not match, not how similar the images
// are.
float TCompareTable::NormalSimilarityFrom(std::int64_t i, std::int64_t j, float threshold) const
{
    const TSignatureCells& a = m_cellFields[static_cast<std::size_t>(i)];
    const TSignatureCells& b = m_cellFields[static_cast<std::size_t>(j)];
    // These cases take the full path. For a threshold of 0 or less the shortcut's 0 would count as
    // a match, and the negated test also catches a NaN; the bound itself needs equal, non-zero
    // counts.
    if (!(threshold > 0.0f) ||
        (m_flags[static_cast<std::size_t>(i)] & m_flags[static_cast<std::size_t>(j)] & 1u) == 0 ||
        b.Count != a.Count || a.Count == 0 || a.SumSq == b.SumSq)
        return NormalSimilarity(i, j);
    const double crossSum = m_crossSum(a.Cells, b.Cells, a.Count);
    // The correlation is covariance / sqrt(variance product) rounded to a float. An upper bound
    // of the covariance without its division (Sum x Sum / Count differs from Sum x (Sum / Count)
    // by a few units in the last place, a billionth bounds that) below the threshold by more
    // than a millionth (far more than the roundings of the division, the square root and the
    // float) shows that it cannot reach it; the squares need no root.
    const TCorrelationBound& boundA = m_bounds[static_cast<std::size_t>(i)];
    const TCorrelationBound& boundB = m_bounds[static_cast<std::size_t>(j)];
    const double product = static_cast<double>(a.Sum) * boundB.MeanSum;
    const double upper = crossSum - product + std::abs(product) * 1e-9;
    const double t = static_cast<double>(threshold);
    // The sign is tested first because squaring would lose it: -96 would look like 96. With a
    // threshold of 0.95 and variances of 100 each, the limit is about 9025, so an upper bound of
    // 94 (8836) ends here and 96 (9216) goes on to the exact formula.
    if (upper <= 0.0 || upper * upper < t * t * (boundA.Variance * boundB.Variance) * (1.0 - 1e-6))
        return 0.0f;
    return CellCorrelation(a, b, CellCovariance(a, b, crossSum));
}

// True when no variant pair has both signatures and hashes that agree well enough. One agreeing
// pair is enough to keep the images, since MatchImages may then find its match there.
bool TCompareTable::PreFilterRejects(std::int64_t i, std::int64_t j) const
{
    const std::uint8_t flagsA = m_flags[static_cast<std::size_t>(i)];
    const std::uint8_t flagsB = m_flags[static_cast<std::size_t>(j)];
    const TGradientHash* hashesA = &m_hashes[static_cast<std::size_t>(i) * std::size_t(m_columns)];
    const TGradientHash* hashesB = &m_hashes[static_cast<std::size_t>(j) * std::size_t(m_columns)];
    const THammingDistanceRoutine distance = HammingDistance128();
    for (std::int32_t k = 0; k < m_pairCount; ++k) {
        const std::uint8_t a = m_columnA[std::size_t(k)];
        const std::uint8_t b = m_columnB[std::size_t(k)];
        if ((flagsA >> a & 1u) == 0 || (flagsB >> b & 1u) == 0)
            continue;
        if (m_agrees[distance(hashesA[a], hashesB[b])])
            return false;
    }
    return true;
}

// Returns the first position in [from, end) that has a pixel size and passes the hash test against
// row i, or end when there is none. The position from itself may be returned.
std::int64_t TCompareTable::NextCandidate(std::int64_t i, std::int64_t from, std::int64_t end) const
{
    if (m_pairCount == 1 && m_columns == 1) {
        // The normal pair alone, the common case: one flag byte and one hash per image.
        if ((m_flags[static_cast<std::size_t>(i)] & 1u) == 0)
            return end;
        const THammingDistanceRoutine distance = HammingDistance128();
        const TGradientHash hashA = m_hashes[static_cast<std::size_t>(i)];
        const std::uint8_t* flags = m_flags.data();
        const TGradientHash* hashes = m_hashes.data();
        // One masked comparison checks both that the image has a size and that its normal
        // signature exists.
        constexpr std::uint8_t Needed = SizeFlag | 1u;
        for (std::int64_t j = from; j < end; ++j)
            if ((flags[j] & Needed) == Needed && m_agrees[distance(hashA, hashes[j])])
                return j;
        return end;
    }
    for (std::int64_t j = from; j < end; ++j)
        if (HasSize(j) && !PreFilterRejects(i, j))
            return j;
    return end;
}

// Counts how many rows from firstRow make up one job. Row r is compared with the count - 1 - r
// images after it, so rows get shorter down the list and later jobs take more of them: with 1001
// images, row 0 has 1000 pairs and row 900 has 100.
std::int32_t ComparingRowsPerJob(std::int64_t count, std::int32_t firstRow)
{
    std::int64_t pairs = 0;
    std::int32_t rows = 0;
    // The total is tested before a row is added, so the last row taken may carry it past
    // ComparingPairsPerJob. The final image has no later partner and is not counted.
    for (std::int64_t r = firstRow; r + 1 < count && (rows == 0 || pairs < ComparingPairsPerJob); ++r) {
        pairs += count - 1 - r;
        ++rows;
    }
    // At least 1, even at the end of the list, so a caller that steps by the result always moves
    // on.
    return std::max<std::int32_t>(rows, 1);
}

// A rowIndex of -1 compares image with the whole list, as Execute starts at rowIndex + 1; a real
// index limits it to later images, so each pair of a list is met once. Image and list are held by
// pointer and must outlive the job.
TComparer::TComparer(TPyxImage* image, std::int32_t rowIndex, const TPyxImageList* imageList, bool keepBFree)
    : RowIndex(rowIndex), ImageList(imageList), Image(image), KeepBFree(keepBFree)
{}

// With Matches set, the match is only stored and the images' groups do not change yet, which is
// why Execute tracks aGrouped itself.
void TComparer::Record(float similarity, TPyxImage* b)
{
    if (Matches != nullptr)
        Matches->push_back({Image, b, similarity, KeepBFree});
    else
        Finder->AddMatch(similarity, Image, b, KeepBFree);
}

// AbortScan is read once, before the row begins: a row already under way runs to its end.
void TComparer::Execute()
{
    if (!AbortScan.load() && Image != nullptr && ImageList != nullptr) {
        const float threshold = SimilarityThreshold(Settings != nullptr ? Settings->Similarity : 95.0);
        const TVariantPairs pairs = VariantPairsFromSettings();
        TPyxImage* a = Image;
        const std::int64_t count = static_cast<std::int64_t>(ImageList->size());
        // A pair the pre-filter rejects can never match, so skipping it before the group and
        // folder checks leaves the same pairs matched.
        const bool tableFits = Table != nullptr && RowIndex >= 0 && Table->Count() == count;
        // At 95 percent a fitting table skips pairs by hash; at 80 with only the normal pair its
        // cells are correlated directly; at 80 with further variants neither is used and
        // MatchImages gets each pair. A table fits only if its positions are those of ImageList.
        const TCompareTable* table = tableFits && UsesHashPreFilter(threshold) ? Table : nullptr;
        // Without the pre-filter every pair is correlated: from the copied cells, in order.
        const TCompareTable* cells =
            tableFits && !UsesHashPreFilter(threshold) && pairs.Count == 1 && Table->HasCells() ? Table
                                                                                                : nullptr;
        // Every match gives a a group when it is recorded, so after the row's first one a counts
        // as grouped, as it would be with each match recorded at once.
        bool aGrouped = a->Group.load(std::memory_order_relaxed) != nullptr;
        if (cells != nullptr) {
            // The group and folder checks only save a correlation, and AddMatch ignores a pair
            // whose images both have a group, so with a correlation this cheap they move after
            // it: the record of the other image is then read only for a match.
            for (std::int64_t j = std::int64_t(RowIndex) + 1; j < count; ++j) {
                TPyxImage* b = (*ImageList)[static_cast<std::size_t>(j)].get();
                if (b == a || !cells->HasSize(j))
                    continue;
                const float d = cells->NormalSimilarityFrom(RowIndex, j, threshold);
                if (static_cast<double>(d) < static_cast<double>(threshold))
                    continue;
                // Two images with CheckState 1 and the same FolderIndex are not matched with each
                // other, however similar they are.
                if (a->CheckState == 1 && b->CheckState == 1 && a->FolderIndex == b->FolderIndex)
                    continue;
                Other = b;
                aGrouped = aGrouped || a->Group.load(std::memory_order_relaxed) != nullptr;
                if (aGrouped && b->Group.load(std::memory_order_relaxed) != nullptr)
                    continue;
                Record(d, b);
                aGrouped = true;
            }
        } else {
            for (std::int64_t j = std::int64_t(RowIndex) + 1; j < count; ++j) {
                if (table != nullptr) {
                    // Jumps to the next image worth correlating. The result count means none is
                    // left and must end the loop before it is used as an index.
                    j = table->NextCandidate(RowIndex, j, count);
                    if (j == count)
                        break;
                }
                TPyxImage* b = (*ImageList)[static_cast<std::size_t>(j)].get();
                Other = b;
                if (b == a || b->Width == 0 || b->Height == 0)
                    continue;
                // Other jobs may set groups meanwhile. A relaxed read that still sees null costs
                // at most a needless correlation, since AddMatch ignores a pair whose images both
                // have a group.
                aGrouped = aGrouped || a->Group.load(std::memory_order_relaxed) != nullptr;
                if (aGrouped && b->Group.load(std::memory_order_relaxed) != nullptr)
                    continue;
                if (a->CheckState == 1 && b->CheckState == 1 && a->FolderIndex == b->FolderIndex)
                    continue;
                const float d = MatchImages(*a, *b, threshold, pairs);
                if (static_cast<double>(d) >= static_cast<double>(threshold)) {
                    Record(d, b);
                    aGrouped = true;
                }
            }
        }
    }
    // Stands outside the abort test, so a job that skipped its work still counts and the progress
    // total comes out the same.
    if (Finder != nullptr && Finder->ImageSearchMode)
        Finder->Progress.fetch_add(1);
}
