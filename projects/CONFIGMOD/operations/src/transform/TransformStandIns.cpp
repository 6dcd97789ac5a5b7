#include "CONFIGMOD/operations/src/transform/TransformStandIns.h"

#include <mutex>

#include "CONFIGMOD/operations/src/ConfigKeys.h"

namespace Operations {

namespace {

std::mutex g_standInMutex;
std::vector<std::string>& StandInCalls() {
    static auto* calls = new std::vector<std::string>();
    return *calls;
}

void RecordStandIn(std::string call) {
    std::lock_guard<std::mutex> lock(g_standInMutex);
    StandInCalls().push_back(std::move(call));
}

}  // namespace

void RecordVolumeRekey(const Common::shared_ptr<Core::Device>&, std::uint16_t number,
                       Core::OperationReturn&) {
    RecordStandIn("rekey " + std::to_string(number));
}

std::vector<std::string> TakeStandInCalls() {
    std::lock_guard<std::mutex> lock(g_standInMutex);
    std::vector<std::string> calls;
    calls.swap(StandInCalls());
    return calls;
}

}  // namespace Operations
