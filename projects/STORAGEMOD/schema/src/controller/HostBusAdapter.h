// Schema::HostBusAdapter: a storage adapter not driven as a RAID controller (CSMI HBA, NVMe device,
// plain HBA), one per adapter directly below the root, described by attributes; SCSI, CSMI and
// pass-through requests go to its address; no BMIC transport. Publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_HBA. Id text "HBA:" and the first available of: the CRC-32 of
// ATTR_NAME_DEVICE_NODE_NAME (with ":" and the IDE channel when present); ATTR_NAME_WWN_PORT; the
// first ATTR_NAME_SAS_ADDRESS; the PCI numbers present joined by "_"; the device id, subsystem id
// or marketing name; ":Fallthru:". Identity: equal unique ids.
// As Core::Device (the tree mutex); the transport as its own.
#pragma once

#include <string>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class HostBusAdapter
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      HostBusAdapter>,
      public ConcreteSCSIDevice,
      public DeviceOperationRegistry<HostBusAdapter> {
public:
    // The SCSI transport on address; publishes the type.
    explicit HostBusAdapter(const std::string& address);
    // The device part (attributes) and the address; new mutex, no children (Clone).
    HostBusAdapter(const HostBusAdapter& other);
    ~HostBusAdapter() override;

    // Both unique ids equal.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorHostBusAdapter's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;
};

}  // namespace Schema
