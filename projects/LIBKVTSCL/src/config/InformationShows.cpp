// The show words that report one kind of controller information, and the failed drives a drive
// cage's detail show ends with:
// - "show ssdinfo [detail|summary]" on controllers and adapters: their SSDs, with the totals
//   after a summary.
// - "show ofaready" on a controller: the pending firmware version and whether the configuration
//   allows its online activation, with the reasons it does not (the controller validates only;
//   nothing is flashed).
// - "show outofband", "show manufacturingdata" on controllers: each refreshed and shown, then its
//   out-of-band interface settings or its manufacturing record; "show debugtoken" the first
//   controller's debug token.
// - "show nvmeslots [detail]": the model's NVMe slots, whatever target was written.
// Refusals are errors (code 1); readiness answers are information lines.

#include <string>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/config/InformationShows.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

void ReportInformationError(const CLIPrinter& printer, const char* key) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(key), std::string(), 1);
}

// The first target is a controller, else "The specified target must be a controller." (code 1).
bool FirstTargetIsController(const StorageUTILS& context, const CLIPrinter& printer) {
    if (!context.targets.Empty() &&
        KVTSCL_PRIVATE::IsDeviceType(context.targets[0].first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return true;
    ReportInformationError(printer, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    return false;
}

CShowOp PlainShow(const CLIPrinter& printer) {
    return CShowOp(printer);
}

// Each target in list order: read again, an empty line, its plain show, then what print shows of
// it.
void ShowEachRefreshed(const StorageUTILS& context, const CLIPrinter& printer,
                       void (CShowOp::*print)(Core::DevicePtr)) {
    for (const KVTSCL_PRIVATE::TargetEntry& entry : context.targets) {
        entry.first->Refresh();
        printer.PrintLine(std::string());
        CShowOp show = PlainShow(printer);
        show.Run(entry.first);
        (show.*print)(entry.first);
    }
}

// "Configuration Allows Online Firmware Activation: False; " and the reasons, as a line.
void PrintActivationRefused(const CLIPrinter& printer, const std::string& reasons) {
    printer.PrintLine(
        KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_OFA_NOT_ALLOWED, {reasons}));
}

}  // namespace

void StorageCLI::HandleShowSSDInfo() {
    StorageUTILS& context = *context_;
    const bool detail = KVTSCL_PRIVATE::TakeFlag(context.parameters, "detail");
    const bool summary = KVTSCL_PRIVATE::TakeFlag(context.parameters, "summary");
    if (detail && summary) {
        ReportInformationError(printer_, KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY);
        return;
    }
    if (context.ReportUnknownParameter()) return;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : context.targets) {
        if (!KVTSCL_PRIVATE::IsDeviceType(entry.first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
            !KVTSCL_PRIVATE::IsDeviceType(entry.first, "ATTR_VALUE_TYPE_HBA")) {
            ReportInformationError(printer_, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
            return;
        }
    }
    context.SortTargetList(context.targets, viewPhysical);
    CShowOp show(printer_, {.detail = detail, .ssdInfo = true, .ssdSummary = summary});
    printer_.PrintLine(std::string());
    show.RunOnTargets(context.targets);
    printer_.PrintLine(std::string());
    if (summary) show.PrintSSDTotals();
}

void StorageCLI::HandleShowOFAReady() {
    StorageUTILS& context = *context_;
    if (!FirstTargetIsController(context, printer_)) return;
    const Core::DevicePtr controller = context.targets[0].first;
    // Listed from the start for this application; for another it joins the controllers' list.
    Core::DeviceOperationRegistration::EnableOperation(
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
    if (controller->HasAttribute("ATTR_NAME_FIRMWARE_VERSION_PENDING"))
        printer_.PrintLine(KVTSCL_PRIVATE::LookupText("Validated Firmware Version: ") +
                           controller->GetAttributeString("ATTR_NAME_FIRMWARE_VERSION_PENDING"));
    if (!controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_OFA_SUPPORTED")) {
        PrintActivationRefused(
            printer_,
            KVTSCL_PRIVATE::LookupText("ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_SUPPORTED"));
        return;
    }
    if (!controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_OFA_ENABLED")) {
        PrintActivationRefused(
            printer_,
            KVTSCL_PRIVATE::LookupText("ATTR_VALUE_VALIDATE_FAILURE_REASON_DRIVER_NOT_LOADED"));
        return;
    }
    if (!controller->HasOperation(OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE)) {
        printer_.PrintOperationUnavailable(controller,
                                           OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
        return;
    }
    // Only validates: no image is named, nothing is written (so nothing is read again).
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->NewOperation(OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE);
    if (!operation) return;
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_CMD",
                            Core::AttributeValue("ATTR_VALUE_CMD_OFA_VALIDATE"));
    const Core::OperationReturn result =
        KVTSCL_PRIVATE::PerformChosenOperation(controller, operation);
    if (result.IsSuccess()) {
        const std::string reasons = KVTSCL_PRIVATE::JoinAttributeValueTexts(
            result, "ATTR_NAME_VALIDATE_FAILURE_REASON", ", ");
        if (reasons.empty())
            printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OFA_ALLOWED));
        else
            PrintActivationRefused(printer_, reasons);
        return;
    }
    if (result.AttributeEquals("ATTR_NAME_OPERATION_FAILURE_REASON",
                               "ATTR_VALUE_OPERATION_FAILURE_REASON_OFA_RUNNING")) {
        // Its own line end leaves an empty line after it; an information line (code 0).
        PrintActivationRefused(
            printer_,
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OFA_RUNNING_OR_PENDING) + "\n");
        return;
    }
    context.facade.PrintOperationReturn(result);
}

void StorageCLI::HandleShowOutOfBand() {
    StorageUTILS& context = *context_;
    if (!FirstTargetIsController(context, printer_)) return;
    ShowEachRefreshed(context, printer_, &CShowOp::ShowOOBInterfaceConfiguration);
}

void StorageCLI::HandleShowDebugToken() {
    StorageUTILS& context = *context_;
    if (!FirstTargetIsController(context, printer_)) return;
    KVTSCL_PRIVATE::TakeFlag(context.parameters, "debugtoken");
    if (context.ReportUnknownParameter()) return;
    printer_.PrintLine(std::string());
    PlainShow(printer_).ShowDebugToken(context.targets[0].first);
}

void StorageCLI::HandleShowManufacturingData() {
    StorageUTILS& context = *context_;
    if (!FirstTargetIsController(context, printer_)) return;
    KVTSCL_PRIVATE::TakeFlag(context.parameters, "manufacturingdata");
    if (context.ReportUnknownParameter()) return;
    ShowEachRefreshed(context, printer_, &CShowOp::ShowManufacturingData);
}

void StorageCLI::HandleShowNVMeSlots() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::TakeFlag(context.parameters, "nvmeslots");
    const bool detail = KVTSCL_PRIVATE::TakeFlag(context.parameters, "detail");
    if (context.ReportUnknownParameter()) {
        ReportInformationError(printer_, KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY);
        return;
    }
    PlainShow(printer_).ShowNVMePCIInformation(detail);
}

namespace KVTSCL_PRIVATE {

void ShowFailedDrivesAcrossCages(const CLIPrinter& printer, const Core::DevicePtr& cage) {
    if (!cage || !cage->HasParent()) return;
    Core::DeviceFinder finder(cage->GetParent());
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    finder.AddAttribute("ATTR_NAME_STATUS", Core::AttributeValue("ATTR_VALUE_STATUS_FAILED"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    // Drives sit below their cages here: a drive qualifies when it belongs to the cage's own
    // controller (not to another one reaching the same enclosure).
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(cage);
    DeviceVector selected;
    for (const Core::DevicePtr& drive : found) {
        bool listed = false;
        for (const Core::DevicePtr& other : selected) listed = listed || other == drive;
        if (listed ||
            drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                   "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") ||
            KVTCOMMON::FindOwningController(drive) != controller)
            continue;
        selected.PushBack(drive);
    }
    if (selected.Empty()) return;
    printer.PrintLine(LookupText(STR_CLI_FAILED_DRIVES_ACROSS_CAGES));
    CShowOp show(printer);
    for (const Core::DevicePtr& drive : selected) show.ShowPhysicalDrive(drive, false, false);
}

}  // namespace KVTSCL_PRIVATE
