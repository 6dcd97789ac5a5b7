// The flash command: "<target> flash file=<path> [mode=5|7|e|e+f] [transfersize=<n>]
// [immediate=enable|disable] [backplane=<box>] [forced]" writes a firmware image into one
// controller, physical drive, SEP (SEP firmware, or SES firmware when a mode is given) or UBM
// backplane PIC through the device's own flash operation.
//
// The target and its parameters are checked first, then the file: opened and measured, refused
// when it is larger than the largest image the target's flash takes (naming that limit), its
// header read, and only then the image read, once (a segmented image's segments straight into
// place). The image is lent to the operation through Operations::FirmwareImageRegistry:
// ATTR_NAME_BUFFER_ADDRESS carries the lease's handle, never a memory address. Every refusal
// comes before anything is paused or sent. The run pauses the
// controller's background activity (and the target's, when it is another device offering the
// pause), validates a controller image first, flashes, resumes on every path that paused, and
// reports the outcome; a drive flash waits inside its operation for the drive to answer again
// before the drive is requeried.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/component/WriteFlashBackplanePIC.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/src/ses/WriteFlashSESFirmware.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/FileImage.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using FlashValues = std::vector<std::pair<std::string, std::string>>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kControllerFirmwareFlashOperation[] =
    "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE";
constexpr char kFlashDriveOperation[] = "OPERATION_WRITE_FLASH_PHYSICAL_DRIVE";
constexpr char kDeferredDriveUpdateOperation[] = "OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE";
constexpr char kFlashSepOperation[] = "OPERATION_WRITE_FLASH_SEP_FIRMWARE";
constexpr char kFlashSesOperation[] = "OPERATION_WRITE_FLASH_SES_FIRMWARE";
constexpr char kFlashBackplaneOperation[] = "OPERATION_WRITE_FLASH_BACKPLANE_PIC";
constexpr char kBackgroundOperation[] = "OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE";
constexpr char kRequeryDeviceOperation[] = "OPERATION_REQUERY_PHYSICAL_DEVICE";

constexpr char kFlashControllerType[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kFlashDriveType[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kFlashSepType[] = "ATTR_VALUE_TYPE_SEP";
constexpr char kFlashEnclosureType[] = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";

constexpr char kFailureReasonName[] = "ATTR_NAME_OPERATION_FAILURE_REASON";
constexpr char kInvalidFirmwareReason[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE";
constexpr char kCacheEnabledReason[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_SECURE_UPDATE_WITH_CACHE_ENABLED";

// The write-buffer mode a mode word gives; 0 for any other word.
int WriteBufferMode(const std::string& word) {
    if (word == "5") return 5;
    if (word == "7") return 7;
    if (word == "e") return 0x0E;
    if (word == "e+f") return 0xEF;
    return 0;
}

// A transfer size as typed is usable when it is the decimal text of an unsigned 32-bit number
// (no sign, blank, leading zero or other character).
bool IsCanonicalTransferSize(const std::string& text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= 0xFFFFFFFFull;
}

void EnableForType(const char* type, const char* operation) {
    Core::DeviceOperationRegistration::EnableOperation(type, operation);
}

// Performs the device's operation of that name with the values (action 8) through the shared
// perform frame; a device that does not offer it answers a failure.
Core::OperationReturn PerformFlashStep(const DevicePtr& device, const std::string& name,
                                       const FlashValues& values) {
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
    if (!operation) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
    for (const auto& [attribute, value] : values)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, attribute,
                                Core::AttributeValue(value));
    return KVTSCL_PRIVATE::PerformChosenOperation(device, operation);
}

// Pauses (or resumes) a device's background activity when it offers the switch; true when it
// was performed. The outcome is not looked at.
bool SetBackgroundActivity(const DevicePtr& device, bool pause) {
    if (!device || !device->HasOperation(kBackgroundOperation)) return false;
    FlashValues values;
    if (pause) {
        values = {
            {"ATTR_NAME_BACKGROUND_ACTIVITY_STATE", "ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE"},
            {"ATTR_NAME_DISABLE_HOTPLUG_EVENTS", "ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE"}};
    } else {
        values = {
            {"ATTR_NAME_BACKGROUND_ACTIVITY_STATE", "ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE"}};
    }
    PerformFlashStep(device, kBackgroundOperation, values);
    return true;
}

}  // namespace

void StorageCLI::HandleFlash() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const auto refuse = [this](const std::string& message) {
        printer_.PrintError(message, std::string(), 1);
    };

    const std::string fileName = KVTSCL_PRIVATE::TakeParameter(parameters, "file", std::string());
    if (fileName.empty()) {
        refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FILE_MUST_BE_SPECIFIED));
        return;
    }
    const auto refuseFile = [&] {
        refuse(LookupText(KVTSCL_PRIVATE::NamesNonFolder(fileName)
                              ? KVTSCL_PRIVATE::STR_CLI_FLASH_FILE_CANNOT_BE_OPENED
                              : KVTSCL_PRIVATE::STR_CLI_FLASH_NO_REGULAR_FILE));
    };
    if (context.targets.Size() != 1) {
        refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_ONLY_ONE_DEVICE));
        return;
    }
    const DevicePtr target = context.targets[0].first;
    const bool isController = KVTSCL_PRIVATE::IsDeviceType(target, kFlashControllerType);
    const bool isDrive = KVTSCL_PRIVATE::IsDeviceType(target, kFlashDriveType);
    const bool isSep = KVTSCL_PRIVATE::IsDeviceType(target, kFlashSepType);
    const bool isEnclosure = KVTSCL_PRIVATE::IsDeviceType(target, kFlashEnclosureType);
    if (!isController && !isDrive && !isSep && !isEnclosure) {
        refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_INVALID_TARGET));
        return;
    }
    const DevicePtr controller = KVTCOMMON::FindOwningController(target);
    const std::uint32_t maxTransfer = Operations::GetWriteBufferMaxTransferSize(target);

    // The per-kind parameters; an error ends the command after the left-over parameters are
    // known to be none.
    std::string operationName;
    bool error = false;
    int mode = 0;
    std::string transferSize;
    bool transferGiven = false;
    std::string immediate;
    std::string backplane;
    const auto checkMode = [&](const std::string& word) {
        mode = WriteBufferMode(word);
        if (mode != 0) return true;
        if (word != "?") refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_INVALID_MODE));
        printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_MODE_OPTIONS));
        return false;
    };
    // transfersize, when given: not in mode 5, a canonical number, and (bounded) at most the
    // maximum transfer size; false after the refusal.
    const auto takeTransferSize = [&](bool bounded) {
        transferGiven = false;
        for (const KVTSCL_PRIVATE::ParameterEntry& entry : parameters)
            transferGiven = transferGiven || entry.first == "transfersize";
        transferSize = KVTSCL_PRIVATE::TakeParameter(parameters, "transfersize", std::string());
        if (!transferGiven) return true;
        if (mode == 5) {
            refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_TRANSFER_SIZE_WITH_MODE_5));
        } else if (!IsCanonicalTransferSize(transferSize)) {
            refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_TRANSFER_SIZE_INVALID));
        } else if (bounded && std::stoull(transferSize) > maxTransfer) {
            refuse(
                KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_FLASH_TRANSFER_SIZE_TOO_LARGE,
                                             {std::to_string(maxTransfer)}));
        } else {
            return true;
        }
        return false;
    };
    if (isDrive) {
        operationName = kFlashDriveOperation;
        if (!KVTSCL_PRIVATE::TakeParameter(parameters, "immediate", std::string()).empty()) {
            refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_INVALID_IMMEDIATE));
            error = true;
        }
        const std::string modeWord =
            KVTSCL_PRIVATE::TakeParameter(parameters, "mode", std::string());
        if (!error && !checkMode(modeWord)) return;
        if (!error) error = !takeTransferSize(false);
        if (!error) {
            EnableForType(kFlashDriveType, kRequeryDeviceOperation);
            EnableForType(kFlashDriveType, kFlashDriveOperation);
        }
    } else if (isSep) {
        const std::string modeWord =
            KVTSCL_PRIVATE::TakeParameter(parameters, "mode", std::string());
        if (!modeWord.empty()) {
            operationName = kFlashSesOperation;
            if (!checkMode(modeWord)) return;
            error = !takeTransferSize(true);
            if (!error &&
                !KVTSCL_PRIVATE::TakeParameter(parameters, "immediate", std::string()).empty()) {
                refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_IMMEDIATE_WITH_MODE));
                error = true;
            }
        } else {
            operationName = kFlashSepOperation;
            immediate = KVTSCL_PRIVATE::TakeParameter(parameters, "immediate", "disable");
            if (immediate == "?") {
                printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_IMMEDIATE_OPTIONS));
                return;
            }
            if (immediate != "enable" && immediate != "disable") {
                refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_INVALID_IMMEDIATE));
                error = true;
            }
        }
        if (!error) {
            EnableForType(kFlashControllerType, kBackgroundOperation);
            EnableForType(kFlashSepType, kBackgroundOperation);
            EnableForType(kFlashSepType, kRequeryDeviceOperation);
            EnableForType(kFlashSepType, operationName.c_str());
            target->Refresh();
        }
    } else if (isController) {
        operationName = kControllerFirmwareFlashOperation;
        EnableForType(kFlashControllerType, kBackgroundOperation);
        EnableForType(kFlashControllerType, kControllerFirmwareFlashOperation);
        // An activation running, pending or delaying leaves the controller alone.
        if (target->HasAttribute("ATTR_NAME_OFA_STATUS")) {
            const std::string status = target->GetAttributeString("ATTR_NAME_OFA_STATUS");
            bool idle = false;
            for (const char* value : {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING",
                                      "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED",
                                      "ATTR_VALUE_OFA_STATUS_NOT_ENABLED",
                                      "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED"})
                idle = idle || status == value;
            if (!idle) {
                refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_OFA_ACTIVE));
                error = true;
            }
        }
    } else if (target->IsAttributeTrue("ATTR_NAME_BACKPLANE_PIC_PRESENT") &&
               target->AttributeEquals("ATTR_NAME_BACKPLANE_PIC_TYPE",
                                       "ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM")) {
        operationName = kFlashBackplaneOperation;
        EnableForType(kFlashControllerType, kBackgroundOperation);
        EnableForType(kFlashEnclosureType, kFlashBackplaneOperation);
        backplane = KVTSCL_PRIVATE::TakeParameter(parameters, "backplane", std::string());
    }
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    if (error || context.ReportUnknownParameter()) return;

    // A pair enabled just now is offered after the device has been read again.
    if (!operationName.empty() && !target->HasOperation(operationName)) target->Refresh();
    if (operationName.empty() || !target->HasOperation(operationName)) {
        printer_.PrintOperationUnavailable(target, operationName);
        return;
    }

    // The file: nothing of it is read before its size fits the target, and nothing but its header
    // before the image is known to fit.
    KVTSCL_PRIVATE::FileImage image = KVTSCL_PRIVATE::FileImage::Open(fileName);
    if (image.GetOpening() != KVTSCL_PRIVATE::FileImage::Opening::Opened) {
        refuseFile();
        return;
    }
    std::uint64_t limit = Operations::kMaxFirmwareImageBytes;
    const std::uint32_t segment = transferGiven
                                      ? static_cast<std::uint32_t>(std::stoull(transferSize))
                                      : Operations::kDriveFlashSegmentBytes;
    // A segment of no bytes is the operation's to refuse.
    if (operationName == kFlashDriveOperation && segment != 0)
        limit = Operations::LargestWriteBufferImage(mode, segment);
    else if (operationName == kFlashSesOperation)
        limit = Operations::kWriteBufferLengthLimit;
    else if (operationName == kFlashBackplaneOperation)
        limit = Operations::LargestBackplaneImage(target);
    limit = std::min(limit, KVTSCL_PRIVATE::FileImage::kMaxImageBytes);
    if (image.FileSize() > limit) {
        refuse(KVTSCL_PRIVATE::FormatString(
            KVTSCL_PRIVATE::STR_CLI_FLASH_FILE_OVER_LIMIT,
            {std::to_string(image.FileSize()), std::to_string(limit)}));
        return;
    }
    if (!image.ReadLayout()) {
        refuseFile();
        return;
    }
    if (operationName == kFlashSesOperation && !transferGiven && mode == 5 &&
        image.ImageSize() > maxTransfer) {
        refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_IMAGE_TOO_LARGE));
        return;
    }
    if (!image.ReadImage()) {
        refuseFile();
        return;
    }

    // The image stays lent until the command ends.
    const Operations::FirmwareImageRegistry::Lease lease = Operations::FirmwareImageRegistry::Lend(
        std::span<const std::uint8_t>(image.Bytes(), image.ByteCount()));
    FlashValues values = {{"ATTR_NAME_BUFFER_ADDRESS", lease.Handle()},
                          {"ATTR_NAME_BUFFER_SIZE", std::to_string(image.ByteCount())}};
    const FlashValues bufferValues = values;
    bool requery = false;
    std::string answer;
    const auto confirm = [&](const char* question) {
        return forced || KVTSCL_PRIVATE::AskUser(LookupText(question), true, answer);
    };
    std::vector<DevicePtr> backplanes;
    if (operationName == kFlashDriveOperation || operationName == kDeferredDriveUpdateOperation ||
        operationName == kFlashSesOperation) {
        values.emplace_back("ATTR_NAME_SCSI_WRITE_BUFFER_MODE", std::to_string(mode));
        if (transferGiven) values.emplace_back("ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE", transferSize);
        if (!confirm(operationName == kFlashSesOperation
                         ? KVTSCL_PRIVATE::STR_CLI_FLASH_SEP_QUESTION
                         : KVTSCL_PRIVATE::STR_CLI_FLASH_DRIVE_QUESTION))
            return;
        requery = operationName != kDeferredDriveUpdateOperation;
    } else if (operationName == kFlashSepOperation) {
        values.emplace_back("ATTR_NAME_RESET_SEP", immediate == "enable"
                                                       ? "ATTR_VALUE_RESET_SEP_TRUE"
                                                       : "ATTR_VALUE_RESET_SEP_FALSE");
        if (!confirm(KVTSCL_PRIVATE::STR_CLI_FLASH_SEP_QUESTION)) return;
        requery = true;
    } else if (operationName == kFlashBackplaneOperation) {
        // Every UBM backplane PIC of the box, or only the one named.
        Core::DeviceFinder finder(target->HasParent() ? target->GetParent() : target);
        finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(kFlashEnclosureType));
        finder.AddAttribute("ATTR_NAME_BOX",
                            Core::AttributeValue(target->GetAttributeString("ATTR_NAME_BOX")));
        finder.AddAttribute("ATTR_NAME_BACKPLANE_PIC_PRESENT",
                            Core::AttributeValue("ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"));
        finder.AddAttribute("ATTR_NAME_BACKPLANE_PIC_TYPE",
                            Core::AttributeValue("ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM"));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        context.targets.Clear();
        for (const DevicePtr& device : found) {
            if (!backplane.empty() && Common::StringToInt(device->GetAttributeString(
                                          "ATTR_NAME_BOX")) != Common::StringToInt(backplane))
                continue;
            backplanes.push_back(device);
            context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(device, false));
        }
        if (backplanes.empty()) {
            refuse(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_NO_UBM_BACKPLANE));
            return;
        }
        if (!confirm(KVTSCL_PRIVATE::STR_CLI_FLASH_BACKPLANE_QUESTION)) return;
        requery = true;
    }

    printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_IN_PROGRESS));
    const DevicePtr flashed = backplanes.empty() ? target : backplanes.front();
    const bool controllerPaused = SetBackgroundActivity(controller, true);
    const bool targetPaused =
        flashed.Get() != controller.Get() && SetBackgroundActivity(flashed, true);

    bool abandoned = false;
    if (operationName == kControllerFirmwareFlashOperation) {
        FlashValues validate = values;
        validate.emplace_back("ATTR_NAME_ACTION", "ATTR_VALUE_ACTION_VALIDATE");
        const Core::OperationReturn check = PerformFlashStep(target, operationName, validate);
        if (check.AttributeEquals(kFailureReasonName, kInvalidFirmwareReason)) {
            refuse(LookupText(kInvalidFirmwareReason));
            abandoned = true;
        } else if (check.AttributeEquals("ATTR_NAME_WARNING",
                                         "ATTR_VALUE_WARNING_SECURITY_UPDATE_WRITE_CACHE")) {
            // Asked even when forced: the cache stays off until the next reboot.
            abandoned = !KVTSCL_PRIVATE::AskUser(
                LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_WRITE_CACHE_QUESTION), true, answer);
        }
    }

    // A drive is read again only once it answers after its new firmware starts.
    if (operationName == kFlashDriveOperation && requery &&
        flashed->HasOperation(kRequeryDeviceOperation))
        values.emplace_back("ATTR_NAME_WAIT_UNTIL_READY", "ATTR_VALUE_WAIT_UNTIL_READY_TRUE");
    Core::OperationReturn outcome("ATTR_VALUE_STATUS_FAILURE");
    // A controller's firmware banks after its first pass (the controller read again), when a
    // second pass failed before it wrote: the first pass's image is in the bank it starts next.
    std::optional<KVTCOMMON::FirmwareBanks> afterFirstPass;
    if (!abandoned) {
        outcome = PerformFlashStep(flashed, operationName, values);
        if (operationName == kControllerFirmwareFlashOperation && outcome.IsSuccess() &&
            !target->IsAttributeTrue("ATTR_NAME_FLASH_CONTROLLER_ONCE")) {
            afterFirstPass = KVTCOMMON::FirmwareBanksOf(target);
            outcome = PerformFlashStep(target, operationName, bufferValues);
        }
        for (std::size_t n = 1; n < backplanes.size() && outcome.IsSuccess(); ++n)
            outcome = PerformFlashStep(backplanes[n], operationName, bufferValues);
    }
    const bool succeeded = !abandoned && outcome.IsSuccess();
    if (targetPaused) SetBackgroundActivity(flashed, false);
    if (controllerPaused) SetBackgroundActivity(controller, false);
    if (abandoned) return;

    // What the controller's ROM banks hold now: a new version waiting for its activation, or
    // after a pass that failed, the version it starts next and the one in its other bank. The
    // controller read again after the flash tells it, unless a second pass failed before it
    // wrote anything (the controller may not answer then): the banks are as the first pass left
    // them.
    std::string banks;
    if (operationName == kControllerFirmwareFlashOperation) {
        const bool secondPassWrote = Core::PartlyDoneLine(outcome).find(
                                         "STR_PARTLY_DONE_FIRMWARE_WRITTEN") != std::string::npos;
        const KVTCOMMON::FirmwareBanks now = afterFirstPass && !succeeded && !secondPassWrote
                                                 ? *afterFirstPass
                                                 : KVTCOMMON::FirmwareBanksOf(target);
        for (const std::string& line : KVTCOMMON::FirmwareBankLines(now, succeeded))
            banks += (banks.empty() ? "" : "\n") + KVTSCL_PRIVATE::FormatDisplayText(line);
    }
    if (succeeded) {
        printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_DONE));
        if (!banks.empty())
            printer_.PrintLine(
                KVTSCL_PRIVATE::WrapText(banks, std::string(), KVTSCL_PRIVATE::kMessageWidth));
    } else if (outcome.AttributeEquals(kFailureReasonName, kCacheEnabledReason)) {
        refuse(LookupText(kCacheEnabledReason));
        printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_FLASH_SECURITY_UPDATE_NOTE));
    } else if (outcome.AttributeEquals(kFailureReasonName, kInvalidFirmwareReason)) {
        refuse(LookupText(kInvalidFirmwareReason) + (banks.empty() ? "" : "\n" + banks));
    } else {
        CMFacade(printer_).PrintOperationReturn(outcome, banks);
    }

    if (requery && flashed->HasOperation(kRequeryDeviceOperation))
        PerformFlashStep(flashed, kRequeryDeviceOperation, FlashValues());
}
