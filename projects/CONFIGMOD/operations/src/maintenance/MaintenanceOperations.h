// The configuration module's operations of maintenance and drive erase. Each class derives from the
// visitor interfaces of the device classes it serves (the first its primary base), then
// Core::DeviceOperation (action mask 7; 0 for the two enclosure-processor reads) and, where listed,
// Core::CapabilityPublisher. On a device class without a visit it answers PERFORM_NOT_REACHABLE;
// without a filter of its own it is available wherever enabled.
// The debug-token pair sends the whole token file, 1 to 65536 bytes, with 6Fh (2 validates, 1
// invalidates), opened without blocking, regular files only. WriteModifyRIS resets or erases a
// drive's monitoring statistics (A0h) or sets or clears their predictive-failure count in both sets
// (A0h, F3h).
// Thread-safety: one thread at a time per object; one per device or caller.
#pragma once

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteSetInjectFault : public Schema::VisitorArrayController,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    WriteSetInjectFault();
    ~WriteSetInjectFault() override;

    const char* GetName() const override { return OPERATION_WRITE_INJECT_FAULT; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

// Returns the first 512 bytes of the controller's identify data (11h) as 1024 upper-case
// hexadecimal digits in ATTR_NAME_BMIC_DATA. Its one parameter, ATTR_NAME_BMIC_COMMAND, offers
// ATTR_VALUE_BMIC_COMMAND_0X11_IDENTIFY_CONTROLLER; any value reads the identify data, a missing
// one is ATTR_VALUE_STATUS_ARGUMENT_MISSING with nothing sent. A failed command leaves the
// run-and-report status. Filter: the online-firmware-activation filter (a pending activation does
// not block).
class ReadBMICData : public Schema::VisitorArrayController,
                     public Core::DeviceOperation,
                     public Core::CapabilityPublisher {
public:
    ReadBMICData();
    ~ReadBMICData() override;

    const char* GetName() const override { return OPERATION_READ_BMIC_DATA; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteValidateDebugToken : public Schema::VisitorArrayController,
                                public Core::DeviceOperation,
                                public Core::CapabilityPublisher {
public:
    WriteValidateDebugToken();
    ~WriteValidateDebugToken() override;

    const char* GetName() const override { return OPERATION_WRITE_VALIDATE_DEBUG_TOKEN; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteInvalidateDebugToken : public Schema::VisitorArrayController,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
public:
    WriteInvalidateDebugToken();
    ~WriteInvalidateDebugToken() override;

    const char* GetName() const override { return OPERATION_WRITE_INVALIDATE_DEBUG_TOKEN; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteStopDriveErase : public Schema::VisitorLogicalDrive,
                            public Schema::VisitorPhysicalDrive,
                            public Core::DeviceOperation {
public:
    WriteStopDriveErase();
    ~WriteStopDriveErase() override;

    const char* GetName() const override { return OPERATION_WRITE_STOP_DRIVE_ERASE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

// A boot record whose signature reads DE AD written back with 55 AA (BootRecordRepair.cpp); any
// other record fails and nothing is written. On success ATTR_NAME_BOOT_RECORD holds the record
// as written (STORAGEMOD's BootRecord.h gives its form).
class WriteRepairBootRecord : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    WriteRepairBootRecord();
    ~WriteRepairBootRecord() override;

    const char* GetName() const override { return OPERATION_WRITE_REPAIR_BOOT_RECORD; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

class WriteModifyRIS : public Schema::VisitorPhysicalDrive,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
public:
    WriteModifyRIS();
    ~WriteModifyRIS() override;

    const char* GetName() const override { return OPERATION_WRITE_MODIFY_RIS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

// Ends a drive's erase state, the same for a stop and for a release after the erase: its entry
// in the controller's erase table becomes 2 and every other entry 0. A logical drive then gets
// its erase mark cleared (and, in an array of several logical drives, its spare map emptied),
// and the host rescans the bus.
Core::OperationReturn ClearDriveEraseState(Schema::LogicalDrive& drive);
Core::OperationReturn ClearDriveEraseState(Schema::PhysicalDrive& drive);

}  // namespace Operations
