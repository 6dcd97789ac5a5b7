// Operations::ReadPhysicalDriveInfo: reads a physical drive's identity and state.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::PhysicalDrive only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// It identifies the drive through its controller (BMIC 15h; a further unit of a multi-actuator
// drive, number 500 + 100 x index + LUN, by its drive index and LUN, the drive map index reduced
// to the index) and publishes its interface, protocol and media, NVMe data and health logs, write
// cache, carrier authentication, SSD wear, encryption, write buffer modes, host exposure, unique
// ids, connectors, sanitize capabilities, location, paths, status, geometry and identity, boot
// target, self-encryption state and unsupported reasons (steps in physical/). It answers success
// whatever its commands give (a failed identify sets ATTR_VALUE_STATUS_FAILED on the drive);
// a drive with no owning controller or adapter above it answers ATTR_VALUE_STATUS_FAILURE and
// sends nothing. It sends reads only.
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
