#include "VELDMOD/core/src/DeviceAssociation.h"

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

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

Common::shared_ptr<Device> DeviceAssociationOperation::FindRoot(
    const Common::shared_ptr<Device>& device) {
    if (!device) return Common::shared_ptr<Device>();
    DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_MOD_ROOT));
    return finder.FindFirst(DeviceFinder::DIRECTION_UP);
}

std::uint32_t DeviceAssociationOperation::Associate(const Common::shared_ptr<Device>& source,
                                                    AssociationPredicate& predicate,
                                                    Common::shared_ptr<Device> root) {
    return AssociateWithType(source, predicate, partnerType_, root);
}

std::uint32_t DeviceAssociationOperation::AssociateWithType(
    const Common::shared_ptr<Device>& source, AssociationPredicate& predicate,
    const std::string& partnerType, Common::shared_ptr<Device> root) {
    if (!root) root = FindRoot(source);
    // A source outside a tree has no partners to be offered.
    if (!root || !source) return 0;
    DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(partnerType));
    DeviceList candidates;
    finder.FindAll(candidates, DeviceFinder::DIRECTION_DOWN);
    std::uint32_t links = 0;
    const std::uint32_t flags = predicate.GetFlags();
    for (const Common::shared_ptr<Device>& candidate : candidates) {
        if (!predicate.Match(source, candidate)) continue;
        if (flags & AssociationPredicate::kRecordOnSource) {
            Link(predicate.GetAssociationName(), source, candidate);
            ++links;
        }
        if (flags & AssociationPredicate::kRecordOnPartner) {
            Link(predicate.GetAssociationName(), candidate, source);
            ++links;
        }
    }
    return links;
}

std::uint32_t DeviceAssociationOperation::AssociateAll(const Common::shared_ptr<Device>& source,
                                                       const PredicateList& predicates,
                                                       Common::shared_ptr<Device> root) {
    if (!root) root = FindRoot(source);
    std::uint32_t links = 0;
    for (AssociationPredicate* predicate : predicates)
        if (predicate) links += Associate(source, *predicate, root);
    return links;
}

}  // namespace Core
