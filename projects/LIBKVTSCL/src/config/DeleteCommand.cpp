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
#include <vector>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeleteOp.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/PerformKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

constexpr char kClearConfigurationOperation[] = "OPERATION_WRITE_CLEAR_CONFIGURATION";
constexpr char kDeleteArrayOperation[] = "OPERATION_WRITE_DELETE_ARRAY";

// The devices of type at or below under, in tree order (none below no device).
Core::DeviceList DevicesOfTypeAtOrBelow(const Core::DevicePtr& under, const char* type) {
    if (!under) return Core::DeviceList();
    return KVTSCL_PRIVATE::FindTargetDevices(under, {{"ATTR_NAME_TYPE", type}});
}

bool WaitsOnControllerPassword(const Core::DevicePtr& controller) {
    return controller && controller->IsAttributeTrue(
                             "ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD");
}

// An online firmware activation runs, or its start is pending or delaying.
bool IsActivationUnderway(const Core::DevicePtr& controller) {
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
bool IsBootVolumeSet(const Core::DevicePtr& controller, const char* name) {
    if (!controller || !controller->HasAttribute(name)) return false;
    const std::string id = controller->GetAttributeString(name);
    return !id.empty() && id != kNoBootVolume;
}

// The SSD caching feature's name on the device's controller.
std::string CachingFeatureName(const Core::DevicePtr& device) {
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
bool ConfirmDelete(const Core::DevicePtr& device, bool cache) {
    if (cache)
        return AskWarning(
            FormatString(STR_CLI_DELETE_CACHE_QUESTION, {CachingFeatureName(device)}));
    return AskWarning(LookupText(STR_CLI_DELETE_DATA_LOSS_QUESTION));
}

// One delete command: its flags and what its targets turned out to be.
struct DeleteRequest {
    bool forced = false;
    bool override = false;
    bool wildcard = false;
    std::string targetType;
    Core::DevicePtr controller;
    bool allDrives = false;
    bool cache = false;
};

// The refusals of the controller as a whole (waiting on its password, an unsupported
// configuration not confirmed, an activation underway, HBA mode); true when it refused.
bool RefuseDeleteOnController(const CLIPrinter& printer, const DeleteRequest& request,
                              const Core::DevicePtr& first) {
    const Core::DevicePtr& controller = request.controller;
    const std::string& targetType = request.targetType;
    // A managed-SED controller waiting for its password deletes nothing.
    const std::string sedReason = GetUnavailableReason(controller, kClearConfigurationOperation);
    if (WaitsOnControllerPassword(controller) &&
        sedReason == "ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD") {
        const char* prefix =
            targetType == ATTR_VALUE_TYPE_ARRAY           ? STR_CLI_DELETE_SED_PREFIX_ARRAY
            : targetType == ATTR_VALUE_TYPE_LOGICAL_DRIVE ? STR_CLI_DELETE_SED_PREFIX_LOGICAL_DRIVE
            : targetType == ATTR_VALUE_TYPE_ARRAY_CONTROLLER ? STR_CLI_DELETE_SED_PREFIX_CONTROLLER
                                                             : "";
        PrintRefusal(printer, (*prefix != '\0' ? LookupText(prefix) : std::string()) +
                                  LookupText(sedReason));
        return true;
    }
    if (!request.forced && ReportUnsupportedConfigurations(printer, first, true) &&
        !AskWarning(LookupText(STR_CLI_DELETE_UNSUPPORTED_CONFIG_QUESTION)))
        return true;
    if (IsActivationUnderway(controller)) {
        PrintRefusal(printer, LookupText(STR_CLI_OPERATION_NOT_SUPPORTED_WITH_CONFIGURATION) +
                                  "\n" + LookupText(STR_CLI_UNAVAILABLE_REASON) +
                                  LookupText("ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE"));
        return true;
    }
    if (controller && controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                  "ATTR_VALUE_CONTROLLER_MODE_HBA")) {
        PrintRefusal(printer, LookupText(STR_CLI_NOT_SUPPORTED_IN_HBA_MODE));
        return true;
    }
    return false;
}

// Logical drives: every one of the controller's means every array; the last of an array means
// the array; several others are refused.
void NarrowLogicalDriveTargets(const CLIPrinter& printer, DeleteRequest& request,
                               TargetList& targets) {
    if (request.targetType != ATTR_VALUE_TYPE_LOGICAL_DRIVE) return;
    const Core::DevicePtr& controller = request.controller;
    const Core::DevicePtr array = FindArrayOfDevice(targets[0].first);
    const Core::DeviceList arrayDrives =
        DevicesOfTypeAtOrBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    const Core::DeviceList controllerDrives =
        DevicesOfTypeAtOrBelow(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    if (targets.Size() == controllerDrives.Size()) {
        request.allDrives = true;
        const Core::DevicePtr first = targets[0].first;
        targets.Clear();
        for (const Core::DevicePtr& candidate :
             DevicesOfTypeAtOrBelow(controller, ATTR_VALUE_TYPE_ARRAY)) {
            if (Schema::IsCacheArray(candidate)) continue;
            if (candidate->HasOperation(kDeleteArrayOperation)) {
                targets.PushBack(TargetEntry(candidate, false));
            } else if (first->AttributeEquals("ATTR_NAME_STATUS",
                                              "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED")) {
                PrintRefusal(
                    printer,
                    LookupText(ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_HAS_ABNORMAL_STATE));
            } else {
                PrintRefusal(printer, LookupText(STR_CLI_DELETE_LOGICAL_DRIVE_NOT_OK));
            }
        }
        request.targetType = ATTR_VALUE_TYPE_ARRAY;
        request.wildcard = true;
    } else if (arrayDrives.Size() == 1 && targets.Size() == 1 && array) {
        targets.Clear();
        targets.PushBack(TargetEntry(array, false));
        request.targetType = ATTR_VALUE_TYPE_ARRAY;
        request.wildcard = false;
    } else if (targets.Size() > 1) {
        PrintRefusal(printer, LookupText(STR_CLI_DELETE_LAST_OR_ALL));
    }
}

// One array: the renaming notice, the cache flag, and whether it can go at all.
void CheckArrayTarget(const CLIPrinter& printer, DeleteRequest& request,
                      const TargetList& targets) {
    if (request.targetType != ATTR_VALUE_TYPE_ARRAY || request.wildcard || targets.Empty()) return;
    const Core::DevicePtr array = targets[0].first;
    if (DevicesOfTypeAtOrBelow(request.controller, ATTR_VALUE_TYPE_ARRAY).Size() > 1)
        printer.Print("\n" +
                      WrapText(LookupText(STR_CLI_DELETE_ARRAY_RENAME_NOTICE),
                               LookupText(STR_CLI_WARNING_PREFIX), kMessageWidth) +
                      "\n\n");
    if (Schema::IsCacheArray(array)) {
        request.cache = true;
    } else if (!array->HasOperation(kDeleteArrayOperation)) {
        const std::string reason = GetUnavailableReason(array, kDeleteArrayOperation);
        if (array->HasUnavailableOperation(kDeleteArrayOperation) && !reason.empty())
            PrintRefusal(printer, FormatString(STR_CLI_DELETE_ARRAY_REASON, {LookupText(reason)}));
        else
            PrintRefusal(printer, FormatString(STR_CLI_DELETE_ARRAY_CACHING_NOT_LAST,
                                               {std::string(), CachingFeatureName(array)}));
    }
}

// A controller: refused without logical drives; without the clear operation, its arrays go one
// by one.
void CheckControllerTarget(const CLIPrinter& printer, TargetList& targets) {
    if (targets.Empty() || !IsDeviceType(targets[0].first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return;
    const Core::DevicePtr target = targets[0].first;
    if (target->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"))
        PrintRefusal(printer, LookupText(STR_CLI_DELETE_NO_LOGICAL_DRIVES));
    if (target->HasOperation(kClearConfigurationOperation)) return;
    const std::string reason = GetUnavailableReason(target, kClearConfigurationOperation);
    const std::string reasonText = reason.empty() ? std::string() : LookupText(reason);
    if (WaitsOnControllerPassword(target)) {
        PrintRefusal(printer, reasonText);
        return;
    }
    // Without a clear, the arrays go one by one.
    targets.Clear();
    for (const Core::DevicePtr& array : DevicesOfTypeAtOrBelow(target, ATTR_VALUE_TYPE_ARRAY))
        if (array->HasOperation(kDeleteArrayOperation)) targets.PushBack(TargetEntry(array, false));
    if (targets.Empty()) PrintRefusal(printer, reasonText);
}

// The questions of one target: a logical drive that is not its array's last (once), a
// controller or logical drive holding a boot volume; false when one is declined.
bool ConfirmTargetDelete(const Core::DevicePtr& target, bool& moveAsked) {
    const bool isLogicalDrive = IsDeviceType(target, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    if (!moveAsked && isLogicalDrive) {
        const Core::DevicePtr array = FindArrayOfDevice(target);
        if (array && array->GetAttributeString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") !=
                         target->GetAttributeString("ATTR_NAME_DRIVE_NUMBER")) {
            moveAsked = true;
            if (!AskWarning(LookupText(STR_CLI_DELETE_MOVE_QUESTION))) return false;
        }
    }
    if (IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        (IsBootVolumeSet(target, "ATTR_NAME_BOOT_VOLUME_PRIMARY") ||
         IsBootVolumeSet(target, "ATTR_NAME_BOOT_VOLUME_SECONDARY")) &&
        target->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") &&
        !target->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0") &&
        !AskWarning(LookupText(STR_CLI_DELETE_CONTROLLER_BOOT_VOLUME_QUESTION)))
        return false;
    if (isLogicalDrive && target->HasAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")) {
        const Core::DevicePtr owner = KVTCOMMON::FindOwningController(target);
        const std::string id = target->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
        const bool boot = (IsBootVolumeSet(owner, "ATTR_NAME_BOOT_VOLUME_PRIMARY") &&
                           owner->AttributeEquals("ATTR_NAME_BOOT_VOLUME_PRIMARY", id)) ||
                          (IsBootVolumeSet(owner, "ATTR_NAME_BOOT_VOLUME_SECONDARY") &&
                           owner->AttributeEquals("ATTR_NAME_BOOT_VOLUME_SECONDARY", id));
        if (boot && !AskWarning(LookupText(STR_CLI_DELETE_LOGICAL_DRIVE_BOOT_VOLUME_QUESTION)))
            return false;
    }
    return true;
}

// What one target of a command over several is, for a failure after it to name: an array's
// label and the numbers of its logical drives, as the user saw them before any target went (a
// deletion renames the arrays after it).
struct DeletedTarget {
    std::string label;
    std::vector<std::string> logicalDrives;
};

DeletedTarget DescribeDeleteTarget(const Core::DevicePtr& target) {
    DeletedTarget described;
    if (!target || !IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY)) return described;
    described.label = target->GetAttributeString("ATTR_NAME_ARRAY_LABEL");
    for (const Core::DevicePtr& drive :
         DevicesOfTypeAtOrBelow(target, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        described.logicalDrives.push_back(drive->GetAttributeString("ATTR_NAME_DRIVE_NUMBER"));
    return described;
}

// The arrays deleted so far, added to a failed outcome (or said on their own after a refusal):
// the one text both roads give for what a write did.
struct DeletedSoFar {
    std::vector<std::string> arrays;
    std::vector<std::string> logicalDrives;

    void Add(const DeletedTarget& target) {
        if (target.label.empty()) return;
        arrays.push_back(target.label);
        logicalDrives.insert(logicalDrives.end(), target.logicalDrives.begin(),
                             target.logicalDrives.end());
    }
    void Note(Core::OperationReturn& outcome) const {
        if (!outcome.IsSuccess()) KVTCOMMON::NoteDeletedBefore(outcome, arrays, logicalDrives);
    }
    void Say(const CLIPrinter& printer) const {
        Core::OperationReturn failed("ATTR_VALUE_STATUS_FAILURE");
        Note(failed);
        const std::string done = CMFacade::WhatWasDone(failed);
        if (!done.empty())
            printer.PrintLine(WrapText(done.substr(1), std::string(), kMessageWidth) + "\n");
    }
};

// Each target deleted in turn after its questions; the first error stops the rest, and says
// which arrays went before it.
void DeleteTargets(const CLIPrinter& printer, const DeleteRequest& request,
                   const TargetList& targets) {
    CDeleteOp deleter(printer, request.override);
    bool moveAsked = false;
    std::vector<DeletedTarget> described;
    for (std::size_t i = 0; i < targets.Size(); ++i)
        described.push_back(DescribeDeleteTarget(targets[i].first));
    DeletedSoFar deleted;
    for (std::size_t i = 0; i < targets.Size(); ++i) {
        const Core::DevicePtr target = targets[i].first;
        if (!target) continue;
        if (!request.forced && !ConfirmTargetDelete(target, moveAsked)) return;
        // Cache arrays stay when every array or logical drive was named.
        if ((request.allDrives || request.wildcard) &&
            IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY) && Schema::IsCacheArray(target))
            continue;
        bool noted = false;
        deleter.Run(target, [&](Core::OperationReturn& outcome) {
            noted = true;
            deleted.Note(outcome);
        });
        if (g_cliErrorCode != 0) {
            // A refusal before anything ran prints no outcome to add them to.
            if (!noted) deleted.Say(printer);
            return;
        }
        deleted.Add(described[i]);
    }
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleDelete() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    TargetList& targets = context.targets;
    DeleteRequest request;
    request.forced = TakeFlag(context.parameters, "forced");
    request.override = TakeFlag(context.parameters, "override");
    if (targets.Empty() || !targets[0].first) return;
    request.wildcard = TargetNamesGroup(context.commandLine);
    request.targetType = targets[0].first->GetAttributeString("ATTR_NAME_TYPE");
    request.controller = KVTCOMMON::FindOwningController(targets[0].first);
    if (RefuseDeleteOnController(printer_, request, targets[0].first)) return;

    NarrowLogicalDriveTargets(printer_, request, targets);
    CheckArrayTarget(printer_, request, targets);
    if (g_cliErrorCode == 0 && request.targetType == ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
        request.wildcard)
        PrintRefusal(printer_, LookupText(STR_CLI_DELETE_ALL_CONTROLLERS));
    if (request.targetType == ATTR_VALUE_TYPE_LOGICAL_DRIVE && !request.wildcard &&
        !targets.Empty() &&
        targets[0].first->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                          "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN"))
        request.cache = true;
    CheckControllerTarget(printer_, targets);

    if (g_cliErrorCode != 0) return;
    if (context.ReportUnknownParameter()) return;
    if (targets.Empty()) return;
    if (!request.forced && !ConfirmDelete(targets[0].first, request.cache)) return;
    DeleteTargets(printer_, request, targets);
}
