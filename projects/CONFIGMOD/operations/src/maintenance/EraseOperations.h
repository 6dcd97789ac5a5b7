// Drive erase: WriteEraseDrive starts a controller erase (one of its overwrite patterns) or a
// sanitize of a drive in no configuration; WriteEnableErasedDrive returns an erased drive to
// service. The request is one 16-bit erase code (Sanitize.h) in the controller's erase table: read
// (E5h), code arrays cleared, the drive's entry set with state 1, written back (E4h). A sanitize on
// a controller that does not sanitize goes to the drive through the Sanitize engine.
// The filter is applied again right before anything is sent, and a data drive or spare is always
// refused; an unreadable table, one without code arrays or without a place for the drive fails with
// nothing written. On a logical drive the BIOS-disable bit and empty spare map written first are
// put back when the request fails or is not sent.
// Thread-safety: under the device's recursive lock; the shared tests read attributes only.
#pragma once

#include <string>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

class BMICDevice;

namespace Operations {

// True when a controller erase can serve the device (every device that is not a physical drive).
bool IsEraseAvailable(Common::shared_ptr<Core::Device> device);
// True when a sanitize can serve the device, by the controller or by a direct command.
bool IsSanitizeAvailable(Common::shared_ptr<Core::Device> device);
// A SATA drive under a controller whose sanitize lock is, or is about to be, freeze.
bool IsSanitizeFreezeLocked(Common::shared_ptr<Core::Device> device);
// The device's ATTR_NAME_TYPE; empty when absent.
std::string GetDeviceType(Common::shared_ptr<Core::Device> device);
// The port a physical drive hangs on; empty for other devices and when none is found.
Common::shared_ptr<Core::Device> FindPortOfDrive(Common::shared_ptr<Core::Device> device);

class WriteEraseDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteEnableErasedDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteEraseDrive : public Schema::VisitorLogicalDrive,
                        public Schema::VisitorPhysicalDrive,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
public:
    WriteEraseDrive();
    ~WriteEraseDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_ERASE_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // ATTR_NAME_ERASE_PATTERN (and, for sanitize patterns, the completion mode below them).
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;

    // The body: the request for the device through its controller transport.
    Core::OperationReturn Erase(Core::Device& device, BMICDevice& transport);
    // A sanitize the drive performs itself (its controller does not sanitize).
    static void SanitizeDirect(Core::OperationReturn& result, Core::Device& drive,
                               std::uint16_t code);
    // The code byte of a pattern text and completion mode (any other text: pattern 2).
    static std::uint16_t CodeOf(const std::string& pattern, bool unrestricted);
};

class WriteEnableErasedDrive : public Schema::VisitorLogicalDrive,
                               public Schema::VisitorPhysicalDrive,
                               public Core::DeviceOperation {
public:
    WriteEnableErasedDrive();
    ~WriteEnableErasedDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_ENABLE_ERASED_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

}  // namespace Operations
