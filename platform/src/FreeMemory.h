// Gives the heap's free memory back to the system, for a caller that has just let go of much of
// it (a report run's tree and buffers): on glibc the free memory of every malloc arena, the
// threads' arenas included, which would otherwise stay resident until those arenas are used
// again. Elsewhere it does nothing.
//
// Thread-safety: any thread, at any time; it takes the allocator's locks arena by arena.
#pragma once

namespace Platform {

void ReturnFreeMemory();

}  // namespace Platform
