/*
 * Keeps a process-wide list of rekey calls as text, appended to and emptied under one mutex.
 */
#include "CONFIGMOD/operations/src/transform/TransformStandIns.h"

#include <mutex>

#include "COMMON/src/Synchronization.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"

namespace Operations {

namespace {

Common::Synchronization::LeafMutex g_standInMutex;
std::vector<std::string>& StandInCalls() {
    // Allocated once and never deleted, so the list stays usable while other static objects are
    // destroyed at exit.
    static auto* calls = new std::vector<std::string>();
    return *calls;
}

void RecordStandIn(std::string call) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_standInMutex);
    StandInCalls().push_back(std::move(call));
}

}  // namespace

void RecordVolumeRekey(const Common::shared_ptr<Core::Device>&, std::uint16_t number,
                       Core::OperationReturn&) {
    RecordStandIn("rekey " + std::to_string(number));
}

std::vector<std::string> TakeStandInCalls() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_standInMutex);
    std::vector<std::string> calls;
    // Swapping with an empty vector reads and clears the list in one locked step.
    calls.swap(StandInCalls());
    return calls;
}

}  // namespace Operations
