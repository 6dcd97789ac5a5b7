// Operations::DiscoverHostBusAdapter: places the storage adapters not driven as RAID controllers
// below the root: the CSMI adapters, NVMe devices and other adapters StorageAdapterIterator lists,
// in that order, each a Schema::HostBusAdapter described from its device address alone (no
// command): types, PCI numbers (not the all-F "no value"), slot, identifiers, names from the
// maker's tables (else the system's description, else "Host Bus Adapter"), status OK, versions;
// empty texts are not published. Only an adapter whose PCI location is exactly 10 characters is
// handed over; the root keeps one node per unique id ("HBA:" + CRC-32 of the node name). Always
// SUCCESS.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ModRoot only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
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
