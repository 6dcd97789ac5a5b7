// WriteFlashDriveVexlock (OPERATION_WRITE_FLASH_DRIVE_VEXLOCK): a lent image
// (FirmwareImageRegistry) into the carrier holding a physical drive, in one component flash request
// (6Ch, component 1, at most 65535 bytes) addressed by the drive's device number.
// Available when no online activation is pending or running on the drive's array controller, its
// family is QUELLAN or DOSKER (_OPERATION_NOT_SUPPORTED) and the carrier has authenticated
// (_CARRIER_AUTHENTICATION_STATUS_NOT_OK). Without an array controller
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
// Thread-safety: one thread at a time per object, under the drive's lock.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteFlashDriveVexlock : public Schema::VisitorPhysicalDrive,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    WriteFlashDriveVexlock();
    ~WriteFlashDriveVexlock() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_DRIVE_VEXLOCK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

}  // namespace Operations
