// The C library's heap: how the threads share it, and handing freed pages back.
#include "platform/heapmemory.h"

// Any C library header names the library; only glibc has these controls.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

std::mutex RuleMutex;
THeapReleaseRule Rule;

} // namespace

THeapSetUp HeapSetUpForProcessors(int processors)
{
    THeapSetUp setUp;
    setUp.Arenas = std::clamp(processors, 1, MaxArenas);
    setUp.MmapThreshold = HeapMmapThreshold;
    setUp.TrimThreshold =
        std::clamp(ArenaEndsBudget / std::size_t(setUp.Arenas), MinTrimThreshold, MaxTrimThreshold);
    setUp.FastBins = false;
    return setUp;
}

THeapSetUp SetUpHeap(const THeapSetUp& setUp)
{
    THeapSetUp applied;
#if defined(__GLIBC__)
    if (setUp.Arenas > 0 && mallopt(M_ARENA_MAX, setUp.Arenas) == 1)
        applied.Arenas = setUp.Arenas;
    if (!setUp.FastBins && mallopt(M_MXFAST, 0) == 1)
        applied.FastBins = false;
    // A 32-bit library refuses a threshold above half the size of its arena heaps; a fixed trim
    // threshold alone would then pin the mmap threshold at its lowest, so both stay its own.
    if (setUp.MmapThreshold > 0) {
        if (mallopt(M_MMAP_THRESHOLD, int(setUp.MmapThreshold)) == 0)
            return applied;
        applied.MmapThreshold = setUp.MmapThreshold;
    }
    if (setUp.TrimThreshold > 0 && mallopt(M_TRIM_THRESHOLD, int(setUp.TrimThreshold)) == 1)
        applied.TrimThreshold = setUp.TrimThreshold;
#else
    (void)setUp;
#endif
    return applied;
}

std::int64_t ProcessResidentKiB()
{
    // Pages: size, then resident. Read into the stack: the heap's lock may be what we wait for.
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[128];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    long long sizePages = 0;
    long long residentPages = 0;
    if (std::sscanf(text, "%lld %lld", &sizePages, &residentPages) != 2)
        return -1;
    return residentPages * (::sysconf(_SC_PAGESIZE) / 1024);
}

THeapReleaseRule::TDecision THeapReleaseRule::Decide(TClock::time_point now, std::int64_t residentKiB)
{
    TDecision decision;
    if (!m_lastRelease) {
        decision.Release = true;
        m_lastRelease = now;
        m_lowestKiB = residentKiB;
        return decision;
    }
    m_lowestKiB = std::min(m_lowestKiB, residentKiB);
    if (residentKiB - m_lowestKiB < GrowthKiB)
        return decision;
    const auto since = now - *m_lastRelease;
    if (since >= Interval) {
        decision.Release = true;
        // Another idle thread asking meanwhile waits for this release, not one of its own.
        m_lastRelease = now;
    } else
        decision.Wait = std::max(std::chrono::milliseconds(1),
                                 std::chrono::ceil<std::chrono::milliseconds>(Interval - since));
    return decision;
}

void THeapReleaseRule::Released(TClock::time_point now, std::int64_t residentKiB)
{
    m_lastRelease = now;
    m_lowestKiB = residentKiB;
}

void ReleaseFreeHeapMemory()
{
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
    const std::int64_t resident = ProcessResidentKiB();
    std::scoped_lock locker(RuleMutex);
    Rule.Released(THeapReleaseRule::TClock::now(), resident);
}

std::chrono::milliseconds ReleaseFreeHeapMemoryIfItPays()
{
    THeapReleaseRule::TDecision decision;
    {
        std::scoped_lock locker(RuleMutex);
        decision = Rule.Decide(THeapReleaseRule::TClock::now(), ProcessResidentKiB());
    }
    if (decision.Release)
        ReleaseFreeHeapMemory();
    return decision.Wait;
}
