// The flash command: "<target> flash file=<path> [mode=5|7|e|e+f] [transfersize=<n>]
// [immediate=enable|disable] [backplane=<box>] [forced]" writes a firmware image into one
// controller, physical drive, SEP (SEP firmware, or SES firmware when a mode is given) or UBM
// backplane PIC through the device's own flash operation.
//
// The target and its parameters are checked first, then the file: opened and measured, refused
// when it is larger than the largest image the target's flash takes (naming that limit), its
// header and segment table read, refused when the segments sum to more than that limit, lie
// outside the file or share bytes, and only then the image read, once (a segmented image's
// segments straight into place). The image is lent to the operation through
// Operations::FirmwareImageRegistry: ATTR_NAME_BUFFER_ADDRESS carries the lease's handle, never a
// memory address. Every refusal comes before anything is paused or sent. The run pauses the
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
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using FlashValues = std::vector<std::pair<std::string, std::string>>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kRequeryDeviceOperation[] = "OPERATION_REQUERY_PHYSICAL_DEVICE";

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
Core::OperationReturn PerformFlashStep(const Core::DevicePtr& device, const std::string& name,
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
bool SetBackgroundActivity(const Core::DevicePtr& device, bool pause) {
    if (!device || !device->HasOperation(OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE))
        return false;
    FlashValues values;
    if (pause) {
        values = {
            {"ATTR_NAME_BACKGROUND_ACTIVITY_STATE", "ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_DISABLE"},
            {"ATTR_NAME_DISABLE_HOTPLUG_EVENTS", "ATTR_VALUE_DISABLE_HOTPLUG_EVENTS_TRUE"}};
    } else {
        values = {
            {"ATTR_NAME_BACKGROUND_ACTIVITY_STATE", "ATTR_VALUE_BACKGROUND_ACTIVITY_STATE_ENABLE"}};
    }
    PerformFlashStep(device, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE, values);
    return true;
}

}  // namespace

namespace KVTSCL_PRIVATE {
namespace {

// What one flash command settles on, phase by phase.
struct FlashRun {
    std::string fileName;
    Core::DevicePtr target;
    Core::DevicePtr controller;
    std::uint32_t maxTransfer = 0;
    std::string operationName;
    int mode = 0;
    std::string transferSize;
    bool transferGiven = false;
    std::string immediate;
    std::string backplane;
    bool forced = false;
    // The lent image's address and size, then what the flash of the kind chosen adds.
    FlashValues bufferValues;
    FlashValues values;
    bool requery = false;
    // The UBM backplane PICs flashed, the first one first; empty for any other target.
    std::vector<Core::DevicePtr> backplanes;
    std::string answer;
};

// What the flash steps left for the report.
struct FlashResult {
    Core::OperationReturn outcome{"ATTR_VALUE_STATUS_FAILURE"};
    bool abandoned = false;
    // A controller's firmware banks after its first pass (the controller read again), when a
    // second pass failed before it wrote: the first pass's image is in the bank it starts next.
    std::optional<KVTCOMMON::FirmwareBanks> afterFirstPass;
};

void RefuseFlash(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

void RefuseFlashFile(const CLIPrinter& printer, const std::string& fileName) {
    RefuseFlash(printer, LookupText(NamesNonFolder(fileName) ? STR_CLI_FLASH_FILE_CANNOT_BE_OPENED
                                                             : STR_CLI_FLASH_NO_REGULAR_FILE));
}

// The file name and the one target, of a kind that takes a flash; false after the refusal.
bool TakeFlashTarget(StorageCLI& cli, FlashRun& run) {
    StorageUTILS& context = cli.Context();
    const CLIPrinter& printer = cli.Printer();
    run.fileName = TakeParameter(context.parameters, "file", std::string());
    if (run.fileName.empty()) {
        RefuseFlash(printer, LookupText(STR_CLI_FILE_MUST_BE_SPECIFIED));
        return false;
    }
    if (context.targets.Size() != 1) {
        RefuseFlash(printer, LookupText(STR_CLI_ONLY_ONE_DEVICE));
        return false;
    }
    run.target = context.targets[0].first;
    if (!IsDeviceType(run.target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !IsDeviceType(run.target, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
        !IsDeviceType(run.target, ATTR_VALUE_TYPE_SEP) &&
        !IsDeviceType(run.target, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
        RefuseFlash(printer, LookupText(STR_CLI_FLASH_INVALID_TARGET));
        return false;
    }
    run.controller = KVTCOMMON::FindOwningController(run.target);
    run.maxTransfer = Operations::GetWriteBufferMaxTransferSize(run.target);
    return true;
}

// The mode word as the write-buffer mode; false after the refusal or the options answered.
bool TakeFlashMode(const CLIPrinter& printer, FlashRun& run, const std::string& word) {
    run.mode = WriteBufferMode(word);
    if (run.mode != 0) return true;
    if (word != "?") RefuseFlash(printer, LookupText(STR_CLI_FLASH_INVALID_MODE));
    printer.PrintLine(LookupText(STR_CLI_FLASH_MODE_OPTIONS));
    return false;
}

// transfersize, when given: not in mode 5, a canonical number, and (bounded) at most the
// maximum transfer size; false after the refusal.
bool TakeTransferSize(const CLIPrinter& printer, ParameterList& parameters, FlashRun& run,
                      bool bounded) {
    run.transferGiven = false;
    for (const ParameterEntry& entry : parameters)
        run.transferGiven = run.transferGiven || entry.first == "transfersize";
    run.transferSize = TakeParameter(parameters, "transfersize", std::string());
    if (!run.transferGiven) return true;
    if (run.mode == 5) {
        RefuseFlash(printer, LookupText(STR_CLI_FLASH_TRANSFER_SIZE_WITH_MODE_5));
    } else if (!IsCanonicalTransferSize(run.transferSize)) {
        RefuseFlash(printer, LookupText(STR_CLI_FLASH_TRANSFER_SIZE_INVALID));
    } else if (bounded && std::stoull(run.transferSize) > run.maxTransfer) {
        RefuseFlash(printer, FormatString(STR_CLI_FLASH_TRANSFER_SIZE_TOO_LARGE,
                                          {std::to_string(run.maxTransfer)}));
    } else {
        return true;
    }
    return false;
}

bool TakeDriveFlash(const CLIPrinter& printer, ParameterList& parameters, FlashRun& run) {
    run.operationName = OPERATION_WRITE_FLASH_PHYSICAL_DRIVE;
    if (!TakeParameter(parameters, "immediate", std::string()).empty()) {
        RefuseFlash(printer, LookupText(STR_CLI_FLASH_INVALID_IMMEDIATE));
        return false;
    }
    if (!TakeFlashMode(printer, run, TakeParameter(parameters, "mode", std::string())) ||
        !TakeTransferSize(printer, parameters, run, false))
        return false;
    EnableForType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, kRequeryDeviceOperation);
    EnableForType(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, OPERATION_WRITE_FLASH_PHYSICAL_DRIVE);
    return true;
}

// A SEP takes its SES firmware when a mode is given, its SEP firmware otherwise.
bool TakeSepFlash(const CLIPrinter& printer, ParameterList& parameters, FlashRun& run) {
    const std::string modeWord = TakeParameter(parameters, "mode", std::string());
    if (!modeWord.empty()) {
        run.operationName = OPERATION_WRITE_FLASH_SES_FIRMWARE;
        if (!TakeFlashMode(printer, run, modeWord) ||
            !TakeTransferSize(printer, parameters, run, true))
            return false;
        if (!TakeParameter(parameters, "immediate", std::string()).empty()) {
            RefuseFlash(printer, LookupText(STR_CLI_FLASH_IMMEDIATE_WITH_MODE));
            return false;
        }
    } else {
        run.operationName = OPERATION_WRITE_FLASH_SEP_FIRMWARE;
        run.immediate = TakeParameter(parameters, "immediate", "disable");
        if (run.immediate == "?") {
            printer.PrintLine(LookupText(STR_CLI_FLASH_IMMEDIATE_OPTIONS));
            return false;
        }
        if (run.immediate != "enable" && run.immediate != "disable") {
            RefuseFlash(printer, LookupText(STR_CLI_FLASH_INVALID_IMMEDIATE));
            return false;
        }
    }
    EnableForType(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE);
    EnableForType(ATTR_VALUE_TYPE_SEP, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE);
    EnableForType(ATTR_VALUE_TYPE_SEP, kRequeryDeviceOperation);
    EnableForType(ATTR_VALUE_TYPE_SEP, run.operationName.c_str());
    run.target->Refresh();
    return true;
}

// An activation running, pending or delaying leaves the controller alone.
bool TakeControllerFlash(const CLIPrinter& printer, FlashRun& run) {
    run.operationName = OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE;
    EnableForType(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE);
    EnableForType(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                  OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
    if (!run.target->HasAttribute("ATTR_NAME_OFA_STATUS")) return true;
    const std::string status = run.target->GetAttributeString("ATTR_NAME_OFA_STATUS");
    for (const char* value : {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING",
                              "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED",
                              "ATTR_VALUE_OFA_STATUS_NOT_ENABLED",
                              "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED"})
        if (status == value) return true;
    RefuseFlash(printer, LookupText(STR_CLI_FLASH_OFA_ACTIVE));
    return false;
}

// The parameters of the target's kind, then forced and no left-over parameter, then the flash
// operation offered; false when the command ends here.
bool TakeFlashParameters(StorageCLI& cli, FlashRun& run) {
    StorageUTILS& context = cli.Context();
    const CLIPrinter& printer = cli.Printer();
    ParameterList& parameters = context.parameters;
    const Core::DevicePtr& target = run.target;
    bool taken = true;
    if (IsDeviceType(target, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        taken = TakeDriveFlash(printer, parameters, run);
    } else if (IsDeviceType(target, ATTR_VALUE_TYPE_SEP)) {
        taken = TakeSepFlash(printer, parameters, run);
    } else if (IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        taken = TakeControllerFlash(printer, run);
    } else if (target->IsAttributeTrue("ATTR_NAME_BACKPLANE_PIC_PRESENT") &&
               target->AttributeEquals("ATTR_NAME_BACKPLANE_PIC_TYPE",
                                       "ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM")) {
        run.operationName = OPERATION_WRITE_FLASH_BACKPLANE_PIC;
        EnableForType(ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                      OPERATION_WRITE_SET_BACKGROUND_ACTIVITY_STATE);
        EnableForType(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, OPERATION_WRITE_FLASH_BACKPLANE_PIC);
        run.backplane = TakeParameter(parameters, "backplane", std::string());
    }
    if (!taken) return false;
    run.forced = TakeFlag(parameters, "forced");
    if (context.ReportUnknownParameter()) return false;

    // A pair enabled just now is offered after the device has been read again.
    if (!run.operationName.empty() && !target->HasOperation(run.operationName)) target->Refresh();
    if (run.operationName.empty() || !target->HasOperation(run.operationName)) {
        printer.PrintOperationUnavailable(target, run.operationName);
        return false;
    }
    return true;
}

// The file: nothing of it is read before its size fits the target, and nothing but its header
// and segment table before the image it unpacks to is known to fit and its segments to lie
// inside the file, each once; false after the refusal.
bool ReadFlashImage(const CLIPrinter& printer, const FlashRun& run, FileImage& image) {
    if (image.GetOpening() != FileImage::Opening::Opened) {
        RefuseFlashFile(printer, run.fileName);
        return false;
    }
    std::uint64_t limit = Operations::kMaxFirmwareImageBytes;
    const std::uint32_t segment = run.transferGiven
                                      ? static_cast<std::uint32_t>(std::stoull(run.transferSize))
                                      : Operations::kDriveFlashSegmentBytes;
    // A segment of no bytes is the operation's to refuse.
    if (run.operationName == OPERATION_WRITE_FLASH_PHYSICAL_DRIVE && segment != 0)
        limit = Operations::LargestWriteBufferImage(run.mode, segment);
    else if (run.operationName == OPERATION_WRITE_FLASH_SES_FIRMWARE)
        limit = Operations::kWriteBufferLengthLimit;
    else if (run.operationName == OPERATION_WRITE_FLASH_BACKPLANE_PIC)
        limit = Operations::LargestBackplaneImage(run.target);
    limit = std::min(limit, FileImage::kMaxImageBytes);
    if (image.FileSize() > limit) {
        RefuseFlash(printer,
                    FormatString(STR_CLI_FLASH_FILE_OVER_LIMIT,
                                 {std::to_string(image.FileSize()), std::to_string(limit)}));
        return false;
    }
    if (!image.ReadLayout()) {
        RefuseFlashFile(printer, run.fileName);
        return false;
    }
    // What a segmented file unpacks to is checked as the file was, before any of it is held.
    if (image.ImageSize() > limit) {
        RefuseFlash(printer,
                    FormatString(STR_CLI_FLASH_IMAGE_OVER_LIMIT,
                                 {std::to_string(image.ImageSize()), std::to_string(limit)}));
        return false;
    }
    if (image.GetLayout() == FileImage::Layout::SegmentsOutside ||
        image.GetLayout() == FileImage::Layout::SegmentsOverlap) {
        RefuseFlash(printer, LookupText(image.GetLayout() == FileImage::Layout::SegmentsOutside
                                            ? STR_CLI_FLASH_SEGMENTS_OUTSIDE
                                            : STR_CLI_FLASH_SEGMENTS_OVERLAP));
        return false;
    }
    if (run.operationName == OPERATION_WRITE_FLASH_SES_FIRMWARE && !run.transferGiven &&
        run.mode == 5 && image.ImageSize() > run.maxTransfer) {
        RefuseFlash(printer, LookupText(STR_CLI_FLASH_IMAGE_TOO_LARGE));
        return false;
    }
    if (!image.ReadImage()) {
        RefuseFlashFile(printer, run.fileName);
        return false;
    }
    return true;
}

// Every UBM backplane PIC of the target's box, or only the one named, become the targets;
// false after the refusal when there is none.
bool FindFlashBackplanes(StorageCLI& cli, FlashRun& run) {
    const Core::DevicePtr& target = run.target;
    Core::DeviceFinder finder(target->HasParent() ? target->GetParent() : target);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
    finder.AddAttribute("ATTR_NAME_BOX",
                        Core::AttributeValue(target->GetAttributeString("ATTR_NAME_BOX")));
    finder.AddAttribute("ATTR_NAME_BACKPLANE_PIC_PRESENT",
                        Core::AttributeValue("ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"));
    finder.AddAttribute("ATTR_NAME_BACKPLANE_PIC_TYPE",
                        Core::AttributeValue("ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    TargetList& targets = cli.Context().targets;
    targets.Clear();
    for (const Core::DevicePtr& device : found) {
        if (!run.backplane.empty() && Common::StringToInt(device->GetAttributeString(
                                          "ATTR_NAME_BOX")) != Common::StringToInt(run.backplane))
            continue;
        run.backplanes.push_back(device);
        targets.PushBack(TargetEntry(device, false));
    }
    if (!run.backplanes.empty()) return true;
    RefuseFlash(cli.Printer(), LookupText(STR_CLI_FLASH_NO_UBM_BACKPLANE));
    return false;
}

// The values of the kind's flash and the user's yes (unless forced); false when the command
// ends here.
bool ConfirmFlash(StorageCLI& cli, FlashRun& run) {
    const auto confirm = [&run](const char* question) {
        return run.forced || AskUser(LookupText(question), true, run.answer);
    };
    const std::string& name = run.operationName;
    run.values = run.bufferValues;
    if (name == OPERATION_WRITE_FLASH_PHYSICAL_DRIVE ||
        name == OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE ||
        name == OPERATION_WRITE_FLASH_SES_FIRMWARE) {
        run.values.emplace_back("ATTR_NAME_SCSI_WRITE_BUFFER_MODE", std::to_string(run.mode));
        if (run.transferGiven)
            run.values.emplace_back("ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE", run.transferSize);
        if (!confirm(name == OPERATION_WRITE_FLASH_SES_FIRMWARE ? STR_CLI_FLASH_SEP_QUESTION
                                                                : STR_CLI_FLASH_DRIVE_QUESTION))
            return false;
        run.requery = name != OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE;
    } else if (name == OPERATION_WRITE_FLASH_SEP_FIRMWARE) {
        run.values.emplace_back("ATTR_NAME_RESET_SEP", run.immediate == "enable"
                                                           ? "ATTR_VALUE_RESET_SEP_TRUE"
                                                           : "ATTR_VALUE_RESET_SEP_FALSE");
        if (!confirm(STR_CLI_FLASH_SEP_QUESTION)) return false;
        run.requery = true;
    } else if (name == OPERATION_WRITE_FLASH_BACKPLANE_PIC) {
        if (!FindFlashBackplanes(cli, run) || !confirm(STR_CLI_FLASH_BACKPLANE_QUESTION))
            return false;
        run.requery = true;
    }
    return true;
}

// Pauses the background activity, validates a controller image first, flashes (a controller
// twice unless it is flashed once, every backplane after the first), and resumes on every path
// that paused.
FlashResult PerformFlash(const CLIPrinter& printer, FlashRun& run) {
    printer.PrintLine(LookupText(STR_CLI_FLASH_IN_PROGRESS));
    const Core::DevicePtr& target = run.target;
    const std::string& name = run.operationName;
    const Core::DevicePtr flashed = run.backplanes.empty() ? target : run.backplanes.front();
    const bool controllerPaused = SetBackgroundActivity(run.controller, true);
    const bool targetPaused =
        flashed.Get() != run.controller.Get() && SetBackgroundActivity(flashed, true);

    FlashResult result;
    if (name == OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE) {
        FlashValues validate = run.values;
        validate.emplace_back("ATTR_NAME_ACTION", "ATTR_VALUE_ACTION_VALIDATE");
        const Core::OperationReturn check = PerformFlashStep(target, name, validate);
        if (check.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON,
                                  ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE)) {
            RefuseFlash(printer, LookupText(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE));
            result.abandoned = true;
        } else if (check.AttributeEquals("ATTR_NAME_WARNING",
                                         "ATTR_VALUE_WARNING_SECURITY_UPDATE_WRITE_CACHE")) {
            // Asked even when forced: the cache stays off until the next reboot.
            result.abandoned =
                !AskUser(LookupText(STR_CLI_FLASH_WRITE_CACHE_QUESTION), true, run.answer);
        }
    }

    // A drive is read again only once it answers after its new firmware starts.
    if (name == OPERATION_WRITE_FLASH_PHYSICAL_DRIVE && run.requery &&
        flashed->HasOperation(kRequeryDeviceOperation))
        run.values.emplace_back("ATTR_NAME_WAIT_UNTIL_READY", "ATTR_VALUE_WAIT_UNTIL_READY_TRUE");
    if (!result.abandoned) {
        result.outcome = PerformFlashStep(flashed, name, run.values);
        if (name == OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE && result.outcome.IsSuccess() &&
            !target->IsAttributeTrue("ATTR_NAME_FLASH_CONTROLLER_ONCE")) {
            result.afterFirstPass = KVTCOMMON::FirmwareBanksOf(target);
            result.outcome = PerformFlashStep(target, name, run.bufferValues);
        }
        for (std::size_t n = 1; n < run.backplanes.size() && result.outcome.IsSuccess(); ++n)
            result.outcome = PerformFlashStep(run.backplanes[n], name, run.bufferValues);
    }
    if (targetPaused) SetBackgroundActivity(flashed, false);
    if (controllerPaused) SetBackgroundActivity(run.controller, false);
    return result;
}

// What the controller's ROM banks hold now: a new version waiting for its activation, or after
// a pass that failed, the version it starts next and the one in its other bank. The controller
// read again after the flash tells it, unless a second pass failed before it wrote anything (the
// controller may not answer then): the banks are as the first pass left them. Empty for any
// other flash.
std::string FlashBankLines(const FlashRun& run, const FlashResult& result, bool succeeded) {
    std::string banks;
    if (run.operationName != OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE) return banks;
    const bool secondPassWrote =
        Core::PartlyDoneLine(result.outcome).find("STR_PARTLY_DONE_FIRMWARE_WRITTEN") !=
        std::string::npos;
    const KVTCOMMON::FirmwareBanks now = result.afterFirstPass && !succeeded && !secondPassWrote
                                             ? *result.afterFirstPass
                                             : KVTCOMMON::FirmwareBanksOf(run.target);
    for (const std::string& line : KVTCOMMON::FirmwareBankLines(now, succeeded))
        banks += (banks.empty() ? "" : "\n") + FormatDisplayText(line);
    return banks;
}

// The outcome, then the flashed device read again.
void ReportFlash(const CLIPrinter& printer, const FlashRun& run, const FlashResult& result) {
    const Core::OperationReturn& outcome = result.outcome;
    const bool succeeded = outcome.IsSuccess();
    const std::string banks = FlashBankLines(run, result, succeeded);
    // What the flashed device runs now (a drive's firmware) follows every outcome.
    const std::string done = CMFacade::WhatWasDone(outcome);
    if (succeeded) {
        printer.PrintLine(LookupText(STR_CLI_FLASH_DONE));
        if (!banks.empty()) printer.PrintLine(WrapText(banks, std::string(), kMessageWidth));
        if (!done.empty())
            printer.PrintLine(WrapText(done.substr(1), std::string(), kMessageWidth));
    } else if (outcome.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON, kCacheEnabledReason)) {
        RefuseFlash(printer, LookupText(kCacheEnabledReason) + done);
        printer.PrintLine(LookupText(STR_CLI_FLASH_SECURITY_UPDATE_NOTE));
    } else if (outcome.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON,
                                       ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE)) {
        RefuseFlash(printer, LookupText(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE) +
                                 done + (banks.empty() ? "" : "\n" + banks));
    } else {
        CMFacade(printer).PrintOperationReturn(outcome, banks);
    }

    const Core::DevicePtr flashed = run.backplanes.empty() ? run.target : run.backplanes.front();
    if (run.requery && flashed->HasOperation(kRequeryDeviceOperation))
        PerformFlashStep(flashed, kRequeryDeviceOperation, FlashValues());
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleFlash() {
    using namespace KVTSCL_PRIVATE;
    FlashRun run;
    if (!TakeFlashTarget(*this, run) || !TakeFlashParameters(*this, run)) return;
    FileImage image = FileImage::Open(run.fileName);
    if (!ReadFlashImage(printer_, run, image)) return;
    // The image stays lent until the command ends.
    const Operations::FirmwareImageRegistry::Lease lease = Operations::FirmwareImageRegistry::Lend(
        std::span<const std::uint8_t>(image.Bytes(), image.ByteCount()));
    run.bufferValues = {{"ATTR_NAME_BUFFER_ADDRESS", lease.Handle()},
                        {"ATTR_NAME_BUFFER_SIZE", std::to_string(image.ByteCount())}};
    if (!ConfirmFlash(*this, run)) return;
    const FlashResult result = PerformFlash(printer_, run);
    if (!result.abandoned) ReportFlash(printer_, run, result);
}
