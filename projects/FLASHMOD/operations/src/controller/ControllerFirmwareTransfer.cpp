// The simple flash of WriteFlashArrayControllerFirmware: the image from a file or a lent buffer,
// its segments through the collect buffer, the hardware security query and the flash command.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/RegularFile.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace Operations {

namespace {

using PauseBackgroundCommand = NoTransferControllerCommand<PauseBackgroundActivityTrait>;
using ResumeBackgroundCommand = NoTransferControllerCommand<ResumeBackgroundActivityTrait>;
using FreeCollectCommand = NoTransferControllerCommand<FreeCollectedBufferTrait>;
using CollectCommand = SetControllerCommand<CollectBufferTrait>;
using FlashFirmwareCommand = NoTransferControllerCommand<FlashControllerFirmwareTrait>;
using HardwareSecurityCommand = SenseControllerCommand<HardwareSecurityUpdateTrait>;

constexpr std::uint32_t kBufferFormFlashTimeout = 60;

// The end of every transfer: the collect buffers freed (file form, and any transfer that did not
// reach the flash: segments of an image never written are not left in the controller) and
// background activity resumed (asked twice: a controller left paused is worse than a second
// request). A step that fails makes the flash a failure that says whether the firmware was
// written.
void FinishTransfer(Schema::ArrayController& controller, bool fileForm, bool written,
                    Core::OperationReturn& result) {
    Core::OperationReturn after(ATTR_VALUE_STATUS_SUCCESS);
    if (fileForm || !written) {
        FreeCollectCommand release(0, 0);
        ExecuteAndReport(release, &controller, after);
    }
    bool resumed = false;
    Core::OperationReturn resumeFailure(ATTR_VALUE_STATUS_SUCCESS);
    for (int attempt = 0; attempt < 2 && !resumed; ++attempt) {
        Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
        ResumeBackgroundCommand resume(0, 0);
        resumed = ExecuteAndReport(resume, &controller, own) && own.IsSuccess();
        if (!resumed) resumeFailure = own;
    }
    if (!resumed) after = resumeFailure;
    if (after.IsSuccess()) return;
    if (result.IsSuccess()) result = after;
    Core::MarkPartlyDone(
        result,
        written ? "STR_PARTLY_DONE_FIRMWARE_WRITTEN" : "STR_PARTLY_DONE_FIRMWARE_NOT_WRITTEN",
        resumed ? "STR_PARTLY_DONE_FLASH_BUFFERS_NOT_FREED"
                : "STR_PARTLY_DONE_BACKGROUND_NOT_RESUMED");
}

// ILLEGAL REQUEST, INVALID FIELD IN PARAMETER LIST: what a controller answers a flash of
// collected bytes that are no image it takes.
bool RefusedAsInvalidImage(const Core::OperationReturn& result) {
    return result.GetAttributeString(ATTR_NAME_SCSI_SENSE_KEY) == "5" &&
           result.GetAttributeString(ATTR_NAME_SCSI_ASC) == "38";
}

Core::OperationReturn FileReadError(int error) {
    Core::OperationReturn result =
        Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_FILE_READ_ERROR);
    result.SetAttribute(ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO,
                        Core::AttributeValue(std::int32_t{error}));
    return result;
}

// A positive decimal number with nothing else in the text; 0 otherwise.
std::uint64_t PositiveDecimal(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    return parsed.ec == std::errc() && parsed.ptr == end ? value : 0;
}

}  // namespace

std::uint32_t FirmwareSegmentParameter(std::uint16_t count, std::uint16_t n) {
    return (std::uint32_t{static_cast<std::uint8_t>(count >> 8)} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(n >> 8)} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(count & 0xFF)} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(n & 0xFF)};
}

std::vector<std::uint8_t> ReadFirmwareImageFile(const std::string& fileName,
                                                Core::OperationReturn& result) {
    // The open never blocks: a FIFO or device must not hang the flash before it is refused.
    Common::RegularFileRead read = Common::ReadRegularFile(fileName, kMaxFirmwareImageBytes);
    switch (read.outcome) {
        case Common::FileReadOutcome::Read:
            break;  // a short read: the bytes that came form the image
        case Common::FileReadOutcome::OpenFailed:
            result = FileReadError(read.error);
            break;
        case Common::FileReadOutcome::NotRegular:
            result = FileReadError(EINVAL);
            break;
        case Common::FileReadOutcome::Empty:
            result = FileReadError(0);
            break;
        case Common::FileReadOutcome::TooLarge:
            result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_FIRMWARE_FILE_NAME);
            break;
    }
    std::vector<std::uint8_t> image = std::move(read.bytes);
    return image;
}

void WriteFlashArrayControllerFirmware::SimpleFlash(Schema::ArrayController& controller,
                                                    Core::OperationReturn& result) {
    if (HasAttribute(ATTR_NAME_BUFFER_ADDRESS) || HasAttribute(ATTR_NAME_BUFFER_SIZE)) {
        result = FlashFromBuffer(controller);
        return;
    }
    if (!HasAttribute(ATTR_NAME_FIRMWARE_FILE_NAME)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_FIRMWARE_FILE_NAME);
        return;
    }
    const std::vector<std::uint8_t> image =
        ReadFirmwareImageFile(GetAttributeString(ATTR_NAME_FIRMWARE_FILE_NAME), result);
    if (!result.IsSuccess() || image.empty()) return;
    TransferImage(controller, image, true, result);
}

Core::OperationReturn WriteFlashArrayControllerFirmware::FlashFromBuffer(
    Schema::ArrayController& controller) {
    const Common::shared_ptr<Core::Device> self = controller.GetSelf();
    if (IsOFAPending(self) || IsOFAInProgress(self)) {
        return Core::OperationReturn::WithReason(ATTR_VALUE_STATUS_FAILED,
                                                 ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING);
    }
    // The address names a lent image, never memory; the size may only shorten it.
    const auto lent = FirmwareImageRegistry::Find(GetAttributeString(ATTR_NAME_BUFFER_ADDRESS));
    if (!lent) return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_ADDRESS);
    std::uint64_t length = lent->size();
    if (HasAttribute(ATTR_NAME_BUFFER_SIZE)) {
        length = PositiveDecimal(GetAttributeString(ATTR_NAME_BUFFER_SIZE));
        if (length == 0 || length > lent->size())
            return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);
    }
    if (length == 0 || length > kMaxFirmwareImageBytes)
        return Core::OperationReturn::ArgumentInvalid(ATTR_NAME_BUFFER_SIZE);
    Core::OperationReturn result;
    TransferImage(controller, lent->first(length), false, result);
    return result;
}

void WriteFlashArrayControllerFirmware::TransferImage(Schema::ArrayController& controller,
                                                      std::span<const std::uint8_t> image,
                                                      bool fileForm,
                                                      Core::OperationReturn& result) {
    const bool validate = AttributeEquals(ATTR_NAME_ACTION, ATTR_VALUE_ACTION_VALIDATE);
    // Nothing is sent to a controller that would not pause, nor into buffers it would not free.
    PauseBackgroundCommand pause(0, 0);
    if (!ExecuteAndReport(pause, &controller, result) || !result.IsSuccess()) return;
    FreeCollectCommand freeFirst(0, 0);
    ExecuteAndReport(freeFirst, &controller, result);

    const auto count = static_cast<std::uint16_t>((image.size() + kFirmwareSegmentBytes - 1) /
                                                  kFirmwareSegmentBytes);
    std::size_t at = 0;
    for (std::uint16_t n = 1; n <= count && at < image.size() && result.IsSuccess(); ++n) {
        const std::size_t size = std::min<std::size_t>(kFirmwareSegmentBytes, image.size() - at);
        CollectCommand::Buffer segment(std::uint64_t{size});
        std::memcpy(segment.Bytes(), image.data() + at, size);
        CollectCommand collect(segment, FirmwareSegmentParameter(count, n));
        ExecuteAndReport(collect, &controller, result);
        at += size;
        if (!fileForm)
            Common::DebugLog::Printf(Common::DebugLog::CategoryProgress,
                                     "Firmware segment (%u B) %u/%u %s",
                                     static_cast<unsigned>(size), unsigned{n}, unsigned{count},
                                     result.IsSuccess() ? "transferred" : "failed to transfer");
        if (!result.IsSuccess()) break;
    }

    bool written = false;
    if (result.IsSuccess() &&
        controller.IsAttributeTrue(ATTR_NAME_HARDWARE_SECURITY_COMMAND_SUPPORTED))
        CheckHardwareSecurityUpdate(controller, result);
    if (result.IsSuccess() && !validate) {
        const std::uint32_t parameter =
            AttributeEquals(ATTR_NAME_TOFU, ATTR_VALUE_TOFU_ENABLE) ? 2 : 0;
        FlashFirmwareCommand flash(parameter, 0);
        if (!fileForm && parameter == 0) flash.SetTimeout(kBufferFormFlashTimeout);
        ExecuteAndReport(flash, &controller, result);
        written = result.IsSuccess();
        // The controller took every segment but refused them as no image of its own.
        if (!written && RefusedAsInvalidImage(result))
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE);
    }
    FinishTransfer(controller, fileForm, written, result);
}

void WriteFlashArrayControllerFirmware::CheckHardwareSecurityUpdate(
    Schema::ArrayController& controller, Core::OperationReturn& result) {
    static const auto& update =
        StructureCatalogue::CatalogueField<"HARDWARE_SECURITY_UPDATE_BUFFER",
                                           "bHardwareSecurityUpdate">();
    static const auto& writeCache =
        StructureCatalogue::CatalogueField<"HARDWARE_SECURITY_UPDATE_BUFFER",
                                           "bWriteCacheEnabled">();
    HardwareSecurityCommand query;
    query.SetBypassCache(true);
    ExecuteAndReport(query, &controller, result);
    if (!result.IsSuccess()) return;
    const std::span<const std::uint8_t> reply(query.GetBytes(), query.GetBufferSize());
    const std::uint64_t verdict = StructureCatalogue::ReadField(reply, update);
    if (verdict == 1 && StructureCatalogue::ReadField(reply, writeCache) == 1) {
        result.SetAttributeFromString(ATTR_NAME_WARNING,
                                      ATTR_VALUE_WARNING_SECURITY_UPDATE_WRITE_CACHE);
    } else if (verdict == 2) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE);
    }
}

}  // namespace Operations
