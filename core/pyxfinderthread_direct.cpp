// The compare methods that need no visual signature, and the comparing pass of an image search.
#include "core/pyxfinderthread.h"

#include "core/bytearraypool.h"
#include "core/comparer.h"
#include "core/fileutils.h"
#include "core/imagetime.h"
#include "core/orderedmatches.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/textutils.h"
#include "core/threadpool.h"

#include <memory>
#include <optional>

namespace {

// Looks for the image by address, walking the members one by one; a null group holds nothing, so
// an image without a group can be asked about directly.
bool GroupHolds(const TPyxGroup* group, const TPyxImage* image)
{
    if (!group)
        return false;
    for (const TPyxImage* member : *group)
        if (member == image)
            return true;
    return false;
}

// Methods 2 and 3 group on the scan thread while no job runs, so no lock is needed.
void JoinGroups(TPyxImage* a, TPyxImage* b)
{
    TPyxGroup* groupA = a->Group.load();
    TPyxGroup* groupB = b->Group.load();
    // Set before the groups are looked at, so both images get full similarity even when no group
    // changes.
    a->Similarity = 1.0f;
    b->Similarity = 1.0f;
    // The image without a group joins the other's. When both already have one, no branch applies:
    // groups are never merged here.
    if (groupB && !groupA) {
        groupB->Add(a);
        a->Group = groupB;
    } else if (groupA && !groupB) {
        groupA->Add(b);
        b->Group = groupA;
    } else if (!groupA && !groupB) {
        auto group = std::make_unique<TPyxGroup>();
        // The raw pointers stay valid after the move below, since only ownership passes to
        // Finder->Groups; the group itself does not change address.
        a->Group = group.get();
        b->Group = group.get();
        group->Add(a);
        group->Add(b);
        Finder->Groups.push_back(std::move(group));
        // Taken after the push, so IDs start at 1.
        Finder->Groups.back()->ID = std::int32_t(Finder->Groups.size());
    }
}

} // namespace

void TPyxFinderThread::DirectCompare(TPyxImage* a, TPyxImage* b)
{
    // Skips pairs that earlier matches already brought together: once A joined B and A joined C,
    // comparing B with C has nothing to add. Both images must name a group that really holds the
    // other.
    if (GroupHolds(a->Group.load(), b) && GroupHolds(b->Group.load(), a))
        return;
    const TSettings& settings = *Settings;
    switch (settings.FindMode) {
    case fmIdenticalFiles:
        if (BufferPool && a->SameContent(*b, *BufferPool))
            Finder->AddMatch(1.0f, a, b, false);
        break;
    case fmEqualFileSize:
        if (a->FileSize == b->FileSize)
            JoinGroups(a, b);
        break;
    case fmExifDateTime:
        // No result means no match; a gap of exactly Duration seconds still matches.
        if (const std::optional<std::int64_t> apart = SecondsBetweenImageTimes(*a, *b);
            apart && *apart <= settings.Duration)
            JoinGroups(a, b);
        break;
    case fmExifTag:
        // Two images that both lack the tag must not match on their empty values.
        if (!a->ExifValue.isEmpty() && !b->ExifValue.isEmpty()) {
            double s;
            // At 100 only equal strings pass. Below that the score is a fraction, so a setting of
            // 85 needs s of at least 0.85.
            if (settings.Similarity == 100.0f)
                s = a->ExifValue == b->ExifValue ? 1.0 : 0.0;
            else
                s = StringSimilarity(a->ExifValue, b->ExifValue);
            if (s >= double(settings.Similarity) / 100.0)
                Finder->AddMatch(float(s), a, b, false);
        }
        break;
    default:
        break;
    }
}

// Compares each sample with the images after it in the list, never with earlier ones, so samples
// must precede the images they are to be matched with.
void TPyxFinderThread::ImageSearchCompare()
{
    TPyxFinder& finder = *Finder;
    const TSettings& settings = *Settings;
    const bool visual = m_findMode == fmVisualCompare;

    finder.ImageCount = std::int32_t(finder.Images.size());
    finder.Phase = spComparing;
    // Declared before the pool's release, so that it outlives every job.
    TOrderedMatches order;
    TPoolRelease release(Pool);
    if (visual) {
        finder.Progress = 0;
        Pool = new TThreadPool(ScanPoolWorkers(), settings.Priority);
    } else {
        finder.Progress = finder.ImageCount.load();
    }

    const std::int32_t count = std::int32_t(finder.Images.size());
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        WaitWhilePaused();
        if (AbortScan) {
            Terminate();
            break;
        }
        TPyxImage* sample = finder.Images[std::size_t(i)].get();
        if (!sample->IsSample)
            continue;
        if (FaultHook)
            FaultHook(spComparing);
        if (visual) {
            // A sample without dimensions gets no job. The others get one job each, holding a
            // single comparer.
            if (sample->Width != 0 && sample->Height != 0)
                order.Run(*Pool, std::make_shared<std::vector<TComparer>>(
                                     1, TComparer(sample, -1, &finder.Images, false)));
            continue;
        }
        // Counts samples on top of the image count: 10 images led by 2 samples take Progress from
        // 10 to 12.
        ++finder.Progress;
        bool stop = false;
        for (std::int32_t j = i + 1; j < count; ++j) {
            WaitWhilePaused();
            if (AbortScan) {
                Terminate();
                stop = true;
                break;
            }
            DirectCompare(sample, finder.Images[std::size_t(j)].get());
        }
        if (stop)
            break;
    }
    // Waits for the jobs, so none is still running when Flush is called; the loop below reads
    // Group and needs both done. Without a pool this does nothing.
    release.Release();
    order.Flush();

    // A sample that matched nothing but lies in a scanned folder gets a group of its own. The
    // break keeps it to one group when several folders contain it.
    for (const auto& owned : finder.Images) {
        TPyxImage* sample = owned.get();
        if (!sample->IsSample || sample->Group.load())
            continue;
        const QString name = sample->FullName();
        for (const TFolderEntry& folder : finder.Folders) {
            if (!IsInFolder(name, folder.Path))
                continue;
            auto group = std::make_unique<TPyxGroup>();
            group->Add(sample);
            sample->Group = group.get();
            sample->Similarity = 1.0f;
            finder.Groups.push_back(std::move(group));
            finder.Groups.back()->ID = std::int32_t(finder.Groups.size());
            break;
        }
    }
}
