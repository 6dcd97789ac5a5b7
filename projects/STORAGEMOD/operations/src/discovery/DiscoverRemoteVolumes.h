// Operations::DiscoverRemoteVolumes: finds the remote volumes that an array controller reaches.
//
// One Schema::RemoteVolume per external logical device of the controller's logical-device report
// (the command cache's table; no command of its own), in report order, with its unique id (field
// 18), remote box index (byte 2 of the target's logical unit address) and volume number (field
// 19), each unless empty. A volume found before merges by its unique id. Always
// ATTR_VALUE_STATUS_SUCCESS. Filter: FilterOFAStatus(0).
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverRemoteVolumes : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverRemoteVolumes();
    ~DiscoverRemoteVolumes() override;

    const char* GetName() const override { return OPERATION_DISCOVER_REMOTE_VOLUMES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
