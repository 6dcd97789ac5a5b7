// Operations::WriteDeviceBlink: blinks the identification lights of a device's drives.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController, Schema::Array, Schema::DriveCage, Schema::LogicalDrive,
// Schema::PhysicalDrive, Schema::StorageEnclosure only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteDeviceBlink : public Schema::VisitorArrayController,
                         public Schema::VisitorArray,
                         public Schema::VisitorDriveCage,
                         public Schema::VisitorLogicalDrive,
                         public Schema::VisitorPhysicalDrive,
                         public Schema::VisitorStorageEnclosure,
                         public Core::DeviceOperation,
                         public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteDeviceBlink();
    ~WriteDeviceBlink() override;

    const char* GetName() const override { return OPERATION_WRITE_DEVICE_BLINK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::Array& device) override;
    Core::OperationReturn visit(Schema::DriveCage& device) override;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
};

}  // namespace Operations
