// Operations::DiscoverDriveCage: one Schema::DriveCage per cage record (box index, bay offset) of a
// storage enclosure, from Sense Bus Parameters through the enclosure: its port (BusPortName),
// installed-drive map, the box's inquiry texts, bay count, status OK; the enclosure merges a cage
// it holds. A record whose command fails gives no cage. Always SUCCESS.
// Discovery (kind 2, action mask 7, top-down); filter DiscoverDriveCageFilter; serves
// Schema::StorageEnclosure only (others PERFORM_NOT_REACHABLE). One thread at a time, under the
// device's tree mutex.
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
