// Operations::ReadLogicalDriveInfo: reads a logical drive's configuration and state.
//
// Read operation (kind 0); action mask 15: it runs in the top-down pass and again in the bottom-up
// pass. It serves Schema::LogicalDrive only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// First pass: Sense Logical Drive Configuration (into the result) gives the configuration,
// identity (with Identify Logical Drive and, without a page-83 identifier there, the SCSI
// identification page), geometry, cache and SSD-caching attributes (LogicalDriveCacheAndSurface.h)
// and full-stripe sizes; Sense Logical Drive Status (into the result) the status, encryption,
// multi-domain, rebuild and expand progress (LogicalDriveProgress.h; the physical drive being
// rebuilt becomes REBUILDING, the other OK drives of the replacement map REBUILD_WAIT), spare
// and managed self-encrypting-drive flags; an erasing drive its erase progress; Sense Surface
// Status the surface-analysis attributes; last the boot-target mark. A failed configuration read
// skips every later step, a failed status read the steps after it; the other commands fail
// silently. In the register-write phase (phase 2) it publishes only ATTR_NAME_LOGICAL_DRIVE_TYPE
// (cache, split-mirror primary, backup or orphaned backup, else data; from a configuration read
// whose failure is dropped) and the boot-target mark.
//
// Per-drive arrays and maps are read through the DriveMap.h templates: an entry the reply does not
// hold for the drive (beyond the array, or the array outside the reply) publishes nothing.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
