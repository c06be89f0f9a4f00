// The heap after workers that allocated and freed large blocks have ended: their memory goes
// back to the system, as the scan's must once its pools are gone.
#include "platform/heapmemory.h"
#include "tests/heapsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

// Each worker works as a scan's does: large blocks for file bytes and pictures, freed again,
// with the records it keeps between them (so the freed blocks are holes, not the heap's free
// end), and a last large block freed just before the thread ends (so its heap ends in free
// space). The first files of a scan raise the C library's threshold for blocks of their own;
// one large block freed first does the same here (a 32-bit library keeps its lower limit, and
// there every block below has pages of its own anyway).
TEST(HeapMemoryTest, WhatEndedWorkersFreedStopsBeingResident)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    // In the program this is the first call of main, before any thread starts.
    LimitHeapArenas();
    constexpr int Workers = 8;
    constexpr int BlocksPerWorker = 8;
    constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    constexpr std::size_t RecordBytes = std::size_t(64) << 10;
    std::free(Touched(std::size_t(16) << 20));

    std::vector<void*> records(std::size_t(Workers * BlocksPerWorker), nullptr);
    const std::int64_t before = ResidentKiB();
    ASSERT_GT(before, 0);
    // The workers run at the same time, as a pool's do.
    std::latch allAllocated(Workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w)
        threads.emplace_back([w, &records, &allAllocated] {
            std::vector<void*> blocks;
            for (int b = 0; b < BlocksPerWorker; ++b) {
                blocks.push_back(Touched(BlockBytes));
                records[std::size_t(w * BlocksPerWorker + b)] = Touched(RecordBytes);
            }
            allAllocated.arrive_and_wait();
            for (void* block : blocks)
                std::free(block);
            std::free(Touched(4 * BlockBytes));
        });
    for (std::thread& thread : threads)
        thread.join();

    ReleaseFreeHeapMemory();
    const std::int64_t after = ResidentKiB();
    for (void* record : records)
        std::free(record);
    // The records stay, and a little besides (the heap's bookkeeping, the threads' stacks);
    // the 64 MiB of blocks, freed, must not.
    const std::int64_t recordKiB = std::int64_t(records.size() * (RecordBytes >> 10));
    EXPECT_LE(after - before, recordKiB + 8 * 1024)
        << "before " << before << " KiB, after " << after << " KiB";
#endif
}
