// Operations::WriteFlashSESFirmware (OPERATION_WRITE_FLASH_SES_FIRMWARE): a firmware image into an
// enclosure services processor (a Schema::SEP) by WRITE BUFFER through the SEP's own transport.
//
// The caller names the mode (ATTR_NAME_SCSI_WRITE_BUFFER_MODE): 1, 7 and 14 send the image in
// segments of ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE (4096 by default), 5 in one command, 15 only
// activates (no image), 239 sends it with 14 and then activates with 15 unless the SEP refused it
// (then ATTR_NAME_ADDITIONAL_STATUS carries the sense INFORMATION). The image is a lent one
// (FirmwareImageRegistry: ATTR_NAME_BUFFER_ADDRESS is the lease's handle, ATTR_NAME_BUFFER_SIZE
// the bytes of it to send); a size beyond the lease, a segment size of 0 or less, or an image
// longer than a WRITE BUFFER length can say (16777215 bytes) is refused before anything is sent.
// After a success behind an array controller the flash waits up to 390 s for the controller to
// report the SEP again (DeviceWaiter); the wait never changes the result.
//
// The precondition: behind a host bus adapter only a CSMI one; behind an array controller no
// online activation pending or running, the controller in order and its firmware family and
// version those the SEP flash needs (SEPControllerFirmware.h).
//
// GetWriteBufferMaxTransferSize and BuildWriteBufferTransferSizeClass serve the tape drive flash
// too: 258048 bytes behind a controller whose driver is "dravhba.sys" or "ostraid", otherwise
// 16777215 (also for a device without an owning controller).
//
// Thread-safety: one thread at a time per object.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

inline constexpr std::uint32_t kWriteBufferLengthLimit = 0xFFFFFF;

std::uint32_t GetWriteBufferMaxTransferSize(const Common::shared_ptr<Core::Device>& device);
Common::shared_ptr<Core::Capability> BuildWriteBufferTransferSizeClass(
    const Common::shared_ptr<Core::Device>& device);
// The WRITE BUFFER capability of the SES and tape flashes: the buffer id (0 to 255, 0 marked), then
// the modes in order, each but `noImageMode` with the transfer size (not for a whole-image mode),
// the one buffer address node and a buffer size of its own (the transfer maximum for a whole
// image).
Common::shared_ptr<Core::Capability> BuildWriteBufferCapability(
    const Common::shared_ptr<Core::Device>& device, std::initializer_list<int> modes,
    std::initializer_list<int> wholeImageModes, int noImageMode);

class WriteFlashSESFirmware : public Schema::VisitorSEP,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteFlashSESFirmware();
    ~WriteFlashSESFirmware() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_SES_FIRMWARE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
};

}  // namespace Operations
