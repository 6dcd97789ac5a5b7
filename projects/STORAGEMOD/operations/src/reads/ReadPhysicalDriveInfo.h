// Operations::ReadPhysicalDriveInfo: reads a physical drive's identity and state.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::PhysicalDrive only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadPhysicalDriveInfo : public Schema::VisitorPhysicalDrive, public Core::DeviceOperation {
public:
    // Action mask 7.
    ReadPhysicalDriveInfo();
    ~ReadPhysicalDriveInfo() override;

    const char* GetName() const override { return OPERATION_READ_PHYSICAL_DRIVE_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

}  // namespace Operations
