// How many logical processors this process may run on.
#pragma once

// The logical processors of this process's affinity mask: a process confined to some of the
// computer's (taskset, a container's CPU set) counts only those, as its threads can run on no
// others. At least 1.
int LogicalProcessorCount();
