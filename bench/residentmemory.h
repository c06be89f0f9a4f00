// Resident memory of this process, now and at its peak, from the kernel's own accounting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

// The "VmRSS" (now) or "VmHWM" (peak) line of /proc/self/status, in KiB; -1 when unreadable.
inline std::int64_t StatusKiB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    std::int64_t kib = -1;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            long long value = 0;
            if (std::sscanf(line + keyLength + 1, "%lld", &value) == 1)
                kib = value;
            break;
        }
    std::fclose(status);
    return kib;
}

inline std::int64_t ResidentKiB()
{
    return StatusKiB("VmRSS");
}

inline std::int64_t PeakResidentKiB()
{
    return StatusKiB("VmHWM");
}
