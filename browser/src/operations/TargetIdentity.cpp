#include "browser/src/operations/TargetIdentity.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALGlobals.h"

namespace KVTSAL {

namespace {

using TargetRecord = std::pair<std::string, std::uint64_t>;

std::vector<TargetRecord>& RecordedTargets() {
    static auto* records = new std::vector<TargetRecord>();
    return *records;
}

// Why the device id names is not the object of that instance under that id any more; empty when
// it still is.
std::string Refusal(const std::string& id, std::uint64_t instance) {
    const Common::shared_ptr<Core::Device> device =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    if (!device || !device->IsValid()) return kErrorDeviceGone;
    if (device->GetInstanceNumber() != instance) return kErrorDeviceChanged;
    // A controller's manager entries (":CM", ":CC", ":EM") resolve to the controller itself.
    const std::string now = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    if (id != now && id.compare(0, now.size() + 1, now + ":") != 0) return kErrorDeviceChanged;
    return std::string();
}

}  // namespace

void RecordOperationTargets() {
    std::vector<TargetRecord>& records = RecordedTargets();
    records.clear();
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    for (const std::string& id : globals.operationTargets)
        if (const Common::shared_ptr<Core::Device> device = globals.deviceManager.FindDevice(id))
            records.emplace_back(id, device->GetInstanceNumber());
}

std::string ChangedTargetsReason() {
    for (const TargetRecord& record : RecordedTargets()) {
        const std::string reason = Refusal(record.first, record.second);
        if (!reason.empty()) return reason;
    }
    return std::string();
}

std::string IdentityOf(const std::string& id) {
    const Common::shared_ptr<Core::Device> device =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    return device ? Common::UInt64ToString(device->GetInstanceNumber()) : std::string();
}

std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance) {
    std::uint64_t number = 0;
    if (instance.empty() || instance.size() > 19 ||
        instance.find_first_not_of("0123456789") != std::string::npos)
        return kErrorDeviceChanged;
    Common::ParseUInt64(number, instance);
    return Refusal(id, number);
}

}  // namespace KVTSAL
