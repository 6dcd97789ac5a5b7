// Operations::DiscoverLogicalDrive: places an array's logical drives below it, sending no command.
// A reenumeration started on the array itself (ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID is exactly
// its id) rebuilds the list from the array's logical-drive map, ascending, with the controller's
// addresses (an unreported number gets a locally formed one); any other takes the array's
// logical-device records in order. The array merges one it holds. Always SUCCESS.
// Discovery (kind 2, action mask 7, top-down); filter DiscoverLogicalDriveFilter; serves
// Schema::Array only (others PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree
// mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverLogicalDrive : public Schema::VisitorArray, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverLogicalDrive();
    ~DiscoverLogicalDrive() override;

    const char* GetName() const override { return OPERATION_DISCOVER_LOGICAL_DRIVES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

}  // namespace Operations
