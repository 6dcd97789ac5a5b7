/*
 * Counts the open scopes of each kind per thread, so scopes may nest and one thread's never affect
 * another's; the fault counter alone is shared by all threads.
 */
#include "COMMON/src/MainLane.h"

#include <atomic>
#include <cstdio>

#include "COMMON/src/DebugLog.h"

namespace Common {

namespace {

thread_local int t_beside = 0;
thread_local int t_held = 0;
std::atomic<std::uint64_t> g_faults{0};

}  // namespace

BesideMainLane::BesideMainLane() {
    ++t_beside;
}

BesideMainLane::~BesideMainLane() {
    --t_beside;
}

MainLaneHeld::MainLaneHeld() {
    ++t_held;
}

MainLaneHeld::~MainLaneHeld() {
    --t_held;
}

void ReachMainLaneState(const char* what) {
    // Beside the lane (t_beside 1) with t_held 0 is a fault; an open MainLaneHeld makes t_held 1
    // and it passes.
    if (t_beside == 0 || t_held > 0) return;
    g_faults.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "kvt: %s reached beside the main lane without its lock\n", what);
    DebugLog::Printf(DebugLog::CategoryGeneral, "%s reached beside the main lane without its lock",
                     what);
}

std::uint64_t MainLaneFaults() {
    return g_faults.load(std::memory_order_relaxed);
}

}  // namespace Common
