#include "browser/src/operations/TargetIdentity.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "browser/src/SALConstants.h"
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
std::string PickedDeviceRefusal(const std::string& id, std::uint64_t instance) {
    using Kind = KVTCOMMON::OperationAvailability::Kind;
    switch (KVTCOMMON::CheckPickedDevice(KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id),
                                         KVTCOMMON::PickedDevice{id, instance})) {
        case Kind::DeviceGone:
            return kErrorDeviceGone;
        case Kind::Offered:
            return std::string();
        default:
            return kErrorDeviceChanged;
    }
}

}  // namespace

void RecordOperationTargets() {
    std::vector<TargetRecord>& records = RecordedTargets();
    records.clear();
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    for (const std::string& id : globals.OperationDeviceIds)
        if (const Common::shared_ptr<Core::Device> device = globals.deviceManager.FindDevice(id))
            records.emplace_back(id, KVTCOMMON::InstanceNumberOf(device));
}

KVTCOMMON::PickedDevice PickedTarget(const Common::shared_ptr<Core::Device>& device) {
    KVTCOMMON::PickedDevice pick = KVTCOMMON::PickOf(device);
    for (const TargetRecord& record : RecordedTargets())
        if (record.first == pick.id) pick.instance = record.second;
    return pick;
}

std::string ChangedTargetsReason() {
    for (const TargetRecord& record : RecordedTargets()) {
        const std::string reason = PickedDeviceRefusal(record.first, record.second);
        if (!reason.empty()) return reason;
    }
    return std::string();
}

std::string IdentityOf(const std::string& id) {
    const Common::shared_ptr<Core::Device> device =
        KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    return device ? Common::UInt64ToString(KVTCOMMON::InstanceNumberOf(device)) : std::string();
}

OperationDetailsHandle StaleDevicePage(const std::string& operationId, const std::string& reason) {
    OperationDetailsHandle page(new OperationDetails(operationId));
    page->Notes.PushBack(OperationMessage("ERROR", reason));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    page->Status = "ExecutedWithError";
    page->InvalidateAllDeviceTypes();
    return page;
}

std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance) {
    std::uint64_t number = 0;
    if (instance.empty() || instance.size() > 19 ||
        instance.find_first_not_of("0123456789") != std::string::npos)
        return kErrorDeviceChanged;
    Common::ParseUInt64(number, instance);
    return PickedDeviceRefusal(id, number);
}

}  // namespace KVTSAL
