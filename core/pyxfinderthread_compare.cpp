// The scan thread's comparing phase and the preparation of its results.
#include "core/pyxfinderthread.h"

#include "core/bytearraypool.h"
#include "core/comparer.h"
#include "core/orderedmatches.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread_p.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/threadpool.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

template <typename WaitWhilePaused>
void HashLaterChunks(TPyxFinder& finder, TByteArrayPool& buffers, std::uint8_t priority,
                     const std::unordered_map<qint64, std::vector<std::int32_t>>& sameSize,
                     WaitWhilePaused waitWhilePaused)
{
    // Files whose hashes so far equal those of another file of the same size: only they can
    // still be found the same, so only they have their next chunk read. This is what the
    // comparing would read one pair at a time, read here on every core at once.
    std::vector<std::vector<TPyxImage*>> classes;
    for (const auto& [size, members] : sameSize) {
        if (members.size() < 2 || size <= 0)
            continue;
        classes.emplace_back();
        for (const std::int32_t index : members)
            classes.back().push_back(finder.Images[std::size_t(index)].get());
    }
    std::vector<TPyxImage*> toHash;
    for (std::int32_t chunk = 1; !classes.empty() && !AbortScan; ++chunk) {
        const auto last = std::size_t(chunk - 1);
        std::vector<std::vector<TPyxImage*>> refined;
        for (std::vector<TPyxImage*>& members : classes) {
            std::erase_if(members,
                          [last](const TPyxImage* image) { return image->MurmurHashes.size() <= last; });
            std::sort(members.begin(), members.end(), [last](const TPyxImage* a, const TPyxImage* b) {
                return std::pair(a->MurmurHashes[last], a->CrcHashes[last]) <
                       std::pair(b->MurmurHashes[last], b->CrcHashes[last]);
            });
            for (std::size_t begin = 0; begin < members.size();) {
                std::size_t end = begin + 1;
                while (end < members.size() &&
                       members[end]->MurmurHashes[last] == members[begin]->MurmurHashes[last] &&
                       members[end]->CrcHashes[last] == members[begin]->CrcHashes[last])
                    ++end;
                if (end - begin >= 2)
                    refined.emplace_back(members.begin() + std::ptrdiff_t(begin),
                                         members.begin() + std::ptrdiff_t(end));
                begin = end;
            }
        }
        classes.swap(refined);
        toHash.clear();
        for (const std::vector<TPyxImage*>& members : classes)
            toHash.insert(toHash.end(), members.begin(), members.end());
        // Each file is in one class only, so no two workers touch the same file's hashes. Past
        // a file's end EnsureChunkHash reads nothing, and such a file drops out next round.
        ForEachInParallel(toHash.size(), LogicalProcessorCount(), priority, "content hashing",
                          [&](std::size_t k) {
                              waitWhilePaused();
                              if (!AbortScan)
                                  toHash[k]->EnsureChunkHash(buffers, chunk);
                          });
    }
}

} // namespace

void TPyxFinderThread::ComparePhase()
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;
    const bool visual = m_findMode == fmVisualCompare;

    finder.ImageCount = std::int32_t(finder.Images.size());
    finder.Progress = finder.ImageCount.load();
    finder.Phase = spComparing;
    // Declared before the pool's release, so that they outlive every job.
    TOrderedMatches order;
    std::unique_ptr<TCompareTable> table;
    TPoolRelease release(Pool);
    if (visual)
        Pool = new TThreadPool(ScanPoolWorkers(), settings.Priority);

    const std::int32_t count = finder.ImageCount;
    // Built once the hashes and signatures are final.
    if (visual)
        table = std::make_unique<TCompareTable>(finder.Images, VariantPairsFromSettings(),
                                                !UsesHashPreFilter(SimilarityThreshold(settings.Similarity)));
    // Files of different sizes are never the same nor of equal size, so those modes visit
    // only the later images of the same size, in list order: the same pairs that can match,
    // in the same order, without walking every pair.
    const bool bySize = m_findMode == fmIdenticalFiles || m_findMode == fmEqualFileSize;
    std::unordered_map<qint64, std::vector<std::int32_t>> sameSize;
    if (bySize)
        for (std::int32_t i = 0; i < count; ++i)
            sameSize[finder.Images[std::size_t(i)]->FileSize].push_back(i);
    if (m_findMode == fmIdenticalFiles)
        HashLaterChunks(finder, *BufferPool, std::uint8_t(settings.Priority), sameSize,
                        [this] { WaitWhilePaused(); });
    // Before each row or batch of rows: held while paused; false once the scan is stopped.
    const auto nextRow = [this] {
        WaitWhilePaused();
        if (AbortScan) {
            Terminate();
            return false;
        }
        if (FaultHook)
            FaultHook(spComparing);
        return true;
    };
    // Short rows near the end of the list go to the pool a few at a time; each still runs as
    // its own job would.
    for (std::int32_t i = 0; visual && i + 1 < count;) {
        if (!nextRow())
            break;
        const std::int32_t end = i + ComparingRowsPerJob(count, i);
        auto rows = std::make_shared<std::vector<TComparer>>();
        for (; i < end; ++i) {
            ++finder.Progress;
            TPyxImage* a = finder.Images[std::size_t(i)].get();
            if (a->Width != 0 && a->Height != 0) {
                rows->emplace_back(a, i, &finder.Images, false);
                rows->back().Table = table.get();
            }
        }
        if (!rows->empty())
            order.Run(*Pool, std::move(rows));
    }
    for (std::int32_t i = 0; !visual && i + 1 < count; ++i) {
        if (!nextRow())
            break;
        ++finder.Progress;
        TPyxImage* a = finder.Images[std::size_t(i)].get();
        const std::vector<std::int32_t>* candidates = bySize ? &sameSize[a->FileSize] : nullptr;
        std::size_t next = 0;
        if (candidates != nullptr)
            next = std::size_t(std::upper_bound(candidates->begin(), candidates->end(), i) -
                               candidates->begin());
        bool stop = false;
        for (std::int32_t j = i + 1; j < count; ++j) {
            if (candidates != nullptr) {
                if (next == candidates->size())
                    break;
                j = (*candidates)[next++];
            }
            WaitWhilePaused();
            if (AbortScan) {
                Terminate();
                stop = true;
                break;
            }
            TPyxImage* b = finder.Images[std::size_t(j)].get();
            if (!InFlaggedSelfScanFolders(a, b))
                DirectCompare(a, b);
        }
        if (stop)
            break;
    }
    release.Release();
    order.Flush();
}

void TPyxFinderThread::TPoolRelease::Release()
{
    if (m_pool)
        JoinAndLogLostWork(*m_pool, "comparing");
    delete m_pool;
    m_pool = nullptr;
}

void TPyxFinderThread::PrepareResults()
{
    TPyxFinder& finder = *Finder;
    finder.Phase = spPreparingResults;
    // Groups go first so that no member of a dropped group keeps pointing at freed memory;
    // such a member is then an image without a group, and goes with those.
    for (std::size_t i = finder.Groups.size(); i-- > 0;) {
        if (finder.Groups[i]->Count() < 2) {
            for (TPyxImage* image : *finder.Groups[i])
                if (image->Group.load() == finder.Groups[i].get())
                    image->Group = nullptr;
            finder.Groups.erase(finder.Groups.begin() + std::ptrdiff_t(i));
        }
    }
    for (std::size_t i = finder.Images.size(); i-- > 0;) {
        TPyxImage* image = finder.Images[i].get();
        if (image->Group.load())
            continue;
        if (TPyxGroup* sizeGroup = SizeGroupOf(image))
            sizeGroup->Remove(image);
        finder.Images.erase(finder.Images.begin() + std::ptrdiff_t(i));
    }
}
