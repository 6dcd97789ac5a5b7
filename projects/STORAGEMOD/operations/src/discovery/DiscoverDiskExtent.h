// Operations::DiscoverDiskExtent: one Schema::DiskExtent per partition of a volume's disk, in the
// disk's order, from the system's drive layout (no controller command): number, offset, size, mount
// points, name, dynamic flag, GUID and type GUID (empty on an MBR disk). An unreadable or raw disk
// gets none. Always SUCCESS. Filter: FilterOFAStatus(0) on the nearest array controller above.
// Discovery (kind 2, action mask 7, top-down); serves Schema::StorageVolume only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverDiskExtent : public Schema::VisitorStorageVolume, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverDiskExtent();
    ~DiscoverDiskExtent() override;

    const char* GetName() const override { return OPERATION_DISCOVER_DISK_EXTENTS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageVolume& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
