// Operations::DiscoverSEP: finds the enclosure processors (SEPs) of a controller or enclosure.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController, Schema::StorageEnclosure only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverSEP : public Schema::VisitorArrayController,
                    public Schema::VisitorStorageEnclosure,
                    public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverSEP();
    ~DiscoverSEP() override;

    const char* GetName() const override { return OPERATION_DISCOVER_SEPS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
};

}  // namespace Operations
