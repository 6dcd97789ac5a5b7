#include "VELDMOD/core/src/TreeGeneration.h"

#include <mutex>

namespace Core {

namespace Internal {
std::atomic<bool> g_treeChanged{false};
std::atomic<std::uint64_t> g_shapeChanges{0};
}  // namespace Internal

namespace {
std::mutex g_generationMutex;
std::uint64_t g_generation = 0;
}  // namespace

std::uint64_t TreeGeneration() {
    // One caller at a time: a second caller must not read the old number after the first one
    // has taken the flag but before it has advanced the number.
    std::lock_guard<std::mutex> lock(g_generationMutex);
    if (Internal::g_treeChanged.exchange(false)) ++g_generation;
    return g_generation;
}

}  // namespace Core
