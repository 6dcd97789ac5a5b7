// Operations::DiscoverMirrorGroup: the mirror groups of a RAID 1, 1TVL, 10 or 10TVL logical drive
// (other levels send nothing), from MIRROR DRIVE PAIR INFO (5Dh) and the array's data drives
// (PairedDriveGroups.h): RAID 1 and 10 one group per pair, 10TVL the groups the table names, 1TVL
// three, one per copy. Handed over in ascending number (a held group takes the new members). A
// failed command, incomplete table or no array gives none; always SUCCESS.
// Discovery (kind 2, action mask 7, top-down); null filter; serves Schema::LogicalDrive only
// (others PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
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
