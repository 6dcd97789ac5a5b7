// modify drivewritecache=...: the write cache of the physical drives behind a controller.
//
// A controller that keeps a drive write cache policy per drive usage
// (ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT) takes
//   drivewritecache=enable|disable|default|unchanged|? usage=configured|unconfigured|hba|?
// through OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY, the usage choosing the policy
// attribute; "unchanged" only for configured drives of a controller that supports it. Any other
// controller has one switch, drivewritecache=enable|disable|?, through
// OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS. Enabling asks the safety question unless forced.
// Every refusal is reported before anything is sent.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kPolicyOperation[] = "OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY";

// One drive usage of the policy road: its word, its policy attribute and the controller's
// attribute saying it may be given.
struct DriveUsage {
    const char* word;
    const char* policy;
    const char* support;
};

constexpr DriveUsage kUsages[] = {
    {"configured", "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED",
     "ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED"},
    {"unconfigured", "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_UNCONFIGURED",
     "ATTR_NAME_DWC_POLICY_SUPPORTS_UNCONFIGURED"},
    {"hba", "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_HBA", "ATTR_NAME_DWC_POLICY_SUPPORTS_HBA"},
};

bool IsPolicyValue(const std::string& value) {
    return value == "enable" || value == "disable" || value == "default" || value == "unchanged";
}

// Error message (a catalogue key), then the option text as plain lines.
void RefuseWithOptions(const CLIPrinter& printer, const char* message, const std::string& text) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(message), std::string(), 1);
    printer.Print(text);
}

// The policy road, from the usage on; the value and the usage are taken.
void ModifyDriveWriteCachePolicy(KVTSCL_PRIVATE::ModifyRun& run, const std::string& value) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const Core::DevicePtr controller = context.targets[0].first;
    if (!controller->HasOperation(kPolicyOperation)) {
        printer.PrintOperationUnavailable(controller, kPolicyOperation);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(kPolicyOperation);
    if (!operation) return;
    const CapabilityPtr capability = operation->GetCapability(controller);

    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const std::string usage = TakeParameter(context.parameters, "usage", std::string());
    context.CheckUnknownParameters(failed);
    if (failed) return;
    if (value == "?" && usage == "?") {
        printer.PrintError(LookupText(STR_CLI_ONE_QUERY_AT_A_TIME), std::string(), 1);
        return;
    }
    if (value.empty()) {
        printer.PrintError(LookupText(STR_CLI_DRIVE_WRITE_CACHE_REQUIRED), std::string(), 1);
        return;
    }
    const std::string heading = LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n";
    if (!IsPolicyValue(value)) {
        // The options of the usage given, or of the first usage that has any.
        std::string options;
        for (const DriveUsage& entry : kUsages) {
            if (!usage.empty() && usage != entry.word) continue;
            options = ListArgumentValues(controller, capability, entry.policy, !usage.empty());
            if (!options.empty()) break;
        }
        if (options.empty())
            printer.PrintError(LookupText(STR_CLI_DRIVE_WRITE_CACHE_NO_OPTIONS_FOR_USAGE),
                               std::string(), 1);
        else if (value == "?")
            printer.Print("\n" + heading + options);
        else
            RefuseWithOptions(printer, STR_CLI_DRIVE_WRITE_CACHE_INVALID_VALUE, heading + options);
        return;
    }
    if (usage.empty()) {
        printer.PrintError(LookupText(STR_CLI_DRIVE_WRITE_CACHE_USAGE_REQUIRED), std::string(), 1);
        return;
    }
    const DriveUsage* chosen = nullptr;
    for (const DriveUsage& entry : kUsages)
        if (usage == entry.word && controller->IsAttributeTrue(entry.support)) chosen = &entry;
    if (!chosen) {
        // The usages this controller takes ("unchanged" applies to configured drives only).
        std::string text = heading;
        for (const DriveUsage& entry : kUsages)
            if (controller->IsAttributeTrue(entry.support) &&
                (&entry == &kUsages[0] || value != "unchanged"))
                text += "   " + AttributeKeyToCLIWord(controller, entry.policy) + "\n";
        if (usage == "?")
            printer.Print("\n" + text);
        else
            RefuseWithOptions(printer, STR_CLI_DRIVE_WRITE_CACHE_INVALID_USAGE, text);
        return;
    }
    if (value == "unchanged" && !controller->IsAttributeTrue("ATTR_NAME_DWC_UNCHANGED_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_DRIVE_WRITE_CACHE_UNCHANGED_NOT_SUPPORTED),
                           std::string(), 1);
        return;
    }
    if (value == "unchanged" && chosen != &kUsages[0]) {
        printer.PrintError(LookupText(STR_CLI_DRIVE_WRITE_CACHE_UNCHANGED_NEEDS_CONFIGURED),
                           std::string(), 1);
        return;
    }
    if (value == "enable")
        context.ConfirmUnlessForced(failed, run.forced,
                                    LookupText(STR_CLI_DRIVE_WRITE_CACHE_SAFETY_QUESTION));
    if (failed) return;
    AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>(chosen->policy, value));
    context.PerformWithAttributes(kPolicyOperation, values, false);
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyDriveWriteCache(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const std::string value = TakeParameter(context.parameters, "drivewritecache", std::string());
    if (!context.targets.Empty() &&
        context.targets[0].first->IsAttributeTrue("ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT")) {
        ModifyDriveWriteCachePolicy(run, value);
        return;
    }
    // One switch for all drives.
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (value == "enable")
        context.ConfirmUnlessForced(failed, run.forced,
                                    LookupText(STR_CLI_DRIVE_WRITE_CACHE_SAFETY_QUESTION));
    if (failed) return;
    AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_DRIVE_WRITE_CACHE", value));
    context.PerformWithAttributes("OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", values, false);
}

}  // namespace KVTSCL_PRIVATE
