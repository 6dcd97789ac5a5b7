/*
 * Keeps the hooks in a fixed array of atomic slots, null meaning free: adding swaps a hook into
 * the first free slot, while removing or running swaps it out, so no lock is needed.
 */
#include "COMMON/src/ImmediateEnd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Common {

namespace {

std::atomic<ImmediateEndHook> g_immediateEndHooks[kMaxImmediateEndHooks];

}  // namespace

bool AddImmediateEndHook(ImmediateEndHook hook) {
    for (std::atomic<ImmediateEndHook>& slot : g_immediateEndHooks) {
        ImmediateEndHook empty = nullptr;
        if (slot.compare_exchange_strong(empty, hook)) return true;
    }
    return false;
}

void RemoveImmediateEndHook(ImmediateEndHook hook) {
    for (std::atomic<ImmediateEndHook>& slot : g_immediateEndHooks) {
        // A failed compare_exchange_strong overwrites its expected value with the slot's, so each
        // slot needs a new copy.
        ImmediateEndHook added = hook;
        slot.compare_exchange_strong(added, nullptr);
    }
}

void RunImmediateEndHooks() {
    for (std::atomic<ImmediateEndHook>& slot : g_immediateEndHooks)
        if (const ImmediateEndHook hook = slot.exchange(nullptr)) hook();
}

void EndAtOnce(int code) {
    RunImmediateEndHooks();
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace Common
