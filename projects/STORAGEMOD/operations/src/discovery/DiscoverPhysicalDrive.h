// Operations::DiscoverPhysicalDrive: the physical drives of a controller (those in none of its
// boxes) or a drive cage (its drive map). A drive's type comes from the controller's maps: data
// (also those a transforming logical drive held before: ATTR_NAME_TRANSIENT_DATA_DRIVE), spare
// (ATTR_NAME_IS_ACTIVE_SPARE), else unassigned or HBA mode (pending); drives of arrays without
// logical drives are array data and array spare. A drive of two or more LUNs is one device per LUN
// (LUN 1 and up unsupported for RAID); non-disk entries answering as disks join unsupported for
// RAID. A failing identify or logical-drive read is the result and creates no drive, so the last
// pass's drives stay. Discovery (kind 2, action mask 7, top-down); filter
// DiscoverPhysicalDriveFilter; serves Schema::ArrayController and Schema::DriveCage only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverPhysicalDrive : public Schema::VisitorArrayController,
                              public Schema::VisitorDriveCage,
                              public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverPhysicalDrive();
    ~DiscoverPhysicalDrive() override;

    const char* GetName() const override { return OPERATION_DISCOVER_PHYSICAL_DRIVES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::DriveCage& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

private:
    Core::OperationReturn Pass(Core::Device& visited, BMICDevice& transport);
};

}  // namespace Operations
