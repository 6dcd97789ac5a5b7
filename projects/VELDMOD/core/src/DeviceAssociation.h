// Associations: named relations from one device to a list of other devices (the data drives of an
// array, its spares, the devices on a port, ...), outside the containment of the device tree.
//
// Core::DeviceAssociation keeps its ASSOCIATION_* name and the related devices in the order
// received; it shares ownership of them and does not look for duplicates (the association
// operations do that, see DeviceAssociationOperation::Link). A device keeps at most one association
// per name; it receives them as a Core::DeviceAssociationSubscriber.
//
// Core::DeviceAssociationOperation is the base of the association operations (kind 3, action mask
// 7): it keeps the partner type (the ATTR_NAME_TYPE value of the devices it relates, or empty) and
// offers Link, the publish step every association operation ends with.
//
// Thread-safety: no locks; associations are built during reenumeration under its lock, and are
// read under the tree mutex of the device that holds them.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Core {

class Device;
class DeviceAssociation;

using DeviceList = Common::list<Common::shared_ptr<Device>>;
using DeviceAssociationList = Common::list<Common::shared_ptr<DeviceAssociation>>;

// Receiver of devices (discovered children, associated partners).
class DeviceSubscriber {
public:
    virtual ~DeviceSubscriber() = default;
    // Takes device; answers whether it was added as new.
    virtual bool ReceiveDevice(Common::shared_ptr<Device> device) = 0;
    // Removes device (compared by identity); answers the position after it, the end when absent.
    virtual DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) = 0;
};

class DeviceAssociation : public DeviceSubscriber {
public:
    // No devices.
    explicit DeviceAssociation(const std::string& name) : name_(name) {}
    ~DeviceAssociation() override = default;

    const std::string& GetName() const { return name_; }
    // Appends device at the end; always true.
    bool ReceiveDevice(Common::shared_ptr<Device> device) override;
    // Removes the first entry holding the same device object.
    DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) override;
    // Some entry holds the same device object.
    bool ContainsDevice(const Common::shared_ptr<Device>& device) const;

    DeviceList::iterator DevicesBegin() { return devices_.Begin(); }
    DeviceList::iterator DevicesEnd() { return devices_.End(); }
    DeviceList::const_iterator DevicesBegin() const { return devices_.Begin(); }
    DeviceList::const_iterator DevicesEnd() const { return devices_.End(); }
    std::size_t DeviceCount() const { return devices_.Size(); }

private:
    const std::string name_;
    DeviceList devices_;
};

// Receiver of associations (the device that holds them).
class DeviceAssociationSubscriber {
public:
    virtual ~DeviceAssociationSubscriber() = default;
    // Replaces an association of the same name; answers whether association was stored (an empty
    // one is not, and still removes the older one).
    virtual bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
    // Removes that association object; answers the position after it, the end when absent.
    virtual DeviceAssociationList::iterator RemoveAssociation(
        Common::shared_ptr<DeviceAssociation> association) = 0;
};

// Base of what hands associations to devices.
class DeviceAssociationPublisher {
public:
    virtual ~DeviceAssociationPublisher() = default;
    // owner.AddAssociation(association).
    static bool PublishAssociation(DeviceAssociationSubscriber& owner,
                                   Common::shared_ptr<DeviceAssociation> association) {
        return owner.AddAssociation(association);
    }
};

class DeviceAssociationOperation : public DeviceOperation, public DeviceAssociationPublisher {
public:
    // partnerType: ATTR_NAME_TYPE value of the devices to relate (may be empty). Action mask 7.
    explicit DeviceAssociationOperation(const std::string& partnerType);
    ~DeviceAssociationOperation() override = default;

    // KIND_ASSOCIATION.
    int GetKind() const override { return KIND_ASSOCIATION; }
    const std::string& GetPartnerType() const { return partnerType_; }

    // Records member in owner's association of that name: appended to an existing association
    // unless it already lists the same object, else in a new association handed to the owner.
    static void Link(const std::string& name, const Common::shared_ptr<Device>& owner,
                     const Common::shared_ptr<Device>& member);

private:
    const std::string partnerType_;
};

}  // namespace Core
