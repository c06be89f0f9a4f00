// The scan's comparing phase over Finder->Images, for the benchmarks that time it: the compare
// table built once the signatures are final, the rows handed to the pool in batches, and the
// matches recorded in row order, as the scan thread's comparing phase does.
#pragma once

#include "core/comparer.h"
#include "core/orderedmatches.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/threadpool.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bench {

// Puts every image back out of any group, so that the next phase starts from the same state.
inline void ClearGroups()
{
    Finder->Groups.clear();
    for (auto& image : Finder->Images) {
        image->Group.store(nullptr);
        image->Similarity = 0.0f;
    }
}

inline void RunComparingPhase(int threads)
{
    const TCompareTable table(Finder->Images, VariantPairsFromSettings(),
                              !UsesHashPreFilter(SimilarityThreshold(Settings->Similarity)));
    // Declared before the pool, so the jobs are done before it goes.
    TOrderedMatches order;
    {
        TThreadPool pool(threads, 3);
        const std::int32_t count = static_cast<std::int32_t>(Finder->Images.size());
        for (std::int32_t i = 0; i + 1 < count;) {
            const std::int32_t end = i + ComparingRowsPerJob(count, i);
            auto rows = std::make_shared<std::vector<TComparer>>();
            for (; i < end; ++i) {
                rows->emplace_back(Finder->Images[std::size_t(i)].get(), i, &Finder->Images, false);
                rows->back().Table = &table;
            }
            order.Run(pool, std::move(rows));
        }
    }
    order.Flush();
}

// The groups as found: each group in turn, its members' list indexes and similarities.
inline std::vector<std::pair<std::size_t, float>> Grouping()
{
    std::unordered_map<const TPyxImage*, std::size_t> index;
    for (std::size_t i = 0; i < Finder->Images.size(); ++i)
        index[Finder->Images[i].get()] = i;
    std::vector<std::pair<std::size_t, float>> grouping;
    for (const auto& group : Finder->Groups) {
        grouping.emplace_back(SIZE_MAX, 0.0f);
        for (const TPyxImage* image : *group)
            grouping.emplace_back(index.at(image), image->Similarity);
    }
    return grouping;
}

} // namespace bench
