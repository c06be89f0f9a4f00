// Sorting the result: the members inside every group, then the groups by their first members.
#include "core/pyxfinder.h"

#include "core/filetimehelper.h"
#include "core/imagetime.h"
#include "core/pyximage.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

template <typename T> int Sign(T value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

float SortSimilarity(float similarity)
{
    return similarity == 0.0f ? 1.0f : similarity;
}

} // namespace

void TPyxFinder::SortGroups(std::int32_t kind, bool descending)
{
    SortDescending = descending;
    if (kind < skFileName || kind > skGroupNumber)
        return;

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    // Ascending comparison of two images; below 0 puts l first.
    std::function<int(const TPyxImage&, const TPyxImage&)> compare;
    switch (kind) {
    case skFileName:
        compare = [&](const TPyxImage& l, const TPyxImage& r) {
            return collator.compare(l.FileName, r.FileName);
        };
        break;
    case skFolder:
        compare = [&](const TPyxImage& l, const TPyxImage& r) { return collator.compare(l.Path, r.Path); };
        break;
    case skPixelArea:
        compare = [](const TPyxImage& l, const TPyxImage& r) {
            return Sign(std::int64_t(l.Width) * l.Height - std::int64_t(r.Width) * r.Height);
        };
        break;
    case skFileSize:
        compare = [](const TPyxImage& l, const TPyxImage& r) { return Sign(l.FileSize - r.FileSize); };
        break;
    case skDate:
        compare = [](const TPyxImage& l, const TPyxImage& r) {
            return Sign(TFileTimeHelper::Compare(ImageOrderTime(l), ImageOrderTime(r)));
        };
        break;
    case skSimilarity:
        compare = [](const TPyxImage& l, const TPyxImage& r) {
            const double a = SortSimilarity(l.Similarity);
            const double b = SortSimilarity(r.Similarity);
            // Hundredths apart, as the grid shows them: 0.96 and 0.95 are stored as floats
            // 0.0099999905 apart, which must not truncate to "equal".
            const double hundredths = std::round((a - b) * 100.0 * 10000.0) / 10000.0;
            return static_cast<int>(std::trunc(hundredths));
        };
        break;
    default:
        break;
    }

    auto before = [&](const TPyxImage* l, const TPyxImage* r) {
        return SortDescending ? compare(*r, *l) < 0 : compare(*l, *r) < 0;
    };

    // Empty groups compare equal to every group, which no sort can honour consistently; they
    // keep their order behind the others instead.
    auto firstEmpty = std::stable_partition(Groups.begin(), Groups.end(),
                                            [](const auto& group) { return group->Count() > 0; });

    if (kind == skGroupNumber) {
        std::stable_sort(Groups.begin(), firstEmpty, [&](const auto& l, const auto& r) {
            return SortDescending ? r->ID < l->ID : l->ID < r->ID;
        });
        return;
    }

    for (auto& group : Groups)
        group->Sort(before);
    // A stable merge sort stays in bounds even though the similarity comparison's "equal" is
    // not transitive.
    std::stable_sort(Groups.begin(), firstEmpty,
                     [&](const auto& l, const auto& r) { return before(l->Item(0), r->Item(0)); });
}
