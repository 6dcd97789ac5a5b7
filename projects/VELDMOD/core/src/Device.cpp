#include "VELDMOD/core/src/Device.h"

namespace Core {

Device::~Device() {
    while (!associations_.Empty()) RemoveAssociation(associations_.Front());
}

bool Device::HasAssociation(const std::string& name) { return static_cast<bool>(GetAssociation(name)); }

Common::shared_ptr<DeviceAssociation> Device::GetAssociation(const std::string& name) {
    for (const auto& association : associations_)
        if (association->GetName() == name) return association;
    return Common::shared_ptr<DeviceAssociation>();
}

void Device::RemoveAssociationByName(const std::string& name) {
    if (HasAssociation(name)) RemoveAssociation(GetAssociation(name));
}

bool Device::AddAssociation(Common::shared_ptr<DeviceAssociation> association) {
    if (!association) return false;
    if (HasAssociation(association->GetName())) RemoveAssociation(GetAssociation(association->GetName()));
    if (association->DeviceCount() == 0) return false;
    associations_.PushBack(association);
    return true;
}

DeviceAssociationList::iterator Device::RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) {
    for (auto it = associations_.Begin(); it != associations_.End(); ++it)
        if (it->Get() == association.Get()) return associations_.Erase(it);
    return associations_.End();
}

}  // namespace Core
