// How many logical processors this process may run on.
#include "platform/processors.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

int LogicalProcessorCount()
{
    // A fixed mask holds 1024 processors; beyond that the mask grows until it holds every
    // processor the kernel knows of.
    cpu_set_t fixed;
    CPU_ZERO(&fixed);
    if (::sched_getaffinity(0, sizeof fixed, &fixed) == 0)
        return CPU_COUNT(&fixed) > 0 ? CPU_COUNT(&fixed) : 1;
    for (int processors = 2 * CPU_SETSIZE, error = errno; error == EINVAL && processors <= (1 << 20);
         processors *= 2) {
        cpu_set_t* mask = CPU_ALLOC(processors);
        if (!mask)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(processors);
        const bool read = ::sched_getaffinity(0, bytes, mask) == 0;
        error = errno;
        const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
        CPU_FREE(mask);
        if (read)
            return count > 0 ? count : 1;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}
