// The single-command maintenance writes and the logical-drive refresh, on request (kind 1, action
// mask 7, no parameters).
// - WriteFailPhysicalDrive: F1h with the drive's map index; needs controller status and no
//   activation, and no logical drive failing with the drive (an array already short of a drive, or
//   RAID 0). WriteRescanPhysicalDrives: pause (98h) then resume (99h); the resume goes even after a
//   failed pause, and a failed resume is reported. Blocked by any activation.
//   WriteRecoverCacheModule: C3h; no activation, ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE
//   true. WriteRefreshLogicalDrives: for each logical drive of an array with a failed drive, reads
//   50h and 12h, then writes 51h back (status 1) or re-submits a change (54h) and a volume-state
//   bypass (52h); the first failure stops the walk. One thread at a time per object.
#pragma once

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteFailPhysicalDrive : public Schema::VisitorPhysicalDrive, public Core::DeviceOperation {
public:
    WriteFailPhysicalDrive();
    ~WriteFailPhysicalDrive() override;
    const char* GetName() const override { return "OPERATION_WRITE_FAIL_PHYSICAL_DRIVE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& drive) override;
};

class WriteRescanPhysicalDrives : public Schema::VisitorArrayController,
                                  public Core::DeviceOperation {
public:
    WriteRescanPhysicalDrives();
    ~WriteRescanPhysicalDrives() override;
    const char* GetName() const override { return "OPERATION_WRITE_RESCAN_PHYSICAL_DEVICES"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

class WriteRecoverCacheModule : public Schema::VisitorArrayController,
                                public Core::DeviceOperation {
public:
    WriteRecoverCacheModule();
    ~WriteRecoverCacheModule() override;
    const char* GetName() const override { return "OPERATION_WRITE_RECOVER_CACHE_MODULE"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& controller) override;
};

class WriteRefreshLogicalDrives : public Schema::VisitorArray, public Core::DeviceOperation {
public:
    WriteRefreshLogicalDrives();
    ~WriteRefreshLogicalDrives() override;
    const char* GetName() const override { return "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& array) override;
};

}  // namespace Operations
