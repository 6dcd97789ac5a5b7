// Operations::DiscoverRemoteVolumes: one Schema::RemoteVolume per external logical device of the
// controller's logical-device report (the command cache's table, no command of its own), in report
// order, with unique id, remote box index and volume number unless empty; a volume found before
// merges by unique id. Always SUCCESS. Filter: FilterOFAStatus(0).
// Discovery (kind 2, action mask 7, top-down); serves Schema::ArrayController only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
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
