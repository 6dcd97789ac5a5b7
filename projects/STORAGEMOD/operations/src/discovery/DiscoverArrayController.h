// Operations::DiscoverArrayController: places the machine's RAID controllers below the root, in the
// order of their location text (byte-wise, "UNKNOWN" as "S:0"). An adapter ResolveControllerName
// does not name, or the allowed-controller mask refuses, is skipped. One in node state "OK" is
// identified through a temporary transport and becomes a Schema::ArrayController with its drive
// maxima (32 and 128 for 0); any other state or a failed identify gives a
// Schema::FailedArrayController whose ATTR_NAME_STATUS says why. Either is handed to the root under
// its identity text (the CRC-32 of location, PCI location and path), so a controller found again
// keeps its node. Always SUCCESS.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ModRoot only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverArrayController : public Core::DeviceOperation, public Schema::VisitorModRoot {
public:
    // Action mask 7.
    DiscoverArrayController();
    ~DiscoverArrayController() override;

    const char* GetName() const override { return OPERATION_DISCOVER_ARRAY_CONTROLLERS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
