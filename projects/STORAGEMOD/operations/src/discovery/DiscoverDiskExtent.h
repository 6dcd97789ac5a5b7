// Operations::DiscoverDiskExtent: finds the disk extents of a volume.
//
// One Schema::DiskExtent per partition of the volume's disk, in the disk's order, from the
// operating system's drive layout (no controller command): number, offset, size, mount points,
// name and dynamic-disk flag, and the partition's GUID and type GUID texts (present and empty on
// an MBR disk). A disk that cannot be read, or a raw one, gets none. Always
// ATTR_VALUE_STATUS_SUCCESS. Filter: FilterOFAStatus(0) on the nearest array controller above.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::StorageVolume only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
