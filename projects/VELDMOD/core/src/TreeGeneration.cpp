#include "VELDMOD/core/src/TreeGeneration.h"

#include <mutex>

#include "COMMON/src/Synchronization.h"

namespace Core {

namespace Internal {
std::atomic<bool> g_treeChanged{false};
std::atomic<std::uint64_t> g_shapeChanges{0};
[[gnu::tls_model("initial-exec")]] constinit thread_local int t_changesUnnoted = 0;
}  // namespace Internal

namespace {
// A table: callers hold leaves of their own.
Common::Synchronization::TableMutex g_generationMutex;
std::atomic<std::uint64_t> g_generation{0};
// Set by the caller under the mutex from before it takes the flag until it has advanced the
// number.
std::atomic<bool> g_advancing{false};
}  // namespace

std::uint64_t TreeGeneration() {
    // With no change noted and nobody advancing, the number is current: most calls (a pass asks
    // it for every device) take no lock. A caller must not read the old number after another has
    // taken the flag but before it has advanced the number: the flag reads clear then, but
    // g_advancing, set before the flag was taken and cleared after the number moved, reads set
    // (every access is sequentially consistent).
    if (!Internal::g_treeChanged.load() && !g_advancing.load()) return g_generation.load();
    std::lock_guard<Common::Synchronization::TableMutex> lock(g_generationMutex);
    g_advancing.store(true);
    if (Internal::g_treeChanged.exchange(false)) g_generation.fetch_add(1);
    g_advancing.store(false);
    return g_generation.load();
}

}  // namespace Core
