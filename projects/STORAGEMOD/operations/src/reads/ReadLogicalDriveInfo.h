// Operations::ReadLogicalDriveInfo: a logical drive's configuration and state. The first pass:
// Sense Logical Drive Configuration (into the result) gives configuration, identity, geometry,
// cache and SSD-caching attributes and full-stripe sizes; Sense Logical Drive Status (into the
// result) status, encryption, multi-domain, progress (the drive being rebuilt REBUILDING, the
// replacement map's other good drives REBUILD_WAIT), spare and managed-SED flags; an erasing drive
// its erase progress; Sense Surface Status the surface attributes; last the boot-target mark. A
// failed configuration read skips every later step, a failed status read those after it. In the
// register-write phase only ATTR_NAME_LOGICAL_DRIVE_TYPE and the boot-target mark. Per-drive
// entries the reply does not hold publish nothing (DriveMap.h). A read (kind 0, action mask 15);
// LogicalDrive only (others PERFORM_NOT_REACHABLE). Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadLogicalDriveInfo : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    // Action mask 15.
    ReadLogicalDriveInfo();
    ~ReadLogicalDriveInfo() override;

    const char* GetName() const override { return OPERATION_READ_LOGICAL_DRIVE_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

}  // namespace Operations
