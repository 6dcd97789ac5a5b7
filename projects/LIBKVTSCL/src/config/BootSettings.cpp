// The modify parameters bootcontroller, bootvolume and nobatterywritecache on one target: each
// checks the target, builds the controller's own write operation and performs it through the
// shared perform frame, printing the outcome (nothing on success). Refusals are errors (code 1).
//
// - SetBootController(target): makes the controller the boot controller unless it is already.
// - SetBootVolume(target, value): "primary"/"secondary" names the logical drive (its volume
//   identifier) or physical drive (its long unique id) at that precedence; "none" clears each
//   boot volume the target is (a controller: both), one write per precedence, primary first.
// - SetNoBatteryWriteCache(target, value): "enable", "disable"/"default", "?"; disabling on a
//   controller whose cache writes more than its maximum write share also moves the read share to
//   100 minus that maximum, so the write share falls within it.

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/SharedRoutines.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

constexpr char kSetBootControllerOperation[] = "OPERATION_WRITE_SET_BOOT_CONTROLLER";
constexpr char kSetBootVolumeOperation[] = "OPERATION_WRITE_SET_BOOT_VOLUME";
constexpr char kManageAcceleratorOperation[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";

void PrintBootError(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

// The identifier a boot volume names the target by: a logical drive's volume identifier, any
// other device's long unique id (empty when it has none).
std::string BootVolumeIdentifier(const Core::DevicePtr& target) {
    return KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
               ? target->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")
               : target->GetAttributeString("ATTR_NAME_DRIVE_UNIQUE_ID_LONG");
}

// Performs the boot volume operation with one identifier and precedence; prints the outcome.
void WriteBootVolume(const CMFacade& facade, const Core::DevicePtr& controller,
                     const std::string& identifier, const char* precedence) {
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(kSetBootVolumeOperation);
    if (!operation) return;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                            Core::AttributeValue(identifier));
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                            "ATTR_NAME_BOOT_VOLUME_PRECEDENCE", Core::AttributeValue(precedence));
    facade.PrintOperationReturn(KVTSCL_PRIVATE::PerformChosenOperation(controller, operation));
    operation->ClearAttributes();
}

}  // namespace

void StorageCLI::SetBootController(Core::DevicePtr target) {
    if (!KVTSCL_PRIVATE::IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        PrintBootError(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return;
    }
    // The controller that boots first already is the operation's to find, in the system ROM's
    // variable read in the write: it says nothing changed.
    if (target->HasOperation(kSetBootControllerOperation)) {
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(kSetBootControllerOperation);
        if (!operation) return;
        operation->ClearAttributes();
        context_->facade.PrintOperationReturn(
            KVTSCL_PRIVATE::PerformChosenOperation(target, operation));
        return;
    }
    if (KVTSCL_PRIVATE::GetUnavailableReason(target, kSetBootControllerOperation) ==
        ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE)
        PrintBootError(printer_, KVTSCL_PRIVATE::FormatString(
                                     KVTSCL_PRIVATE::STR_CLI_CANNOT_BE_BOOT_CONTROLLER,
                                     {KVTSCL_PRIVATE::GetDeviceTitle(target, 0)}));
    else
        printer_.PrintOperationUnavailable(target, kSetBootControllerOperation);
}

void StorageCLI::SetBootVolume(Core::DevicePtr target, const std::string& value) {
    if (value != "primary" && value != "secondary" && value != "none") {
        PrintBootError(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY));
        return;
    }
    const bool isController =
        KVTSCL_PRIVATE::IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    if (isController && value != "none") {
        PrintBootError(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_BOOT_VOLUME_CONTROLLER_VALUES));
        return;
    }
    if (!isController && !KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") &&
        !KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_REMOTE_VOLUME")) {
        PrintBootError(printer_,
                       LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_DRIVE_OR_CONTROLLER));
        return;
    }
    const char* precedence = value == "secondary" ? "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY"
                                                  : "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY";
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!controller || !controller->HasOperation(kSetBootVolumeOperation)) {
        if (value == "none") return;
        if (KVTSCL_PRIVATE::GetUnavailableReason(controller, kSetBootVolumeOperation) ==
            ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE)
            PrintBootError(printer_, KVTSCL_PRIVATE::FormatString(
                                         KVTSCL_PRIVATE::STR_CLI_CANNOT_BE_BOOT_VOLUME,
                                         {KVTSCL_PRIVATE::GetDeviceTitle(target, 0)}));
        else
            printer_.PrintOperationUnavailable(controller ? controller : target,
                                               kSetBootVolumeOperation);
        return;
    }
    const std::string identifier = isController ? std::string() : BootVolumeIdentifier(target);
    if (value != "none") {
        WriteBootVolume(context_->facade, controller, identifier, precedence);
        return;
    }
    // Read both before the first write: the write rereads the controller.
    const bool clearPrimary =
        isController || controller->AttributeEquals("ATTR_NAME_BOOT_VOLUME_PRIMARY", identifier);
    const bool clearSecondary =
        isController || controller->AttributeEquals("ATTR_NAME_BOOT_VOLUME_SECONDARY", identifier);
    if (clearPrimary)
        WriteBootVolume(context_->facade, controller, kNoBootVolume,
                        "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY");
    if (clearSecondary)
        WriteBootVolume(context_->facade, controller, kNoBootVolume,
                        "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY");
}

void StorageCLI::SetNoBatteryWriteCache(Core::DevicePtr target, const std::string& value) {
    if (!target) return;
    if (!target->HasOperation(kManageAcceleratorOperation)) {
        printer_.PrintOperationUnavailable(target, kManageAcceleratorOperation);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        target->GetOperation(kManageAcceleratorOperation);
    if (!operation) return;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!target->AttributeEquals("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK") &&
        !target->AttributeEquals("ATTR_NAME_CACHE_STATUS",
                                 "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED")) {
        const std::string status =
            controller ? controller->GetAttributeString("ATTR_NAME_CACHE_STATUS") : std::string();
        if (status == "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED" ||
            status == "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED")
            PrintBootError(printer_,
                           LookupText("ATTR_NAME_CACHE_STATUS") + " " + LookupText(status));
        return;
    }
    if (value == "?") {
        printer_.PrintLine(KVTSCL_PRIVATE::ListArgumentOptions(target, operation,
                                                               "ATTR_NAME_NO_BATTERY_WRITE_CACHE"));
        return;
    }
    if (value != "enable" && value != "disable" && value != "default") {
        PrintBootError(printer_,
                       LookupText(KVTSCL_PRIVATE::STR_CLI_NO_BATTERY_WRITE_CACHE_EXPECTING));
        return;
    }
    operation->ClearAttributes();
    // The cache the setting applies to: the identifiers the capability marks current.
    const Common::shared_ptr<Core::Capability> ids =
        KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(target), "ATTR_NAME_UNIQUE_ID");
    if (ids)
        for (auto child = ids->ChildrenBegin(); child != ids->ChildrenEnd(); ++child)
            if ((*child)->HasAttribute("ATTR_NAME_UNIQUE_ID") &&
                (*child)->AttributeEquals("ATTR_NAME_CURRENT_VALUE",
                                          "ATTR_VALUE_CURRENT_VALUE_TRUE"))
                operation->SetAttribute(
                    Core::DeviceOperation::ACTION_RELATIVE_ON, "ATTR_NAME_UNIQUE_ID",
                    Core::AttributeValue((*child)->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
    if (value == "enable") {
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                "ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                Core::AttributeValue("ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED"));
    } else {
        if (KVTSCL_PRIVATE::IsCacheWriteRatioAboveMax(controller)) {
            // The read share that leaves the write share at its maximum.
            const int maximumWrite = Common::StringToInt(
                controller->GetAttributeString("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT"));
            const int read = maximumWrite < 0 ? 100 : maximumWrite > 100 ? 0 : 100 - maximumWrite;
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    "ATTR_NAME_CACHE_RATIO_READ_PERCENT",
                                    Core::AttributeValue(std::to_string(read)));
        }
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                "ATTR_NAME_NO_BATTERY_WRITE_CACHE",
                                Core::AttributeValue("ATTR_VALUE_NO_BATTERY_WRITE_CACHE_DISABLED"));
    }
    context_->facade.PrintOperationReturn(
        KVTSCL_PRIVATE::PerformChosenOperation(target, operation));
    operation->ClearAttributes();
}
