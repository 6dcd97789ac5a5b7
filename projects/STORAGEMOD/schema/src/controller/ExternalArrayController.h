// Schema::ExternalArrayController: the controller of an external storage array behind a RAID
// controller, created by its discovery with its address: SCSI commands go to that address, BMIC
// commands to the parent controller (without a parent a send fails); associations link it to the
// remote volumes of its remote box. Publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER and ATTR_NAME_DEVICE_NUMBER (address field 19).
// Identity: DeviceAddress::IsSameDevice. Id text: the adapter's id, ",EAC:", the device number and
// ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX (or "noRemoteBoxIndex").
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

class ExternalArrayController
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      ExternalArrayController>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<ExternalArrayController> {
public:
    // The SCSI transport on address; publishes the type and the device number.
    explicit ExternalArrayController(const std::string& address);
    // The device part (attributes) and the address; new mutex, no children (Clone).
    ExternalArrayController(const ExternalArrayController& other);
    ~ExternalArrayController() override;

    // DeviceAddress::GetDeviceNumber of the address.
    std::uint16_t GetDeviceNumber() const;

    // Same controller path and target.
    bool IsSameDevice(Core::Device& other) override;
    // A tag and what IsSameDevice compares.
    bool GetIdentityKey(std::string& key) override;
    std::string GetIdText() override;
    // Schema::VisitorExternalArrayController's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE
    // otherwise.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;
};

}  // namespace Schema
