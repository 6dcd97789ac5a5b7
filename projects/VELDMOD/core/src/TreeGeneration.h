// The generation of the device trees: a process-wide number that advances after any change that
// could alter what is read from a tree (attributes, children, associations, deleted marks,
// operation lists), every reenumeration and every operation run. Answers built under a generation
// stay good while it is current (the browser layer's reply cache).
// Device mutators call NoteTreeChange after their change; TreeGeneration answers the generation,
// advancing it when a change was noted since the last call, so every later call sees a finished
// mutation.
// Thread-safety: both are safe from any thread; NoteTreeChange stores only on the first change
// after a TreeGeneration call, so parallel writers share the flag's cache line read-only.
#pragma once

#include <atomic>
#include <cstdint>

namespace Core {

namespace Internal {
extern std::atomic<bool> g_treeChanged;
extern std::atomic<std::uint64_t> g_shapeChanges;
[[gnu::tls_model("initial-exec")]] extern constinit thread_local int t_changesUnnoted;
}  // namespace Internal

inline void NoteTreeChange() {
    if (Internal::t_changesUnnoted == 0 && !Internal::g_treeChanged.load())
        Internal::g_treeChanged.store(true);
}

std::uint64_t TreeGeneration();

// Open on a thread while the verify mode reads a tree again to compare it with what was kept: the
// changes the thread makes meanwhile are not noted (a read that finds what was kept changes
// nothing an answer was built from). Its caller notes a change itself when the two differ.
class TreeChangesUnnoted {
public:
    TreeChangesUnnoted() { ++Internal::t_changesUnnoted; }
    ~TreeChangesUnnoted() { --Internal::t_changesUnnoted; }
    TreeChangesUnnoted(const TreeChangesUnnoted&) = delete;
    TreeChangesUnnoted& operator=(const TreeChangesUnnoted&) = delete;
};

// The shape of the trees: how many times a child joined or left a device's child list, in any
// tree. What is computed from a tree's devices and their places alone (a count of its devices
// by type) still holds while this number is unchanged; attribute changes do not move it.
inline void NoteShapeChange() {
    if (Internal::t_changesUnnoted == 0)
        Internal::g_shapeChanges.fetch_add(1, std::memory_order_relaxed);
}
inline std::uint64_t TreeShapeChanges() {
    return Internal::g_shapeChanges.load(std::memory_order_relaxed);
}

}  // namespace Core
