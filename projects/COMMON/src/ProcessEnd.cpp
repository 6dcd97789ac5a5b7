/*
 * One process-wide atomic flag holds the state, so a repeated begin or take-back changes nothing
 * further.
 */
#include "COMMON/src/ProcessEnd.h"

#include <atomic>

namespace Common {

namespace {

std::atomic<bool> g_endBegun{false};

}  // namespace

void BeginProcessEnd() {
    g_endBegun = true;
}

void TakeBackProcessEnd() {
    g_endBegun = false;
}

bool ProcessEndBegun() {
    return g_endBegun.load();
}

}  // namespace Common
