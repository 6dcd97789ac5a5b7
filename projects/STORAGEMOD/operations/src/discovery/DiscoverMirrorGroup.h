// Operations::DiscoverMirrorGroup: places the mirror groups of a logical drive below it.
//
// For a logical drive whose ATTR_NAME_RAID is RAID 1, 1TVL, 10 or 10TVL (any other level, or none,
// sends nothing), MIRROR DRIVE PAIR INFO (5Dh) is read through the drive's BMIC transport and its
// paired-drive table combined with the data drives of the owning array (PairedDriveGroups.h): RAID
// 1 and 10 give one group per mirrored pair, 10TVL the groups the table names, 1TVL three groups,
// one per copy of the data. The groups are handed to the logical drive in ascending number; one it
// already holds takes the new members. A failed command, an incomplete table or no owning array
// give no group; the result is always ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is the null filter. It serves Schema::LogicalDrive only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverMirrorGroup : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverMirrorGroup();
    ~DiscoverMirrorGroup() override;

    const char* GetName() const override { return OPERATION_DISCOVER_MIRROR_GROUPS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

}  // namespace Operations
