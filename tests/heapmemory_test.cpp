// The heap after workers that allocated and freed large blocks have ended: their memory goes
// back to the system, as the scan's must once its pools are gone. How the heap is set up for
// a scan's workers, and that the program sets it up so.
#include "core/threadpool.h"
#include "platform/heapmemory.h"
#include "tests/heapsupport.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Each worker works as a scan's does: blocks for the decoders' buffers, below the size that gets
// pages of its own, freed again, with the records it keeps between them (so the freed
// blocks are holes, not the heap's free end), and a last large block freed just before the
// thread ends (so its heap ends in free space). Without the set-up, the first files of a scan
// raise the C library's threshold for blocks of their own; one large block freed first does the
// same here.
TEST(HeapMemoryTest, WhatEndedWorkersFreedStopsBeingResident)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    constexpr int Workers = 8;
    // In the program this is the first call of main, before any thread starts.
    const THeapSetUp setUp = HeapSetUpForProcessors(Workers);
    SetUpHeap(setUp);
    constexpr int BlocksPerWorker = 8;
    constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    constexpr std::size_t RecordBytes = std::size_t(64) << 10;
    static_assert(BlockBytes < HeapMmapThreshold);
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
    // The records stay, and a little besides (the heap's bookkeeping, the threads' stacks), and
    // the free end of each arena but the main one, up to the trim threshold, which no release
    // can return; the 64 MiB of blocks, freed, must not.
    static_assert(Workers * BlocksPerWorker * BlockBytes == std::size_t(64) << 20);
    const std::int64_t recordKiB = std::int64_t(records.size() * (RecordBytes >> 10));
    const std::int64_t arenaEndsKiB =
        std::int64_t(setUp.Arenas - 1) * std::int64_t(setUp.TrimThreshold >> 10);
    EXPECT_LE(after - before, recordKiB + arenaEndsKiB + 8 * 1024)
        << "before " << before << " KiB, after " << after << " KiB";
#endif
}

// A worker frees its large blocks in front of small ones that it frees last, more than its
// thread's cache holds, and ends: in fast bins the small blocks would keep the large ones from
// merging into the arena's free end until the release merged them, and a free end formed then is
// never trimmed in an arena other than the main one. A block the worker keeps in front of them
// (until the release is over) stands for what a worker's arena holds, so that no merge of the
// worker's own reaches them either. With the set-up, once the heap is released the large blocks
// are not resident.
TEST(HeapMemoryTest, WhatAWorkerFreedBeforeItsSmallBlocksStopsBeingResident)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    // Two arenas: the main one and the worker's.
    const THeapSetUp setUp = HeapSetUpForProcessors(2);
    SetUpHeap(setUp);
    constexpr int Blocks = 48;
    constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    constexpr int SmallBlocks = 64;
    constexpr std::size_t SmallBytes = 64;
    const std::int64_t before = ResidentKiB();
    ASSERT_GT(before, 0);
    void* kept = nullptr;
    std::thread worker([&kept] {
        std::array<void*, Blocks> blocks{};
        std::array<void*, SmallBlocks> smallBlocks{};
        kept = Touched(256);
        for (void*& block : blocks)
            block = Touched(BlockBytes);
        for (void*& block : smallBlocks)
            block = Touched(SmallBytes);
        for (void* block : blocks)
            std::free(block);
        for (void* block : smallBlocks)
            std::free(block);
    });
    worker.join();
    ReleaseFreeHeapMemory();
    const std::int64_t after = ResidentKiB();
    std::free(kept);
    // The worker's arena keeps at most the trim threshold at its end; the 48 MiB must not stay.
    EXPECT_LE(after - before, std::int64_t(setUp.TrimThreshold >> 10) + 4 * 1024)
        << "before " << before << " KiB, after " << after << " KiB";
#endif
}

namespace {

using namespace std::chrono_literals;
using TClock = THeapReleaseRule::TClock;

struct TReleaseStep
{
    std::chrono::milliseconds At; // since the first step
    std::int64_t ResidentMiB;
    bool Release;
    std::chrono::milliseconds Wait;
};

struct TReleaseCase
{
    const char* Name;
    std::vector<TReleaseStep> Steps;
};

// Each step asks the rule at its time with its resident size; a release it grants ends at once,
// leaving the resident size the next step gives (or the same).
const TReleaseCase ReleaseCases[] = {
    {"TheFirstIdleReleasesAtOnce", {{0ms, 500, true, 0ms}}},
    {"LittleGrowthReleasesNothingHoweverLongIdle",
     {{0ms, 100, true, 0ms}, {5000ms, 110, false, 0ms}, {60000ms, 115, false, 0ms}}},
    {"RealGrowthReleasesOnceTheIntervalIsOver",
     {{0ms, 100, true, 0ms}, {1000ms, 117, true, 0ms}, {2500ms, 140, true, 0ms}}},
    {"RealGrowthTooSoonWaitsForTheRestOfTheInterval",
     {{0ms, 100, true, 0ms}, {300ms, 200, false, 700ms}, {999ms, 200, false, 1ms}, {1000ms, 200, true, 0ms}}},
    {"GrowthCountsFromTheLowestPointSinceTheRelease",
     {{0ms, 100, true, 0ms}, {2000ms, 40, false, 0ms}, {3000ms, 57, true, 0ms}}},
    {"AReleaseUnderWayMakesTheNextAskerWait",
     {{0ms, 100, true, 0ms}, {2000ms, 200, true, 0ms}, {2000ms, 200, false, 1000ms}}},
};

class HeapReleaseRuleTest : public testing::TestWithParam<TReleaseCase>
{};

TEST_P(HeapReleaseRuleTest, ReleasesWhenItPays)
{
    THeapReleaseRule rule;
    const TClock::time_point start{};
    const std::vector<TReleaseStep>& steps = GetParam().Steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TReleaseStep& step = steps[i];
        const THeapReleaseRule::TDecision decision = rule.Decide(start + step.At, step.ResidentMiB * 1024);
        EXPECT_EQ(decision.Release, step.Release) << "step " << i;
        EXPECT_EQ(decision.Wait, step.Wait) << "step " << i;
        // The release under way of the last case has not ended yet when the next asks.
        const bool nextAsksMeanwhile = i + 1 < steps.size() && steps[i + 1].At == step.At;
        if (decision.Release && !nextAsksMeanwhile)
            rule.Released(start + step.At, step.ResidentMiB * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapReleaseRuleTest, testing::ValuesIn(ReleaseCases),
                         [](const testing::TestParamInfo<TReleaseCase>& info) { return info.param.Name; });

} // namespace

// The process's resident size as the rule reads it agrees with the kernel's report, and follows
// pages that become resident.
TEST(HeapMemoryTest, ProcessResidentFollowsTouchedPages)
{
    const std::int64_t before = ProcessResidentKiB();
    ASSERT_GT(before, 0);
    EXPECT_NEAR(double(before), double(ResidentKiB()), 4096.0);
    void* block = Touched(std::size_t(32) << 20);
    EXPECT_GE(ProcessResidentKiB() - before, 30 * 1024);
    std::free(block);
}

namespace {

struct TSetUpCase
{
    const char* Name;
    int Processors;
    int Arenas;
    std::size_t TrimThreshold;
};

constexpr std::size_t MiB = std::size_t(1) << 20;

// A processor an arena, up to the bound; the arenas' ends share one budget, each within its limits.
const TSetUpCase SetUpCases[] = {
    {"NoProcessorStillGetsTheMainArena", 0, 1, 8 * MiB},
    {"OneProcessor", 1, 1, 8 * MiB},
    {"FourProcessors", 4, 4, 8 * MiB},
    {"EightProcessors", 8, 8, 4 * MiB},
    {"FifteenProcessors", 15, 15, 32 * MiB / 15},
    {"SixtyFourProcessorsReachTheBound", 64, 64, 1 * MiB},
    {"MoreProcessorsThanTheBound", 128, 64, 1 * MiB},
};

class HeapSetUpRuleTest : public testing::TestWithParam<TSetUpCase>
{};

TEST_P(HeapSetUpRuleTest, ArenasFollowTheProcessors)
{
    const TSetUpCase& expected = GetParam();
    const THeapSetUp setUp = HeapSetUpForProcessors(expected.Processors);
    EXPECT_EQ(setUp.Arenas, expected.Arenas);
    EXPECT_EQ(setUp.MmapThreshold, 32 * MiB);
    EXPECT_EQ(setUp.TrimThreshold, expected.TrimThreshold);
    EXPECT_FALSE(setUp.FastBins);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapSetUpRuleTest, testing::ValuesIn(SetUpCases),
                         [](const testing::TestParamInfo<TSetUpCase>& info) { return info.param.Name; });

// The arenas the C library has made so far, the main one included.
int ArenaCount()
{
    char* text = nullptr;
    std::size_t length = 0;
    FILE* stream = ::open_memstream(&text, &length);
    if (!stream)
        return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

// Confines this process to its first PROCESSORS processors (all with 0), sets the heap up as
// the program does at its start and starts more allocating threads than any bound of arenas;
// prints what it finds and ends the process.
[[noreturn]] void CountArenasAfterTheSetUp(int processors)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        std::_Exit(3);
    if (processors > 0) {
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        if (::sched_setaffinity(0, sizeof chosen, &chosen) != 0)
            std::_Exit(3);
    }
    const int before = ArenaCount();
    SetUpHeapForScanPools();
    const int threadCount = MaxArenas + 8;
    std::latch allAllocated(threadCount);
    std::latch counted(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&allAllocated, &counted] {
            // Larger than the per-thread cache serves, so the thread takes an arena.
            void* block = Touched(std::size_t(64) << 10);
            allAllocated.count_down();
            counted.wait();
            std::free(block);
        });
    allAllocated.wait();
    std::fprintf(stderr, "arenas before %d, after %d, pool workers %d\n", before, ArenaCount(),
                 int(ScanPoolWorkers()));
    counted.count_down();
    for (std::thread& thread : threads)
        thread.join();
    std::fflush(stderr);
    std::_Exit(0);
}

struct TAppliedCase
{
    const char* Name;
    // 0: every processor the test may use.
    int Processors;
};

const TAppliedCase AppliedCases[] = {{"OneProcessor", 1}, {"FourProcessors", 4}, {"EveryProcessor", 0}};

class HeapSetUpAppliedTest : public testing::TestWithParam<TAppliedCase>
{};

// In a process of its own, as the library fixes its arena limit once: the program's set-up makes
// the arenas of the rule for the processors it may use, on which its pools start their workers.
TEST_P(HeapSetUpAppliedTest, ArenasAreThoseOfTheProcessorsThePoolsUse)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int available = CPU_COUNT(&allowed);
    const int processors = GetParam().Processors > 0 ? GetParam().Processors : available;
    if (processors > available)
        GTEST_SKIP() << "the test may use only " << available << " processors";
    const int workers = 2 * processors;
    const std::string expected = "arenas before 1, after " +
                                 std::to_string(HeapSetUpForProcessors(processors).Arenas) +
                                 ", pool workers " + std::to_string(workers) + "\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CountArenasAfterTheSetUp(GetParam().Processors), testing::ExitedWithCode(0), expected);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapSetUpAppliedTest, testing::ValuesIn(AppliedCases), CaseName);

} // namespace
