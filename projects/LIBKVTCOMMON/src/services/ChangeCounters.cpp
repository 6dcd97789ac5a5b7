#include "LIBKVTCOMMON/src/services/ChangeCounters.h"

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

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

}  // namespace

ControllerCounter::ControllerCounter(Core::Device& device) {
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *device.GetTreeMutex());
    const std::string* address = nullptr;
    device.WalkUp([&address](Core::Device& at, const Common::shared_ptr<Core::Device>*) {
        const std::string* own = OwnCommandAddress(at);
        if (own == nullptr || own->empty()) return true;
        address = own;
        return false;
    });
    if (address != nullptr) counter_ = CommandCache::ControllerCountOf(*address);
}

std::uint64_t ControllerChangeCount(Core::Device& device) {
    return ControllerCounter(device).Count();
}

std::uint64_t ChangeCountsOf(Core::Device& top) {
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(
        *top.GetTreeMutex());
    std::uint64_t sum = ControllerChangeCount(top);
    for (auto it = top.ChildrenBegin(); it != top.ChildrenEnd(); ++it)
        if (*it) sum += ControllerChangeCount(**it);
    return sum;
}

}  // namespace KVTCOMMON
