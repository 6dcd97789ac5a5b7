#include "FLASHMOD/operations/src/sep/DeviceWaiter.h"

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/DebugLog.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace Operations {

namespace {

constexpr std::uint8_t kSepKind = 6;

Core::DevicePtr WaiterAdapter(const Core::DevicePtr& device) {
    return device ? Schema::FindOwningAdapter(device->GetParent()) : Core::DevicePtr();
}

}  // namespace

void WaitForDeviceAfterReset(const std::function<bool()>& answered) {
    Platform::Clock& clock = Platform::Services::GetClock();
    clock.SleepMilliseconds(kDeviceWaitPauseMs);
    for (int remaining = kDeviceWaitSeconds; remaining >= 1;) {
        clock.SleepMilliseconds(kDeviceWaitPauseMs);
        remaining -= static_cast<int>(kDeviceWaitPauseMs / 1000);
        if (answered()) return;
    }
    Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                             "WARNING: Device did not answer ping after 375 seconds!");
}

DeviceWaiter::DeviceWaiter(Common::shared_ptr<Core::Device> sep) : device_(std::move(sep)) {
    const Core::DevicePtr adapter = WaiterAdapter(device_);
    behindArrayController_ =
        adapter && !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
    auto* sepNode = dynamic_cast<Schema::SEP*>(device_.Get());
    if (!behindArrayController_ || sepNode == nullptr) return;
    SEPIdentifyPlace place;
    ReadSEPIdentifyPlace(adapter, sepNode->GetDeviceNumber(), place);
    identity_ = SEPRecordedIdentity::Record(adapter, place);
}

DeviceWaiter::~DeviceWaiter() = default;

bool DeviceWaiter::Ping() {
    if (!behindArrayController_) return false;
    const Core::DevicePtr adapter = WaiterAdapter(device_);
    auto* scsi = dynamic_cast<ConcreteSCSIDevice*>(adapter.Get());
    if (scsi == nullptr) return false;
    PhysicalDeviceTable table(*scsi);
    for (auto it = table.Begin(kSepKind); it != table.End(kSepKind); ++it) {
        const Schema::SEP candidate(*it, false, "");
        SEPIdentifyPlace place;
        const bool read = ReadSEPIdentifyPlace(adapter, candidate.GetDeviceNumber(), place);
        if (identity_.MatchesAddress(place) || identity_.MatchesLocation(place)) return true;
        if (!read) break;
    }
    return false;
}

}  // namespace Operations
