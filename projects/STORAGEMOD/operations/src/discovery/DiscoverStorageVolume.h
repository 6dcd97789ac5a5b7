// Operations::DiscoverStorageVolume: one Schema::StorageVolume per disk the system shows below the
// device's node (the child list the cache keeps per path): identity from the disk's address, disk
// number, bus type ("RAID", "SCSI"/"SCSIPT", "ATA", "NVME", else OTHER, exact), use flag
// ("YES"/"NO", else nothing), and the geometry the disk-properties query vouches for (bytes =
// blocks x block size when both are). A disk whose properties cannot be read is still placed.
// Always SUCCESS.
// Filter: on an array controller FilterOFAStatus(0) and a non-zero ATTR_NAME_PHYSICAL_DRIVE_COUNT;
// on an HBA some non-Quorvex drive below; else not applicable.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ArrayController and
// Schema::HostBusAdapter only (others PERFORM_NOT_REACHABLE). Under the device's tree mutex.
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
