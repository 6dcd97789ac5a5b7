// Operations::DiscoverTapeDrive: finds the tape drives of a controller or drive cage.
//
// The candidates are the owning controller's tape-kind (1) physical-device entries. A controller
// places those outside every enclosure bus map (buses 0, 1, ... until bEnclosureCount answered,
// 15 at most); a cage those of its own map, or, when the controller reports bDrivesPerBus, the 16
// device numbers its box index and bay offset select. A candidate is taken when its special
// inquiry answers a sequential-access, write-once or optical device; its identify data gives the
// port, box, bay, paths and WWID, its inquiry the identity texts and the boot-recovery mode. A
// failing Identify Controller is the result; nothing else fails the pass.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is DiscoverTapeDriveFilter. It serves Schema::ArrayController, Schema::DriveCage only: on
// a device of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverTapeDrive : public Schema::VisitorArrayController,
                          public Schema::VisitorDriveCage,
                          public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverTapeDrive();
    ~DiscoverTapeDrive() override;

    const char* GetName() const override { return OPERATION_DISCOVER_TAPE_DRIVES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::DriveCage& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
