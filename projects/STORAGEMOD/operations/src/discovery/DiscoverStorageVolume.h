// Operations::DiscoverStorageVolume: finds the operating system's volumes on a controller's or
// adapter's disks.
//
// One Schema::StorageVolume per disk the operating system shows below the device's node (the
// child list the command cache keeps per path): identity from the disk's address (unique id,
// model, serial, access name), its disk number, bus type ("RAID", "SCSI"/"SCSIPT", "ATA", "NVME",
// anything else OTHER, compared exactly), use flag ("YES"/"NO", anything else sets nothing) and
// the geometry the disk-properties query vouches for (usable bytes = blocks x block size when
// both are). A disk whose properties cannot be read is still placed. Always
// ATTR_VALUE_STATUS_SUCCESS.
//
// Filter: on an array controller FilterOFAStatus(0), then ATTR_NAME_PHYSICAL_DRIVE_COUNT absent or
// 0 is not applicable; on a host bus adapter, no non-Quorvex drive below it is not applicable.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController, Schema::HostBusAdapter only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverStorageVolume : public Schema::VisitorArrayController,
                              public Schema::VisitorHostBusAdapter,
                              public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverStorageVolume();
    ~DiscoverStorageVolume() override;

    const char* GetName() const override { return OPERATION_DISCOVER_STORAGE_VOLUMES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
