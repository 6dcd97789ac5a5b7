// Process-wide policies an executable applies once as it starts, before the library runs: they
// change the whole process, so no library sets them on its own.
//
// Thread-safety: call from the start of main, before the program's own threads start.
#pragma once

namespace Platform {

// The allocator's policy: on glibc, no fast bins (M_MXFAST 0). The report engine builds its data
// trees on one thread and frees them on its rendering thread; with fast bins the freed blocks
// pile up there and every larger allocation of the building thread first merges them all, while
// without them a freed block is merged once, as it is freed (a report run of a large machine takes
// about a quarter less processor time). Blocks of 1 MiB and more are mapped on their own
// (M_MMAP_THRESHOLD fixed, not raised as large blocks are freed), so the report files' buffers go
// back to the system when they are let go instead of staying in the heap (a few MiB of a large
// report's peak). Elsewhere it does nothing.
void ApplyAllocationPolicy();

}  // namespace Platform
