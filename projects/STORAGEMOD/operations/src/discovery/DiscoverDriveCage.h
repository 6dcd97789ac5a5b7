// Operations::DiscoverDriveCage: finds the drive cages of a storage enclosure.
//
// For each cage record (box index, bay offset) of the enclosure, in order, Sense Bus Parameters
// through the enclosure (which forwards to the controller) gives one Schema::DriveCage: its port
// (BusPortName, long names as the owning adapter supports them), its installed-drive map and the
// box's inquiry texts, bay count and status OK; it is handed to the enclosure, which merges a cage
// it holds. A record whose command fails gives no cage. The result is always
// ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is DiscoverDriveCageFilter. It serves Schema::StorageEnclosure only: on a device of any
// other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverDriveCage : public Schema::VisitorStorageEnclosure, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverDriveCage();
    ~DiscoverDriveCage() override;

    const char* GetName() const override { return OPERATION_DISCOVER_DRIVE_CAGES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
