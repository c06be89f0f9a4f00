// What the file action takes from the engine's results and what it gives back to them.
#include "core/fileactionresults.h"

#include "core/pyxfinder.h"
#include "core/pyximage.h"

#include <algorithm>
#include <unordered_set>

// An image can sit in several groups. The set's insert succeeds only at the first meeting, so the
// vector keeps first-seen order without duplicates.
std::vector<TPyxImage*> CheckedImages(const TPyxFinder& finder)
{
    std::vector<TPyxImage*> result;
    std::unordered_set<const TPyxImage*> seen;
    for (const auto& group : finder.Groups)
        for (TPyxImage* image : *group)
            if (image->CheckState != icsUnchecked && seen.insert(image).second)
                result.push_back(image);
    return result;
}

QStringList FullNames(const std::vector<TPyxImage*>& images)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(images.size()));
    for (const TPyxImage* image : images)
        names.append(image->FullName());
    return names;
}

// Entry i describes images[i]. RemoveHandledImages pairs images with action items by index, so
// this order has to hold.
std::vector<TScannedFile> ScannedFiles(const std::vector<TPyxImage*>& images)
{
    std::vector<TScannedFile> files;
    files.reserve(images.size());
    for (const TPyxImage* image : images)
        files.push_back(TScannedFile{image->FullName(), TScanFacts{image->FileSize, image->LastWriteTime}});
    return files;
}

// An image that sits in several groups is listed once for each of them.
QStringList UncheckedFileNames(const TPyxFinder& finder)
{
    QStringList names;
    for (const auto& group : finder.Groups)
        for (const TPyxImage* image : *group)
            if (image->CheckState == icsUnchecked)
                names.append(image->FullName());
    return names;
}

std::vector<const TPyxGroup*> FullyCheckedGroups(const TPyxFinder& finder)
{
    std::vector<const TPyxGroup*> result;
    // The count test is needed because all_of is true for an empty range.
    for (const auto& group : finder.Groups)
        if (group->Count() > 0 && std::all_of(group->begin(), group->end(), [](const TPyxImage* i) {
                return i->CheckState != icsUnchecked;
            }))
            result.push_back(group.get());
    return result;
}

int RemoveHandledImages(TPyxFinder& finder, const std::vector<TPyxImage*>& images,
                        const std::vector<TFileActionItem>& items, TPerformAction action)
{
    // A copy leaves the originals where they were, so the results still hold.
    if (action == paCopy)
        return 0;
    std::unordered_set<const TPyxImage*> gone;
    // Failed and pending items stay in the results. The shorter list ends the walk.
    for (std::size_t i = 0; i < images.size() && i < items.size(); ++i)
        if (items[i].Outcome == foDone)
            gone.insert(images[i]);
    return RemoveImagesFromResults(finder, gone);
}

int RemoveImagesFromResults(TPyxFinder& finder, const std::unordered_set<const TPyxImage*>& gone)
{
    // Only pointers still owned by the engine are followed.
    std::unordered_set<const TPyxImage*> owned;
    // gone is compared by address only, since its pointers may be stale; the steps below use owned
    // instead.
    for (const auto& image : finder.Images)
        if (gone.count(image.get()) != 0)
            owned.insert(image.get());

    for (auto& group : finder.Groups) {
        // Walks a copy, because Remove changes the group being read.
        std::vector<TPyxImage*> members(group->begin(), group->end());
        for (TPyxImage* member : members)
            if (owned.count(member) != 0)
                group->Remove(member);
    }
    // Only empty groups go: one of three members that loses two stays with a single member.
    std::erase_if(finder.Groups, [](const auto& group) { return group->Count() == 0; });
    std::erase_if(finder.FreeMemberSimilarities,
                  [&](const auto& entry) { return owned.count(entry.first.second) != 0; });
    // Has to run before the images are erased below, as it still reads FileSize from each record.
    for (const TPyxImage* image : owned)
        if (auto it = finder.SizeIndex.find(image->FileSize); it != finder.SizeIndex.end() && it->second)
            it->second->Remove(const_cast<TPyxImage*>(image));
    // One pass over the engine's list: thousands of removals must not each search it.
    const auto removed = static_cast<int>(
        std::erase_if(finder.Images, [&](const auto& image) { return owned.count(image.get()) != 0; }));
    // Lowered by what was really erased: of five images given, two no longer owned, the count
    // falls by three.
    finder.ImageCount.fetch_sub(removed);
    return removed;
}
