// Core::Device: the node of the device tree.
//
// A node carries its attributes (Core::AttributeSource), receives discovered devices
// (Core::DeviceSubscriber) and associations (Core::DeviceAssociationSubscriber), and offers its
// operations and accepts visitors (Core::OperationSource). This is the part of the node the
// operation, association and registry layer relies on: the associations it holds, at most one per
// ASSOCIATION_* name. Children, parent, the tree mutex, the runnable operations and their
// evaluation, and reenumeration are added on top of it by the device tree.
//
// Thread-safety: no locks here yet; callers serialise access to one node (the tree mutex).
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/OperationSource.h"

namespace Core {

class Device : public AttributePublisher,
               public AttributeSource,
               public DeviceSubscriber,
               public DeviceAssociationSubscriber,
               public OperationSource {
public:
    Device() = default;
    // Copies the attributes only (no associations).
    Device(const Device& other) : AttributePublisher(), AttributeSource(other) {}
    Device& operator=(const Device&) = delete;
    // Removes every association first, so that cycles through associated devices are broken.
    ~Device() override;

    // Associations in the order added.
    virtual DeviceAssociationList::iterator AssociationsBegin() { return associations_.Begin(); }
    virtual DeviceAssociationList::iterator AssociationsEnd() { return associations_.End(); }
    // An association of that name is held.
    virtual bool HasAssociation(const std::string& name);
    // The association of that name; empty when none.
    Common::shared_ptr<DeviceAssociation> GetAssociation(const std::string& name);
    // Removes the association of that name, when held.
    void RemoveAssociationByName(const std::string& name);

    // Removes an older association of the same name; stores association unless it lists no device.
    bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) override;
    // Unlinks that association object; the position after it, the end when not held.
    DeviceAssociationList::iterator RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) override;

private:
    DeviceAssociationList associations_;
};

}  // namespace Core
