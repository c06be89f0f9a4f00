// What the scan thread's files share: the processor count, parallel loops over the images,
// and look-ups in the engine's lists.
#pragma once

#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/threadpool.h"
#include "platform/processors.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Runs work(i) for every i below count on up to threads workers, each taking the next index
// as it gets free; returns once all are done. work must skip its item itself on an abort.
// task names the work in the log should an item fail there.
template <typename Work>
void ForEachInParallel(std::size_t count, int threads, std::uint8_t priority, const char* task, Work work)
{
    if (count == 0)
        return;
    const auto workers = std::int32_t(std::min<std::size_t>(count, std::size_t(std::max(1, threads))));
    std::atomic<std::size_t> next{0};
    TThreadPool pool(workers, priority);
    for (std::int32_t w = 0; w < workers; ++w)
        pool.Run([&next, &work, count] {
            for (std::size_t i = next++; i < count; i = next++)
                work(i);
        });
    JoinAndLogLostWork(pool, task);
}

inline TPyxGroup* SizeGroupOf(const TPyxImage* image)
{
    const auto it = Finder->SizeIndex.find(image->FileSize);
    return it == Finder->SizeIndex.end() ? nullptr : it->second.get();
}

inline bool InFlaggedSelfScanFolders(const TPyxImage* a, const TPyxImage* b)
{
    return a->CheckState == 1 && b->CheckState == 1 && a->FolderIndex == b->FolderIndex;
}
