// The single-command maintenance writes and the logical-drive refresh, performed on request.
//
// - WriteFailPhysicalDrive: F1h with the drive's drive-map index (16 bits, little-endian) at the
//   start of a zeroed 512-byte buffer, through the run-and-report routine. Filter: the controller
//   status and online-firmware-activation checks, and no logical drive may fail with the drive
//   (one of its arrays already lacking a drive, or a RAID 0 array).
// - WriteRescanPhysicalDrives: pause (98h) then resume (99h) of the controller's background
//   activity; the resume goes even when the pause failed, and a failed resume is reported.
//   Filter: online-firmware activation, pending included.
// - WriteRecoverCacheModule: C3h through the run-and-report routine. Filter: online-firmware
//   activation (pending included), then ATTR_NAME_FIRMWARE_ALLOWS_RECOVER_CACHE_MODULE true.
// - WriteRefreshLogicalDrives: for each logical drive of an array with a failed drive, reads its
//   configuration (50h) and status (12h), then writes the configuration back (51h) when the status
//   code is 1, or re-submits it as a change (54h) followed by a volume-state bypass (52h). The
//   first failure stops the walk; later logical drives are untouched.
//
// All on request (kind 1), action mask 7, no parameters. Thread-safety: one thread at a time per
// object.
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
