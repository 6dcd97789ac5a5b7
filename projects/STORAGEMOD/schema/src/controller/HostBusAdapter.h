// Schema::HostBusAdapter: a storage adapter not driven as a RAID controller (a CSMI host bus
// adapter, an NVMe device, a plain HBA the operating system reports).
//
// Host-bus-adapter discovery creates one per adapter directly below the root and describes it by
// attributes; SCSI, CSMI and pass-through requests go to its address (ConcreteSCSIDevice). It has
// no BMIC transport and adds no field.
//
// Publishes ATTR_NAME_TYPE = ATTR_VALUE_TYPE_HBA. Id text: "HBA:" followed by the first of
//   the decimal CRC-32 (zlib, start 0) of ATTR_NAME_DEVICE_NODE_NAME, then ":" and
//     ATTR_NAME_DEVICE_IDE_CHANNEL when that is present;
//   ATTR_NAME_WWN_PORT;
//   the first entry of the list ATTR_NAME_SAS_ADDRESS (an empty list gives an empty text);
//   the PCI domain, bus and device that are present, each followed by "_", then the function;
//   ATTR_NAME_DEVICE_ID, else ATTR_NAME_SUBSYSTEM_ID, else ATTR_NAME_MARKETING_NAME;
//   ":Fallthru:".
// Identity: equal unique ids. UpdateFrom is the base's. Operations reach it through
// Schema::VisitorHostBusAdapter.
//
// Thread-safety: as Core::Device (the tree mutex); the transport as its own.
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
