// The delete command: "delete [forced] [override]" of logical drives, an array or a controller's
// whole configuration (StorageCLI::HandleDelete).
//
// The handler deletes nothing itself: it checks the targets, widens the request where it must (the
// last logical drive of an array becomes the array, every logical drive of the controller every
// array), asks its questions unless forced, and hands each target to CDeleteOp, which performs the
// clear-configuration, delete-array or delete-logical-drive operation the device offers and
// prints the outcome. Refusals are errors (code 1); several may be printed by one command, and
// nothing is deleted after any of them.
//
// "override" alone lets the clear go ahead when logical drives hold volumes in use: the clear is
// forced only then ("forced" answers the questions, nothing more).

#include <string>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/core/TextWrap.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/DeleteOp.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kClearConfigurationOperation[] = "OPERATION_WRITE_CLEAR_CONFIGURATION";
constexpr char kDeleteArrayOperation[] = "OPERATION_WRITE_DELETE_ARRAY";
constexpr char kDeleteControllerType[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kArrayType[] = "ATTR_VALUE_TYPE_ARRAY";
constexpr char kLogicalDriveType[] = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";
constexpr char kAbnormalStateReason[] =
    "ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_HAS_ABNORMAL_STATE";
constexpr char kNoBootVolume[] = "00000000000000000000000000000000";

// The devices of type at or below under, in tree order (none below no device).
Core::DeviceList DevicesOfTypeAtOrBelow(const DevicePtr& under, const char* type) {
    if (!under) return Core::DeviceList();
    return KVTSCL_PRIVATE::FindTargetDevices(under, {{"ATTR_NAME_TYPE", type}});
}

bool IsCacheArray(const DevicePtr& device) {
    return device->AttributeEquals("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE");
}

bool WaitsOnControllerPassword(const DevicePtr& controller) {
    return controller && controller->IsAttributeTrue(
                             "ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD");
}

// An online firmware activation runs, or its start is pending or delaying.
bool IsActivationUnderway(const DevicePtr& controller) {
    if (!controller || !controller->HasAttribute("ATTR_NAME_OFA_STATUS")) return false;
    const std::string status = controller->GetAttributeString("ATTR_NAME_OFA_STATUS");
    for (const char* idle : {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING",
                             "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED",
                             "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED",
                             "ATTR_VALUE_OFA_STATUS_NOT_ENABLED"})
        if (status == idle) return false;
    return true;
}

// The controller's boot volume identifier of name is set: present, not empty, not 32 zeros.
bool IsBootVolumeSet(const DevicePtr& controller, const char* name) {
    if (!controller || !controller->HasAttribute(name)) return false;
    const std::string id = controller->GetAttributeString(name);
    return !id.empty() && id != kNoBootVolume;
}

// The SSD caching feature's name on the device's controller.
std::string CachingFeatureName(const DevicePtr& device) {
    return LookupText(KVTCOMMON::IsVantorVendorDevice(device)
                          ? KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_VANTOR
                          : KVTSCL_PRIVATE::STR_CLI_SSD_CACHING_OEM);
}

bool AskWarning(const std::string& question) {
    std::string unused;
    return KVTSCL_PRIVATE::AskUser(question, true, unused);
}

void PrintRefusal(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

}  // namespace

namespace KVTSCL_PRIVATE {
namespace {

// The final question of the delete command: the SSD cache's when a cache volume or array goes,
// the data-loss question otherwise. True for yes.
bool ConfirmDelete(const DevicePtr& device, bool cache) {
    if (cache)
        return AskWarning(
            FormatString(STR_CLI_DELETE_CACHE_QUESTION, {CachingFeatureName(device)}));
    return AskWarning(LookupText(STR_CLI_DELETE_DATA_LOSS_QUESTION));
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleDelete() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::TargetList& targets = context.targets;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(context.parameters, "forced");
    const bool override = KVTSCL_PRIVATE::TakeFlag(context.parameters, "override");
    if (targets.Empty() || !targets[0].first) return;
    bool wildcard = KVTSCL_PRIVATE::TargetNamesGroup(context.commandLine);
    std::string targetType = targets[0].first->GetAttributeString("ATTR_NAME_TYPE");
    const DevicePtr controller = KVTCOMMON::FindOwningController(targets[0].first);
    bool allDrives = false;
    bool cache = false;

    // A managed-SED controller waiting for its password deletes nothing.
    const std::string sedReason =
        KVTSCL_PRIVATE::GetUnavailableReason(controller, kClearConfigurationOperation);
    if (WaitsOnControllerPassword(controller) &&
        sedReason == "ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD") {
        const char* prefix = targetType == kArrayType
                                 ? KVTSCL_PRIVATE::STR_CLI_DELETE_SED_PREFIX_ARRAY
                             : targetType == kLogicalDriveType
                                 ? KVTSCL_PRIVATE::STR_CLI_DELETE_SED_PREFIX_LOGICAL_DRIVE
                             : targetType == kDeleteControllerType
                                 ? KVTSCL_PRIVATE::STR_CLI_DELETE_SED_PREFIX_CONTROLLER
                                 : "";
        PrintRefusal(printer_, (*prefix != '\0' ? LookupText(prefix) : std::string()) +
                                   LookupText(sedReason));
        return;
    }

    if (!forced &&
        KVTSCL_PRIVATE::ReportUnsupportedConfigurations(printer_, targets[0].first, true) &&
        !AskWarning(LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_UNSUPPORTED_CONFIG_QUESTION)))
        return;

    if (IsActivationUnderway(controller)) {
        PrintRefusal(
            printer_,
            LookupText(KVTSCL_PRIVATE::STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) + "\n" +
                LookupText(KVTSCL_PRIVATE::STR_CLI_UNAVAILABLE_REASON) +
                LookupText("ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE"));
        return;
    }
    if (controller && controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                  "ATTR_VALUE_CONTROLLER_MODE_HBA")) {
        PrintRefusal(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_NOT_SUPPORTED_IN_HBA_MODE));
        return;
    }

    // Logical drives: every one of the controller's means every array; the last of an array
    // means the array; several others are refused.
    if (targetType == kLogicalDriveType) {
        const DevicePtr array = KVTSCL_PRIVATE::FindArrayOfDevice(targets[0].first);
        const Core::DeviceList arrayDrives = DevicesOfTypeAtOrBelow(array, kLogicalDriveType);
        const Core::DeviceList controllerDrives =
            DevicesOfTypeAtOrBelow(controller, kLogicalDriveType);
        if (targets.Size() == controllerDrives.Size()) {
            allDrives = true;
            const DevicePtr first = targets[0].first;
            targets.Clear();
            for (const DevicePtr& candidate : DevicesOfTypeAtOrBelow(controller, kArrayType)) {
                if (IsCacheArray(candidate)) continue;
                if (candidate->HasOperation(kDeleteArrayOperation)) {
                    targets.PushBack(KVTSCL_PRIVATE::TargetEntry(candidate, false));
                } else if (first->AttributeEquals("ATTR_NAME_STATUS",
                                                  "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED")) {
                    PrintRefusal(printer_, LookupText(kAbnormalStateReason));
                } else {
                    PrintRefusal(printer_,
                                 LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_LOGICAL_DRIVE_NOT_OK));
                }
            }
            targetType = kArrayType;
            wildcard = true;
        } else if (arrayDrives.Size() == 1 && targets.Size() == 1 && array) {
            targets.Clear();
            targets.PushBack(KVTSCL_PRIVATE::TargetEntry(array, false));
            targetType = kArrayType;
            wildcard = false;
        } else if (targets.Size() > 1) {
            PrintRefusal(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_LAST_OR_ALL));
        }
    }

    // One array: the renaming notice, the cache flag, and whether it can go at all.
    if (targetType == kArrayType && !wildcard && !targets.Empty()) {
        const DevicePtr array = targets[0].first;
        if (DevicesOfTypeAtOrBelow(controller, kArrayType).Size() > 1)
            printer_.Print("\n" +
                           KVTSCL_PRIVATE::WrapText(
                               LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_RENAME_NOTICE),
                               LookupText(KVTSCL_PRIVATE::STR_CLI_WARNING_PREFIX),
                               KVTSCL_PRIVATE::kMessageWidth) +
                           "\n\n");
        if (IsCacheArray(array)) {
            cache = true;
        } else if (!array->HasOperation(kDeleteArrayOperation)) {
            const std::string reason =
                KVTSCL_PRIVATE::GetUnavailableReason(array, kDeleteArrayOperation);
            if (array->HasUnavailableOperation(kDeleteArrayOperation) && !reason.empty())
                PrintRefusal(printer_, KVTSCL_PRIVATE::FormatString(
                                           KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_REASON,
                                           {LookupText(reason)}));
            else
                PrintRefusal(printer_, KVTSCL_PRIVATE::FormatString(
                                           KVTSCL_PRIVATE::STR_CLI_DELETE_ARRAY_CACHING_NOT_LAST,
                                           {std::string(), CachingFeatureName(array)}));
        }
    }

    if (KVTSCL_PRIVATE::g_cliErrorCode == 0 && targetType == kDeleteControllerType && wildcard)
        PrintRefusal(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_ALL_CONTROLLERS));
    if (targetType == kLogicalDriveType && !wildcard && !targets.Empty() &&
        targets[0].first->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                          "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"))
        cache = true;

    if (!targets.Empty() && KVTSCL_PRIVATE::IsDeviceType(targets[0].first, kDeleteControllerType)) {
        const DevicePtr target = targets[0].first;
        if (target->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"))
            PrintRefusal(printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_NO_LOGICAL_DRIVES));
        if (!target->HasOperation(kClearConfigurationOperation)) {
            const std::string reason =
                KVTSCL_PRIVATE::GetUnavailableReason(target, kClearConfigurationOperation);
            const std::string reasonText = reason.empty() ? std::string() : LookupText(reason);
            if (WaitsOnControllerPassword(target)) {
                PrintRefusal(printer_, reasonText);
            } else {
                // Without a clear, the arrays go one by one.
                targets.Clear();
                for (const DevicePtr& array : DevicesOfTypeAtOrBelow(target, kArrayType))
                    if (array->HasOperation(kDeleteArrayOperation))
                        targets.PushBack(KVTSCL_PRIVATE::TargetEntry(array, false));
                if (targets.Empty()) PrintRefusal(printer_, reasonText);
            }
        }
    }

    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    if (context.ReportUnknownParameter()) return;
    if (targets.Empty()) return;
    if (!forced && !KVTSCL_PRIVATE::ConfirmDelete(targets[0].first, cache)) return;

    CDeleteOp deleter(printer_, override);
    bool moveAsked = false;
    for (std::size_t i = 0; i < targets.Size(); ++i) {
        const DevicePtr target = targets[i].first;
        if (!target) continue;
        const bool isLogicalDrive = KVTSCL_PRIVATE::IsDeviceType(target, kLogicalDriveType);
        if (!forced && !moveAsked && isLogicalDrive) {
            const DevicePtr array = KVTSCL_PRIVATE::FindArrayOfDevice(target);
            if (array && array->GetAttributeString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") !=
                             target->GetAttributeString("ATTR_NAME_DRIVE_NUMBER")) {
                moveAsked = true;
                if (!AskWarning(LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_MOVE_QUESTION))) return;
            }
        }
        if (!forced && KVTSCL_PRIVATE::IsDeviceType(target, kDeleteControllerType) &&
            (IsBootVolumeSet(target, "ATTR_NAME_BOOT_VOLUME_PRIMARY") ||
             IsBootVolumeSet(target, "ATTR_NAME_BOOT_VOLUME_SECONDARY")) &&
            target->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") &&
            !target->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0") &&
            !AskWarning(LookupText(KVTSCL_PRIVATE::STR_CLI_DELETE_CONTROLLER_BOOT_VOLUME_QUESTION)))
            return;
        if (!forced && isLogicalDrive &&
            target->HasAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")) {
            const DevicePtr owner = KVTCOMMON::FindOwningController(target);
            const std::string id = target->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
            const bool boot = (IsBootVolumeSet(owner, "ATTR_NAME_BOOT_VOLUME_PRIMARY") &&
                               owner->AttributeEquals("ATTR_NAME_BOOT_VOLUME_PRIMARY", id)) ||
                              (IsBootVolumeSet(owner, "ATTR_NAME_BOOT_VOLUME_SECONDARY") &&
                               owner->AttributeEquals("ATTR_NAME_BOOT_VOLUME_SECONDARY", id));
            if (boot && !AskWarning(LookupText(
                            KVTSCL_PRIVATE::STR_CLI_DELETE_LOGICAL_DRIVE_BOOT_VOLUME_QUESTION)))
                return;
        }
        // Cache arrays stay when every array or logical drive was named.
        if ((allDrives || wildcard) && KVTSCL_PRIVATE::IsDeviceType(target, kArrayType) &&
            IsCacheArray(target))
            continue;
        deleter.Run(target);
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    }
}
