// WriteFlashTapeDrive (OPERATION_WRITE_FLASH_TAPE_DRIVE): a lent image (FirmwareImageRegistry) into
// a tape drive by WRITE BUFFER through its transport. ATTR_NAME_SCSI_WRITE_BUFFER_MODE (7 when
// absent): 4 and 5 one command; 6, 7, 14 in segments of ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE (32768);
// 239 = 14 then 15, every command with the caller's buffer id, each status logged. A size beyond
// the lease, a segment size of 0 or less or an image too long for WRITE BUFFER is refused before
// anything is sent; another mode is ARGUMENT_INVALID.
// Available when the controller is in order and runs no online activation (pending ones included).
// Thread-safety: one thread at a time per object, under the drive's lock.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteFlashTapeDrive : public Schema::VisitorTapeDrive,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    WriteFlashTapeDrive();
    ~WriteFlashTapeDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_TAPE_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
};

}  // namespace Operations
