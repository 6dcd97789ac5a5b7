// Operations::DiscoverNonQuorvexPhysicalDrive: finds the drives of a host bus adapter or its
// enclosures.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::HostBusAdapter, Schema::StorageEnclosure only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverNonQuorvexPhysicalDrive : public Schema::VisitorHostBusAdapter,
                                        public Schema::VisitorStorageEnclosure,
                                        public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverNonQuorvexPhysicalDrive();
    ~DiscoverNonQuorvexPhysicalDrive() override;

    const char* GetName() const override { return OPERATION_DISCOVER_NON_QUORVEX_PHYSICAL_DRIVES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
};

}  // namespace Operations
