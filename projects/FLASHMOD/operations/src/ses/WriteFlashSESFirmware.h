// WriteFlashSESFirmware: a lent image (ATTR_NAME_BUFFER_ADDRESS, _SIZE) into an enclosure services
// processor by WRITE BUFFER through the SEP's transport. Modes: 1, 7, 14 segmented
// (ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, 4096), 5 one command, 15 activation only, 239 = 14 then 15
// unless refused (ATTR_NAME_ADDITIONAL_STATUS then carries the sense INFORMATION). A size beyond
// the lease, a segment size of 0 or less or an image over 16777215 bytes is refused before anything
// is sent. After a success behind a controller it waits up to 390 s for the SEP, never changing the
// result. Needs a CSMI HBA, or a controller in order with no activation and the firmware
// SEPControllerFirmware.h requires. GetWriteBufferMaxTransferSize (also the tape flash's): 258048
// bytes behind a "dravhba.sys" or "ostraid" controller, else 16777215. Thread-safety: one thread at
// a time per object.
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
