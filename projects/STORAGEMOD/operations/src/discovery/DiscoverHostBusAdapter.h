// Operations::DiscoverHostBusAdapter: places the machine's storage adapters that are not driven as
// RAID controllers below the root.
//
// The CSMI adapters, NVMe devices and other adapters that StorageAdapterIterator lists, in that
// order, each become a Schema::HostBusAdapter described from its device address alone (no command
// is sent): adapter type, bus type, PCI domain, bus, device and function (each only when not the
// all-F "no value"), slot (the text after "S:", else ATTR_VALUE_SLOT_UNKNOWN), subsystem and
// device identifiers in decimal and as eight upper-case hexadecimal digits (0 when a field does
// not parse), the HBA name and model name from the maker's tables (else the operating system's
// description, else "Host Bus Adapter"), status OK, firmware and option ROM versions, serial
// number, node name and IDE channel; empty texts are not published. Only an adapter whose PCI
// location is exactly 10 characters is handed to the root, which keeps one node per unique id
// ("HBA:" + CRC-32 of the node name). The result is always ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverHostBusAdapter : public Schema::VisitorModRoot, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverHostBusAdapter();
    ~DiscoverHostBusAdapter() override;

    const char* GetName() const override { return OPERATION_DISCOVER_HOST_BUS_ADAPTERS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
