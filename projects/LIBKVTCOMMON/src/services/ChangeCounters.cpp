#include "LIBKVTCOMMON/src/services/ChangeCounters.h"

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace KVTCOMMON {

namespace {

// The command address of device itself; null when it has none.
const std::string* OwnCommandAddress(Core::Device& device) {
    if (const auto* bmic = dynamic_cast<const ConcreteBMICDevice*>(&device))
        return &bmic->GetDevicePath();
    if (const auto* scsi = dynamic_cast<const ConcreteSCSIDevice*>(&device))
        return &scsi->GetDevicePath();
    if (const auto* ata = dynamic_cast<const ConcreteATADevice*>(&device))
        return &ata->GetDevicePath();
    if (const auto* csmi = dynamic_cast<const ConcreteCSMIDevice*>(&device))
        return &csmi->GetDevicePath();
    if (const auto* nvme = dynamic_cast<const ConcreteNVMEDevice*>(&device))
        return &nvme->GetDevicePath();
    return nullptr;
}

// The command address of device or of its nearest parent that has one; empty when none has.
std::string CommandAddressAbove(Core::Device& device) {
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *device.GetTreeMutex());
    const std::string* address = nullptr;
    device.WalkUp([&address](Core::Device& at, const Common::shared_ptr<Core::Device>*) {
        const std::string* own = OwnCommandAddress(at);
        if (own == nullptr || own->empty()) return true;
        address = own;
        return false;
    });
    return address != nullptr ? *address : std::string();
}

}  // namespace

ControllerCounter::ControllerCounter(Core::Device& device) {
    const std::string address = CommandAddressAbove(device);
    if (!address.empty()) counter_ = CommandCache::ControllerCountOf(address);
}

std::string ControllerNodePath(Core::Device& device) {
    const std::string address = CommandAddressAbove(device);
    return address.empty() ? std::string()
                           : DeviceAddress::Parsed(address).RouteField(DeviceAddress::kNodePath);
}

std::uint64_t ControllerChangeCount(Core::Device& device) {
    return ControllerCounter(device).Count();
}

}  // namespace KVTCOMMON
