// Operations::DiscoverParityGroup: the parity groups of a RAID 50, 60, 10 or 10TVL logical drive
// (other levels send nothing), from MIRROR DRIVE PAIR INFO (5Dh) and the array's data drives
// (PairedDriveGroups.h): RAID 10 one group per pair, the others one per group number of the table.
// Handed over in ascending number (a held group takes the new members). A failed command,
// incomplete table or no array gives none; always SUCCESS.
// Discovery (kind 2, action mask 7, top-down, after mirror groups); filter
// DiscoverParityGroupFilter; serves Schema::LogicalDrive only (others PERFORM_NOT_REACHABLE). One
// thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverParityGroup : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverParityGroup();
    ~DiscoverParityGroup() override;

    const char* GetName() const override { return OPERATION_DISCOVER_PARITY_GROUPS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

}  // namespace Operations
