// Operations::WriteFlashArrayControllerFirmware (OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE):
// updates an array controller's firmware and drives its online firmware activation. ATTR_NAME_CMD
// picks the sub-command: absent, empty or ATTR_VALUE_CMD_SIMPLE_FLASH the simple flash;
// ATTR_VALUE_CMD_OFA_VALIDATE, _INITIATE, _ABORT, _SOFT_RESET the activation's requests (D4h).
// Any other text is refused with ATTR_VALUE_STATUS_ARGUMENT_INVALID and nothing is sent.
//
// While an activation is pending (INITIATE_DELAYING, INITIATE_PENDING) only validate and abort
// run; while it runs (INITIATE_PENDING and the running states) only abort. Anything else answers
// ATTR_VALUE_STATUS_FAILED with ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING and sends nothing.
// The state is the controller's as its last reenumeration left it.
//
// Simple flash: the image comes from the file ATTR_NAME_FIRMWARE_FILE_NAME (a regular file, read
// whole) or, when ATTR_NAME_BUFFER_ADDRESS or ATTR_NAME_BUFFER_SIZE is given, from an image the
// caller lent through FirmwareImageRegistry (the address is the lease's handle, never a memory
// address; an unknown handle, or a size that is not a positive number within the lent image,
// answers ATTR_VALUE_STATUS_ARGUMENT_INVALID and sends nothing). Sequence: pause (98h, 0), free
// (D3h), segments of 16 KiB (D2h, CDB bytes 2-5 count high, segment high, count low, segment
// low), the hardware security query (E3h) when the controller offers it, the flash (F7h,
// parameter 2 for ATTR_VALUE_TOFU_ENABLE, else 0), then free (file form only) and resume (99h, 0).
// The pause, free and resume outcomes are not looked at, and they are sent whatever failed in
// between. ATTR_VALUE_ACTION_VALIDATE leaves out the flash. An image needing more than 65535
// segments is refused (ARGUMENT_INVALID) before anything is read or sent.
//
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
