// Operations::DiscoverLogicalDrive: places the logical drives of an array below it; it sends no
// command.
//
// A reenumeration started on the array itself (the context's ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID
// is exactly the array's unique id) rebuilds the list: one Schema::LogicalDrive per set bit of the
// array's logical-drive map, in ascending order, with the address the owning controller's
// LogicalDeviceTable gives for the number (a number the controller did not report gets a locally
// formed address). Every other reenumeration takes the array's logical-device records, in their
// order. Each drive is handed to the array, which merges one it already holds. The result is
// always ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is DiscoverLogicalDriveFilter (no online firmware activation running). It serves
// Schema::Array only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
