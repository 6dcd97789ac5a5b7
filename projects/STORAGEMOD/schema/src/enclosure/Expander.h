// Schema::Expander: a SAS expander reached through a RAID controller, on the controller or in one
// of its enclosures, created from an address of the controller's device table: SCSI and SMP
// requests go to its address, BMIC commands through the parent. Its identity is its address
// (DeviceAddress::IsSameDevice). Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_EXPANDER and
// ATTR_NAME_DEVICE_NUMBER (address field 19). Id text: the adapter's id, ",E:" and the device
// number; a rediscovered expander changes only through the attribute merge.
// As Core::Device (the tree mutex); the transports as theirs.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class Expander : public Common::CloneableInherit<Core::DeviceComposite,
                                                 Common::shared_ptr<Core::Device>, Expander>,
                 public BMICForwardDevice,
                 public ConcreteSCSIDevice,
                 public DeviceOperationRegistry<Expander> {
public:
    // The SCSI transport on address; publishes the type and the device number.
    explicit Expander(const std::string& address);
    // The device part (attributes) and the address; new mutex, no children (Clone).
    Expander(const Expander& other);
    ~Expander() override;

    // DeviceAddress::GetDeviceNumber of the address.
    std::uint16_t GetDeviceNumber() const;

    // Same controller path and target.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorExpander's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;
};

}  // namespace Schema
