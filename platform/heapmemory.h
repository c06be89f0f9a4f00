// The C library's heap: how many arenas the threads share, and handing freed pages back.
#pragma once

// Once at the start of the program, before any thread starts. The C library gives threads
// that allocate at the same time arenas of their own, up to eight per processor, and gives
// back the free space at the top of such an arena only when it exceeds a limit that grows with
// the largest block freed (up to 64 MB); a scan's many workers would each leave one behind.
// All threads share the main heap instead, whose free pages ReleaseFreeHeapMemory can return.
void LimitHeapArenas();

// Returns the free pages of the heap to the system, so that the memory a finished piece of
// work used does not stay resident. Costs a walk of the heap's free lists under its lock: call
// it when the work is over (a pool's workers ended, a loader out of requests), not per item.
void ReleaseFreeHeapMemory();
