// Memory checks of the tests: the resident size of this process, and blocks whose pages are
// really resident.
#pragma once

#include "bench/residentmemory.h"

#include <cstdlib>
#include <cstring>

// A filled block, its pages resident. The compiler must not see that nobody reads them: it would
// drop the fill, and a block freed at once with it.
inline void* Touched(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    if (block)
        std::memset(block, 0x5a, bytes);
    asm volatile("" : : "r"(block) : "memory");
    return block;
}
