// Scheduling priority of the calling thread, as the per-thread nice value.
#pragma once

#include <cstdint>

// Priority indices, in the platform's order with idle first: 0 idle, 1 lowest, 2 below
// normal, 3 normal, 4 above normal, 5 highest, 6 time critical.
constexpr int ThreadPriorityCount = 7;
constexpr int ThreadPriorityNormal = 3;

// Nice value of a priority index (19 idle ... 0 normal ... -20 time critical); an index
// outside 0..6 counts as normal.
int ThreadPriorityNiceValue(int priorityIndex);

// Gives the calling thread (only it, not the process) the nice value of priorityIndex. A
// raise the system refuses (an unprivileged user may only lower priority) is ignored: the
// thread keeps its current value and the result is false.
bool SetCurrentThreadPriority(int priorityIndex);

// The calling thread's nice value.
int CurrentThreadNiceValue();

// The calling thread's kernel thread id.
std::uint32_t CurrentThreadId();
