// The generation of the device trees: a number that advances after any change of a device that
// could alter what is read from a tree (attributes, children, associations, deleted marks,
// operation lists), after every reenumeration and after every operation run (whose answer comes
// from the hardware). Answers built from a tree stay good while the
// generation they were built under is still the current one (the browser layer's reply cache).
//
// Device mutators call NoteTreeChange once they have made their change; TreeGeneration answers
// the generation, advancing it when a change was noted since the last call. A change noted after
// a mutation has returned is therefore seen by every TreeGeneration call that starts later. The
// number is process-wide (one for every tree: a change in any of them counts).
//
// Thread-safety: both are safe from any thread. NoteTreeChange is a load and, only on the first
// change after a TreeGeneration call, a store: writers in parallel passes share the flag's cache
// line read-only once it is set.
#pragma once

#include <atomic>
#include <cstdint>

namespace Core {

namespace Internal {
extern std::atomic<bool> g_treeChanged;
extern std::atomic<std::uint64_t> g_shapeChanges;
}  // namespace Internal

inline void NoteTreeChange() {
    if (!Internal::g_treeChanged.load()) Internal::g_treeChanged.store(true);
}

std::uint64_t TreeGeneration();

// The shape of the trees: how many times a child joined or left a device's child list, in any
// tree. What is computed from a tree's devices and their places alone (a count of its devices
// by type) still holds while this number is unchanged; attribute changes do not move it.
inline void NoteShapeChange() {
    Internal::g_shapeChanges.fetch_add(1, std::memory_order_relaxed);
}
inline std::uint64_t TreeShapeChanges() {
    return Internal::g_shapeChanges.load(std::memory_order_relaxed);
}

}  // namespace Core
