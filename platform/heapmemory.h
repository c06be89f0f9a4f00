// The C library's heap: how the threads share it, and handing freed pages back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

// How the heap is set up. Zero (and FastBins true) leaves a setting to the C library.
struct THeapSetUp
{
    // Arenas the threads share; the library makes up to eight per processor.
    int Arenas = 0;
    // Blocks from this size on get pages of their own, which go back to the system when freed.
    // Set, it stops the library from moving it (and the trim threshold) with the largest block
    // freed so far; left to the library, it starts at 128 KiB.
    std::size_t MmapThreshold = 0;
    // Free space at the end of an arena beyond this goes back to the system when a block is
    // freed. The library lets it grow to 64 MB an arena, and a release cannot return it from an
    // arena other than the main one.
    std::size_t TrimThreshold = 0;
    // Small blocks freed wait in fast bins, unmerged with their free neighbours, until a large
    // request or a release merges them. Merged by a release, a free end that forms then is never
    // trimmed in an arena other than the main one and stays resident (tens of MB after some
    // scans). Without fast bins every freed block merges at once, and the free end is trimmed
    // as it forms.
    bool FastBins = true;
};

// The set-up for a program whose busiest work (a scan's pools) runs on PROCESSORS logical
// processors: an arena for each, up to MaxArenas. Fewer arenas make the workers wait on each
// other's arena lock for the decoders' many mid-sized blocks; more make each arena fault its own
// pages in afresh, which measured slower than the lock waits they save (an arena a worker, two a
// processor, against one a processor). Both thresholds are fixed: an mmap threshold at
// the library's own ceiling keeps a whole decoded picture in the arenas, reused without new
// pages (a low one made every decode fault its buffers in afresh), and the trim threshold is
// ArenaEndsBudget shared out among the arenas, within [MinTrimThreshold, MaxTrimThreshold], as
// the free end each arena keeps stays resident: a release cannot return it from an arena other
// than the main one. No fast bins, so that no free end escapes the trim threshold.
THeapSetUp HeapSetUpForProcessors(int processors);
inline constexpr int MaxArenas = 64;
inline constexpr std::size_t HeapMmapThreshold = std::size_t(32) << 20;
inline constexpr std::size_t ArenaEndsBudget = std::size_t(32) << 20;
inline constexpr std::size_t MinTrimThreshold = std::size_t(1) << 20;
inline constexpr std::size_t MaxTrimThreshold = std::size_t(8) << 20;

// Once at the start of the program, before any thread allocates: the library fixes its arena
// limit when the first thread but the main one allocates. Returns what the library took, zero
// for each setting left to it.
THeapSetUp SetUpHeap(const THeapSetUp& setUp);

// Returns the free pages of the heap to the system now, so that the memory a finished piece
// of work used does not stay resident. Costs a walk of every free block under the heap's
// locks, one system call per free block of a page or more, even those already given back,
// while any thread that allocates waits: call it when a large piece of work is over (a
// scan's pools have ended), never per item.
void ReleaseFreeHeapMemory();

// When a release pays: the process's resident memory grew by a real amount since the last
// release (or since its lowest point after it, as memory freed to the system counts), and a
// release costs the other threads at most one wait about every Interval. The workers ask only
// after IdleDelay without work, so that none is made while the user walks through the results.
class THeapReleaseRule
{
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::int64_t GrowthKiB = 16 * 1024;
    static constexpr std::chrono::milliseconds Interval{1000};
    static constexpr std::chrono::milliseconds IdleDelay{1000};

    // What an idle thread does now with the process RESIDENT_KIB: release (Release), come
    // back after Wait (a growth worth it, too soon after the last release), or nothing.
    struct TDecision
    {
        bool Release = false;
        std::chrono::milliseconds Wait{0};
    };
    TDecision Decide(TClock::time_point now, std::int64_t residentKiB);
    // A release ended at NOW, leaving RESIDENT_KIB.
    void Released(TClock::time_point now, std::int64_t residentKiB);

private:
    std::optional<TClock::time_point> m_lastRelease;
    std::int64_t m_lowestKiB = 0;
};

// This process's resident memory in KiB from the kernel's counters, without allocating;
// -1 when unreadable.
std::int64_t ProcessResidentKiB();

// For a worker out of work (a preview loader, the thumbnail maker), holding no lock: releases
// the free pages when the process-wide rule says it pays. Returns how long to wait, idle, before
// asking again; zero when nothing is left to do.
std::chrono::milliseconds ReleaseFreeHeapMemoryIfItPays();

// A worker's idle step: waits on WAKE for IdleDelay, then asks, and while the answer is to wait,
// waits that long; it returns as soon as WORK_WAITING (checked under LOCKER's mutex) turns true.
// LOCKER is unlocked on entry and on return.
template <class TPredicate>
void ReleaseFreeHeapMemoryWhileIdle(std::unique_lock<std::mutex>& locker, std::condition_variable& wake,
                                    TPredicate workWaiting)
{
    std::chrono::milliseconds wait = THeapReleaseRule::IdleDelay;
    do {
        locker.lock();
        const bool woken = wake.wait_for(locker, wait, workWaiting);
        locker.unlock();
        if (woken)
            return;
        wait = ReleaseFreeHeapMemoryIfItPays();
    } while (wait.count() > 0);
}
