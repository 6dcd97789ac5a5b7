// Operations::DiscoverTapeDrive: the tape drives of a controller or drive cage, from the owning
// controller's tape-kind (1) device entries: a controller places those outside every enclosure bus
// map, a cage those of its map (or the 16 device numbers its box and bay offset select when the
// controller reports bDrivesPerBus). A candidate is taken when its special inquiry answers a
// sequential-access, write-once or optical device; identify data gives port, box, bay, paths and
// WWID, inquiry the identity and boot-recovery mode. Only a failing Identify Controller fails the
// pass.
// Discovery (kind 2, action mask 7, top-down); filter DiscoverTapeDriveFilter; serves
// Schema::ArrayController and Schema::DriveCage only (others PERFORM_NOT_REACHABLE). Under the
// device's tree mutex.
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
