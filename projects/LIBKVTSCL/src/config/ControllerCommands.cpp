// The controller reset, drive requery and cache commands: each runs one write operation of the
// controller or physical drive through the shared perform frame (StorageUTILS) and prints its
// outcome.
//
// - setcache action=flushenable|flushdisable on controllers; any other action value is a query
//   answered with the flush actions the controller's operation offers.
// - reenablecache (recovercache) on controllers; a recovery that needs a reboot says so.
// - reset resettype=iop|driversoft|full|? [forced] on one controller, asked first.
// - requery [forced] on one physical drive, asked first.

#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

// The capability test, the write and the unavailable report share this one name, so they cannot
// drift apart.
constexpr char kFlushDisableCacheOperation[] = "OPERATION_WRITE_FLUSH_DISABLE_CACHE";
constexpr char kResetControllerOperation[] = "OPERATION_WRITE_RESET_CONTROLLER";
constexpr char kRequeryOperation[] = "OPERATION_REQUERY_PHYSICAL_DEVICE";

// Looks at the first target only, and tests for an empty list before indexing it. Commands limited
// to one target check the list's size themselves.
bool FirstTargetIs(const KVTSCL_PRIVATE::TargetList& targets, const char* type) {
    return !targets.Empty() && KVTSCL_PRIVATE::IsDeviceType(targets[0].first, type);
}

void PrintTargetError(const CLIPrinter& printer, const char* key) {
    printer.PrintError(LookupText(key), std::string(), 1);
}

}  // namespace

// Splits into a write for the two known actions and a query for any other value. Both need action
// to be the first parameter.
void StorageCLI::HandleSetCache() {
    StorageUTILS& context = *context_;
    // Sorting comes before targets[0] is used, so the query below answers for the first target in
    // sorted order, not in typed order.
    context.SortTargetList(context.targets, viewPhysical);
    const KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    // The Empty test guards begin(). Only the first parameter is examined here.
    if (parameters.Empty() || parameters.begin()->first != "action") {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY);
        return;
    }
    const std::string action = parameters.begin()->second;
    if (action == "flushdisable" || action == "flushenable") {
        context.ModifySingleAttribute("action", "ATTR_NAME_CACHE_FLAG", kFlushDisableCacheOperation,
                                      ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                      KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
        return;
    }
    // Any other value asks what the controller offers; nothing is performed.
    if (context.targets.Empty()) return;
    // The query resolves the owning controller and does not check the target's type, whereas the
    // write above passes the required type along.
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(context.targets[0].first);
    if (!controller || !controller->HasOperation(kFlushDisableCacheOperation)) {
        // Without a controller the target itself stands in, so the report still has a device to
        // refer to.
        printer_.PrintOperationUnavailable(controller ? controller : context.targets[0].first,
                                           kFlushDisableCacheOperation);
        return;
    }
    printer_.PrintLine(KVTSCL_PRIVATE::ListArgumentOptions(
        controller, controller->GetOperation(kFlushDisableCacheOperation), "ATTR_NAME_CACHE_FLAG"));
}

// Checks parameters, then target type, then the operation, and stops at the first refusal, so a
// command with several mistakes shows one error. After the write it rereads the controller to see
// whether a reboot is still needed.
void StorageCLI::HandleReenableCache() {
    StorageUTILS& context = *context_;
    context.SortTargetList(context.targets, viewPhysical);
    if (context.ReportUnknownParameter()) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_ONLY);
        return;
    }
    if (!FirstTargetIs(context.targets, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
        return;
    }
    const Core::DevicePtr first = context.targets[0].first;
    if (!first->HasOperation(
            Operations::MaintenanceReadKeys::OPERATION_WRITE_RECOVER_CACHE_MODULE)) {
        printer_.PrintOperationUnavailable(
            first, Operations::MaintenanceReadKeys::OPERATION_WRITE_RECOVER_CACHE_MODULE);
        return;
    }
    context.PerformWithAttributes(
        Operations::MaintenanceReadKeys::OPERATION_WRITE_RECOVER_CACHE_MODULE,
        KVTSCL_PRIVATE::AttributePairs(), false);
    // The call above hands back no result here, so the global error code is what tells failure
    // from success. Any non-zero code skips the reboot note.
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    // The disable code tested next must be the one left by the recovery; without the refresh, the
    // value from before the write could be tested instead.
    first->Refresh();
    if (first->AttributeEquals(
            "ATTR_NAME_CACHE_STATE_DISABLE_CODE",
            "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT"))
        printer_.PrintLine(KVTSCL_PRIVATE::WrapText(
            LookupText(KVTSCL_PRIVATE::STR_CLI_CACHE_BACKUP_FAILURE_CLEARED), std::string(),
            KVTSCL_PRIVATE::kMessageWidth));
}

// Everything that can be refused cheaply is refused before the user is asked, and the write comes
// last. A declined question ends the command without an error being set here.
void StorageCLI::HandleReset() {
    StorageUTILS& context = *context_;
    // Taken before the parameters are examined, because the query test below reads only the first
    // one and a leading forced would hide resettype=? from it.
    const bool forced = KVTSCL_PRIVATE::TakeFlag(context.parameters, "forced");
    // An empty list fails here too, so the size test that follows can only fail for more than one
    // target.
    if (!FirstTargetIs(context.targets, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
        return;
    }
    if (context.targets.Size() != 1) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_ONLY_ONE_CONTROLLER);
        return;
    }
    // A query resets nothing, so it needs no confirmation: resettype=? goes straight on, while
    // resettype=full without forced makes both flags false and is asked about.
    const bool query = !context.parameters.Empty() &&
                       context.parameters.begin()->first == "resettype" &&
                       context.parameters.begin()->second == "?";
    // The answer comes back through this reference, so it starts as false, meaning go ahead, for
    // the case where no question is put.
    bool declined = false;
    context.ConfirmUnlessForced(declined, forced || query,
                                LookupText(KVTSCL_PRIVATE::STR_CLI_RESET_CONTROLLER_QUESTION));
    if (declined) return;
    // The reset type has not been validated by this point; a missing or unknown value reaches this
    // call after the question has been answered.
    context.ModifySingleAttribute("resettype", "ATTR_NAME_RESET_CONTROLLER_TYPE",
                                  kResetControllerOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

// Follows the same order as the controller reset: flag, target type, target count, question,
// write. There is no query form, so only forced skips the question.
void StorageCLI::HandleRequery() {
    StorageUTILS& context = *context_;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(context.parameters, "forced");
    if (!FirstTargetIs(context.targets, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_PHYSICAL_DRIVE);
        return;
    }
    // The type test has already ruled out an empty list, so this message is about too many drives.
    if (context.targets.Size() != 1) {
        PrintTargetError(printer_, KVTSCL_PRIVATE::STR_CLI_ONLY_ONE_PHYSICAL_DRIVE);
        return;
    }
    bool declined = false;
    context.ConfirmUnlessForced(declined, forced,
                                LookupText(KVTSCL_PRIVATE::STR_CLI_REQUERY_QUESTION));
    if (declined) return;
    // The command-line set enables the pair at start-up (OperationSets.h); this adds nothing
    // then, and no page thread sees the operation lists change under it.
    Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                                       kRequeryOperation);
    // The operation gets no attributes, hence the empty pairs. It must stay behind the declined
    // check, which is the last point where the user can stop it.
    context.PerformWithAttributes(kRequeryOperation, KVTSCL_PRIVATE::AttributePairs(), false);
}
