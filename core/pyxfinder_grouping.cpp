// Gathering matched images into groups while the comparing jobs run.
#include "core/pyxfinder.h"

#include "core/pyximage.h"

void TPyxFinder::AddMatch(float similarity, TPyxImage* a, TPyxImage* b, bool keepBFree)
{
    std::scoped_lock lock(GroupLock);
    TPyxGroup* groupA = a->Group.load();
    TPyxGroup* groupB = b->Group.load();
    if (groupA == nullptr && groupB == nullptr) {
        auto group = std::make_unique<TPyxGroup>();
        a->Similarity = 1.0f;
        b->Similarity = similarity;
        a->Group.store(group.get());
        if (!keepBFree)
            b->Group.store(group.get());
        group->Add(a);
        group->Add(b);
        if (keepBFree)
            FreeMemberSimilarities[{group.get(), b}] = similarity;
        Groups.push_back(std::move(group));
        Groups.back()->ID = static_cast<std::int32_t>(Groups.size());
    } else if (groupB == nullptr) {
        b->Similarity = similarity;
        groupA->Add(b);
        if (keepBFree)
            FreeMemberSimilarities[{groupA, b}] = similarity;
        else
            b->Group.store(groupA);
    } else if (groupA == nullptr) {
        // Whatever was found first stays: groups are never merged, so a later match between
        // two images of different groups is dropped.
        a->Similarity = similarity;
        groupB->Add(a);
        a->Group.store(groupB);
    }
}
