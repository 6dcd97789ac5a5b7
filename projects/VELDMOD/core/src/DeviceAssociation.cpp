#include "VELDMOD/core/src/DeviceAssociation.h"

#include "VELDMOD/core/src/Device.h"

namespace Core {

bool DeviceAssociation::ReceiveDevice(Common::shared_ptr<Device> device) {
    devices_.PushBack(device);
    return true;
}

DeviceList::iterator DeviceAssociation::RemoveDevice(Common::shared_ptr<Device> device) {
    for (auto it = devices_.Begin(); it != devices_.End(); ++it)
        if (it->Get() == device.Get()) return devices_.Erase(it);
    return devices_.End();
}

bool DeviceAssociation::ContainsDevice(const Common::shared_ptr<Device>& device) const {
    for (const auto& held : devices_)
        if (held.Get() == device.Get()) return true;
    return false;
}

DeviceAssociationOperation::DeviceAssociationOperation(const std::string& partnerType)
    : DeviceOperation(7), partnerType_(partnerType) {}

void DeviceAssociationOperation::Link(const std::string& name,
                                      const Common::shared_ptr<Device>& owner,
                                      const Common::shared_ptr<Device>& member) {
    if (!owner || !member) return;
    if (owner->HasAssociation(name)) {
        Common::shared_ptr<DeviceAssociation> association = owner->GetAssociation(name);
        if (association && !association->ContainsDevice(member)) association->ReceiveDevice(member);
        return;
    }
    Common::shared_ptr<DeviceAssociation> association(new DeviceAssociation(name));
    association->ReceiveDevice(member);
    PublishAssociation(*owner, association);
}

}  // namespace Core
