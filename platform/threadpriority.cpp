// Scheduling priority of the calling thread, as the per-thread nice value.
#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Nice values for idle, lowest, below normal, normal, above normal, highest, time critical.
// Each step is a few nice levels, so "lowest" still gets a share when the machine is busy.
constexpr int NiceValues[ThreadPriorityCount] = {19, 10, 5, 0, -5, -10, -20};

} // namespace

int ThreadPriorityNiceValue(int priorityIndex)
{
    if (priorityIndex < 0 || priorityIndex >= ThreadPriorityCount)
        priorityIndex = ThreadPriorityNormal;
    return NiceValues[priorityIndex];
}

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

bool SetCurrentThreadPriority(int priorityIndex)
{
    // On Linux the nice value belongs to the thread, addressed by its kernel thread id.
    const auto tid = static_cast<id_t>(CurrentThreadId());
    return ::setpriority(PRIO_PROCESS, tid, ThreadPriorityNiceValue(priorityIndex)) == 0;
}

int CurrentThreadNiceValue()
{
    const auto tid = static_cast<id_t>(CurrentThreadId());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    return errno == 0 ? nice : 0;
}
