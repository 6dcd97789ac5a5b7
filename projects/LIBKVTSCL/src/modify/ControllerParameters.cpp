// The modify parameters of controller-wide settings that need more than the single-attribute
// path: the rebuild priority's rewrite to the rapid levels, the inconsistency repair policy's
// support check, the firmware-gated switches, the spare activation mode's questions, the MNP
// delay and post-prompt timeout ranges, SEP zoning (the SEP is read again afterwards) and the
// sanitize lock's question.

#include <string>

#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

Core::DevicePtr FirstModifyTarget(const KVTSCL_PRIVATE::ModifyRun& run) {
    return run.context.targets.Empty() ? Core::DevicePtr() : run.context.targets[0].first;
}

// The parameter taken, left-overs reported and a controller required: false when either
// reported.
bool TakeControllerValue(KVTSCL_PRIVATE::ModifyRun& run, std::string& value) {
    value = KVTSCL_PRIVATE::TakeParameter(run.context.parameters, run.word, std::string());
    bool failed = false;
    run.context.CheckUnknownParameters(failed);
    run.context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    return !failed;
}

// The value of the first entry named word, left in the list; empty when none.
std::string PeekModifyValue(const KVTSCL_PRIVATE::ParameterList& parameters,
                            const std::string& word) {
    for (const KVTSCL_PRIVATE::ParameterEntry& entry : parameters)
        if (entry.first == word) return entry.second;
    return std::string();
}

// The rapid level a plain rebuild priority word stands for on a rapid-rebuild controller.
std::string RapidRebuildWord(const std::string& word) {
    if (word == "low") return "rapidlow";
    if (word == "medium") return "rapidmedium";
    if (word == "high") return "rapidhigh";
    return std::string();
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyRebuildPriority(ModifyRun& run) {
    ParameterList& parameters = run.context.parameters;
    const Core::DevicePtr first = FirstModifyTarget(run);
    const std::string value = PeekModifyValue(parameters, "rebuildpriority");
    const bool rapid = first && first->AttributeEquals("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                                       "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE");
    // The rewritten line holds the rebuild priority alone: other words on it are dropped.
    std::string rewritten;
    if (rapid)
        rewritten = RapidRebuildWord(value);
    else if (value == "mediumhigh")
        rewritten = "medium";
    if (!rewritten.empty()) {
        parameters.Clear();
        parameters.PushBack(ParameterEntry("rebuildpriority", rewritten));
    }
    run.context.ModifySingleAttribute("rebuildpriority", "ATTR_NAME_REBUILD_PRIORITY",
                                      "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS",
                                      ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                      STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

void ModifyInconsistencyRepairPolicy(ModifyRun& run) {
    const Core::DevicePtr first = FirstModifyTarget(run);
    if (first && first->IsAttributeFalse("ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED")) {
        run.context.printer.PrintError(LookupText(STR_CLI_INCONSISTENCY_REPAIR_POLICY_NOT_VALID),
                                       std::string(), 1);
        return;
    }
    run.context.ModifySingleAttribute(
        "inconsistencyrepairpolicy", "ATTR_NAME_INCONSISTENCY_REPAIR_POLICY",
        "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

void ModifyFirmwareGatedSwitch(ModifyRun& run) {
    const FirmwareGatedSetting* setting = FindFirmwareGatedSetting(run.word);
    if (setting != nullptr) run.context.SetFirmwareGatedSetting(*setting);
}

void ModifySpareActivationMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const Core::DevicePtr first = FirstModifyTarget(run);
    const std::string value = PeekModifyValue(context.parameters, "spareactivationmode");
    if (value == "?") {
        run.parser.ShowSpareActivationModes(first);
        return;
    }
    DeviceVector logicalDrives;
    if (first) CollectDevicesOfType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", logicalDrives);
    if (logicalDrives.Empty()) {
        const bool locked =
            first && first->AttributeEquals(
                         "ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD",
                         "ATTR_VALUE_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE");
        context.printer.PrintError(
            LookupText(locked ? STR_CLI_TARGET_LOCKED_VOLUMES : STR_CLI_TARGET_NO_LDS),
            std::string(), 1);
        return;
    }
    bool declined = false;
    if (value == "predictive")
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_SPARE_PREDICTIVE_MODE_QUESTION));
    else if (value == "failure" || value == "default")
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_SPARE_FAILURE_MODE_QUESTION));
    if (declined) return;
    context.ModifySingleAttribute(
        "spareactivationmode", "ATTR_NAME_SPARE_MODE", "OPERATION_WRITE_SET_SPARE_MODE",
        ATTR_VALUE_TYPE_ARRAY_CONTROLLER, STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

void ModifyMnpDelay(ModifyRun& run) {
    std::string value;
    if (!TakeControllerValue(run, value)) return;
    for (std::size_t i = 0; i < run.context.targets.Size(); ++i)
        run.context.SetMnpDelay(run.context.targets[i].first, value);
}

void ModifyPostPromptTimeout(ModifyRun& run) {
    std::string value;
    if (!TakeControllerValue(run, value)) return;
    for (std::size_t i = 0; i < run.context.targets.Size(); ++i)
        run.context.SetPostPromptTimeout(run.context.targets[i].first, value);
}

void ModifySepZoning(ModifyRun& run) {
    const Core::DevicePtr first = FirstModifyTarget(run);
    run.context.ModifySingleAttribute("sepzoning", "ATTR_NAME_ENABLE_SEP_ZONING",
                                      "OPERATION_WRITE_SET_SEP_ZONING", "ATTR_VALUE_TYPE_SEP",
                                      STR_CLI_TARGET_MUST_BE_SEP, false);
    // Read again whatever the outcome: zoning changes what the SEP reports.
    if (first) {
        Core::Device::ReenumeratePredicate plain;
        first->Reenumerate(plain);
    }
}

void ModifySanitizeLock(ModifyRun& run) {
    std::string value;
    if (!TakeControllerValue(run, value)) return;
    if (value != "?") {
        bool declined = false;
        run.context.ConfirmUnlessForced(declined, run.forced,
                                        LookupText(STR_CLI_SANITIZE_LOCK_QUESTION));
        if (declined) return;
    }
    AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_SANITIZE_LOCK", value));
    run.context.PerformWithAttributes("OPERATION_WRITE_SET_SANITIZE_LOCK", values, false);
}

}  // namespace KVTSCL_PRIVATE
