// Operations::ReadPhysicalDriveInfo: a physical drive's identity and state. It identifies the drive
// through its controller (15h; a multi-actuator drive's further unit by its index and LUN) and
// publishes interface, protocol, media, NVMe data and health, caches, authentication, wear,
// encryption, buffer modes, ids, connectors, sanitize, location, paths, status, geometry, boot
// target, SED state and unsupported reasons (the steps in physical/). It sends reads only and
// answers success whatever they give (a failed identify sets ATTR_VALUE_STATUS_FAILED on the
// drive); a drive with no owning controller or adapter answers FAILURE and sends nothing.
// A read (kind 0, action mask 7, top-down); serves PhysicalDrive only (others
// PERFORM_NOT_REACHABLE). Under the device's tree mutex. It holds nothing between runs
// (Core::HoldsNothingBetweenRuns).
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/HoldsNothingBetweenRuns.h"

namespace Operations {

class ReadPhysicalDriveInfo : public Schema::VisitorPhysicalDrive,
                              public Core::DeviceOperation,
                              public Core::HoldsNothingBetweenRuns {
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
