// Operations::DiscoverPhy: finds the PHYs of an expander, drive, SEP or tape drive.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::Expander, Schema::PhysicalDrive, Schema::SEP, Schema::TapeDrive only: on a device
// of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves
// it answers as Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverPhy : public Schema::VisitorExpander,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorSEP,
                    public Schema::VisitorTapeDrive,
                    public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverPhy();
    ~DiscoverPhy() override;

    const char* GetName() const override { return OPERATION_DISCOVER_PHYS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Expander& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
};

}  // namespace Operations
