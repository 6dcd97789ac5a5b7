// WriteFlashArrayControllerFirmware: an array controller's firmware and its online activation.
// ATTR_NAME_CMD: absent, empty or ATTR_VALUE_CMD_SIMPLE_FLASH the flash; _OFA_VALIDATE, _INITIATE,
// _ABORT, _SOFT_RESET the activation's requests (D4h); another text is ARGUMENT_INVALID. While an
// activation is pending only validate and abort run, while it runs only abort; else _OFA_RUNNING,
// nothing sent. The flash takes ATTR_NAME_FIRMWARE_FILE_NAME or a lent image
// (ATTR_NAME_BUFFER_ADDRESS / _SIZE; unknown handle or size outside the lease: ARGUMENT_INVALID):
// pause (98h), free (D3h), 16 KiB segments (D2h), the security query (E3h), the flash (F7h,
// parameter 2 for ATTR_VALUE_TOFU_ENABLE), free, resume (99h); pause, free and resume go whatever
// failed. ATTR_VALUE_ACTION_VALIDATE leaves out the flash; over 65535 segments is refused first.
// Thread-safety: one thread at a time per object, under the controller's device mutex.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

// Bytes of one collect segment, and the most an image may hold (65535 segments).
inline constexpr std::uint32_t kFirmwareSegmentBytes = 16384;
inline constexpr std::uint64_t kMaxFirmwareImageBytes = 65535ull * kFirmwareSegmentBytes;

// The collect command's parameter for segment n of count (both 16-bit).
std::uint32_t FirmwareSegmentParameter(std::uint16_t count, std::uint16_t n);

// Reads a whole regular file. On failure result becomes ATTR_VALUE_STATUS_FAILURE with
// ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR and the error number (an empty file too,
// and a file that is not a regular one, with EINVAL); a file larger than kMaxFirmwareImageBytes
// is refused unread with ATTR_VALUE_STATUS_ARGUMENT_INVALID naming ATTR_NAME_FIRMWARE_FILE_NAME.
std::vector<std::uint8_t> ReadFirmwareImageFile(const std::string& fileName,
                                                Core::OperationReturn& result);

class WriteFlashArrayControllerFirmware : public Schema::VisitorArrayController,
                                          public Core::DeviceOperation,
                                          public Core::CapabilityPublisher {
public:
    WriteFlashArrayControllerFirmware();
    ~WriteFlashArrayControllerFirmware() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;

    void SimpleFlash(Schema::ArrayController& controller, Core::OperationReturn& result);
    Core::OperationReturn FlashFromBuffer(Schema::ArrayController& controller);
    void CheckHardwareSecurityUpdate(Schema::ArrayController& controller,
                                     Core::OperationReturn& result);

    void ValidateOFA(Schema::ArrayController& controller, Core::OperationReturn& result);
    void InitiateOFA(Schema::ArrayController& controller, Core::OperationReturn& result);
    void AbortOFA(Schema::ArrayController& controller, Core::OperationReturn& result);
    void SoftResetOFA(Schema::ArrayController& controller, Core::OperationReturn& result);
    // True when the activation is supported and enabled; otherwise the one-reason list.
    static bool CheckOFAAvailable(Schema::ArrayController& controller,
                                  Core::OperationReturn& result);
    // Decodes an OFA_RESPONSE_DATA answer into ATTR_NAME_VALIDATE_FAILURE_REASON.
    static void PublishOFAResponse(Core::OperationReturn& result,
                                   std::span<const std::uint8_t> answer);

private:
    // The transfer, security query and flash of an image already in memory.
    void TransferImage(Schema::ArrayController& controller, std::span<const std::uint8_t> image,
                       bool fileForm, Core::OperationReturn& result);
};

}  // namespace Operations
