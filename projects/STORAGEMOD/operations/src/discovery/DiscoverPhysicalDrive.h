// Operations::DiscoverPhysicalDrive: finds the physical drives of a controller or drive cage.
//
// A pass on a controller creates the drives that sit in none of its boxes (the boxes' installed
// maps, found with Sense Bus Parameters as enclosure discovery finds them); a pass on a cage the
// drives of its own drive map. Each drive's type comes from the controller's maps: data (also the
// drives a transforming logical drive held before; they get ATTR_NAME_TRANSIENT_DATA_DRIVE),
// spare (with ATTR_NAME_IS_ACTIVE_SPARE), else unassigned, HBA mode or HBA mode pending; the
// drives of arrays without logical drives are array data and array spare. A drive reporting two
// or more LUNs is one device per LUN (MultiActuatorDeviceNumber; LUN 1 and up unsupported for
// RAID). The controller's non-disk entries (kind 1) that answer as disks join as unsupported for
// RAID. A failing Identify Controller or logical-drive read is the result and creates no drive,
// so the reenumeration keeps the drives of the last pass.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is DiscoverPhysicalDriveFilter. It serves Schema::ArrayController, Schema::DriveCage only:
// on a device of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
