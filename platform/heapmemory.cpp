// The C library's heap: how many arenas the threads share, and handing freed pages back.
#include "platform/heapmemory.h"

// Any C library header names the library; only glibc has these controls.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void LimitHeapArenas()
{
#if defined(__GLIBC__)
    // Small blocks still come from each thread's own cache without a lock; the workers'
    // larger blocks (file bytes, decoded pictures) are a few per file.
    (void)mallopt(M_ARENA_MAX, 1);
#endif
}

void ReleaseFreeHeapMemory()
{
#if defined(__GLIBC__)
    (void)malloc_trim(0);
#endif
}
