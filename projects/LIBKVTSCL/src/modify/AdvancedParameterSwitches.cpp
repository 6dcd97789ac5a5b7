// modify dcacheerrorhandling=, icacheerrorhandling=, persistentpolicychange=, uefihealthreporting=
// and sparespindown=: one setting each of the controller's advanced parameters, through
// OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS on the first target, each only where the
// controller says it supports the setting.
//
// The cache error-handling values go to the operation as typed (it reads them as numbers). The
// persistent event log policy, the preboot health reporting and the spare spin-down take words
// ("?" lists them). The handlers differ as their users know them: the cache values and the spare
// spin-down refuse words left on the line, the other two ignore them and report a wrong target
// without stopping; an unknown spin-down word is refused like its sisters' ("Invalid
// parameters.").

#include <string>

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/CacheSettingKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kAdvancedParametersOperation[] =
    "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";

void RefuseSwitch(const CLIPrinter& printer, const char* key) {
    printer.PrintError(KVTSCL_PRIVATE::LookupText(key), std::string(), 1);
}

// The operation performed on controller with the one argument; a failure printed.
void PerformSwitch(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                   const char* attribute, const std::string& value) {
    KVTSCL_PRIVATE::AttributePairs pairs;
    pairs.PushBack(Common::pair<std::string, std::string>(attribute, value));
    run.context.facade.PrintOperationReturn(
        KVTSCL_PRIVATE::PerformWithPairs(controller, kAdvancedParametersOperation, pairs));
}

// The first steps of persistentpolicychange and uefihealthreporting: a wrong first target is
// reported and the steps go on with it; the value is taken (other words on the line are left
// alone); an empty value and a target without the support attribute are refused. The target,
// empty after a refusal.
Core::DevicePtr TakeGatedSwitchValue(KVTSCL_PRIVATE::ModifyRun& run, const char* parameter,
                                     const char* support, std::string& value) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = run.context;
    bool wrongTarget = false;
    context.RequireTargetType(wrongTarget, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    value = TakeParameter(context.parameters, parameter, std::string());
    const Core::DevicePtr target = RunFirstTarget(run);
    if (!target) return Core::DevicePtr();
    if (value.empty()) {
        RefuseSwitch(context.printer, STR_CLI_INVALID_PARAMETERS_ONLY);
        return Core::DevicePtr();
    }
    if (!target->IsAttributeTrue(support)) {
        RefuseSwitch(context.printer, STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER);
        return Core::DevicePtr();
    }
    return target;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyCacheErrorHandling(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const bool dataCache = run.word == "dcacheerrorhandling";
    const std::string value = TakeParameter(context.parameters, run.word, std::string());
    bool failed = context.ReportUnknownParameter();
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Core::DevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    const char* support = dataCache ? "ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED"
                                    : "ATTR_NAME_ICACHE_ERROR_HANDLING_SUPPORTED";
    if (!controller->HasOperation(kAdvancedParametersOperation) ||
        !controller->IsAttributeTrue(support)) {
        context.printer.PrintOperationUnavailable(controller, kAdvancedParametersOperation);
        return;
    }
    // As typed: "?" and the empty value are values here too.
    PerformSwitch(run, controller,
                  dataCache ? "ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE"
                            : "ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE",
                  value);
}

void ModifyPersistentPolicyChange(ModifyRun& run) {
    const CLIPrinter& printer = run.context.printer;
    std::string value;
    const Core::DevicePtr controller =
        TakeGatedSwitchValue(run, "persistentpolicychange",
                             "ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED", value);
    if (!controller) return;
    if (value == "?") {
        printer.PrintLine("\n" + WordOptions({"most_recent_occurred", "least_recent_consumed"}) +
                          "\n");
        return;
    }
    if ((value == "most_recent_occurred" || value == "least_recent_consumed") &&
        controller->HasOperation(kAdvancedParametersOperation)) {
        PerformSwitch(run, controller, "ATTR_NAME_PERSISTENT_LOGGING_POLICY",
                      value == "least_recent_consumed"
                          ? "ATTR_VALUE_PERSISTENT_LOGGING_POLICY_LEAST_RECENT_CONSUMED"
                          : "ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED");
        return;
    }
    RefuseSwitch(printer, STR_CLI_INVALID_PARAMETERS_ONLY);
}

void ModifyUefiHealthReporting(ModifyRun& run) {
    const CLIPrinter& printer = run.context.printer;
    std::string value;
    const Core::DevicePtr controller = TakeGatedSwitchValue(
        run, "uefihealthreporting", "ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED", value);
    if (!controller) return;
    // Appended, not "\n" + ...: GCC 12 warns falsely about the latter at -O3.
    std::string options = "\n";
    options += WordOptions({"all", "disabled"});
    options += "\n";
    if (value == "?") {
        printer.PrintLine(options);
        return;
    }
    if (value != "all" && value != "disabled") {
        RefuseSwitch(printer, STR_CLI_INVALID_PARAMETERS_ONLY);
        printer.PrintLine(options);
        return;
    }
    if (controller->HasOperation(kAdvancedParametersOperation)) {
        PerformSwitch(run, controller, "ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS",
                      value == "all" ? "ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_TRUE"
                                     : "ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_FALSE");
        return;
    }
    const std::string reason = GetUnavailableReason(controller, kAdvancedParametersOperation);
    if (reason.empty())
        RefuseSwitch(printer, STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER);
    else
        printer.PrintError(LookupText(reason), std::string(), 1);
}

void ModifySpareSpinDown(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "sparespindown", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Core::DevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->IsAttributeTrue("ATTR_NAME_SPINDOWN_SPARES_SUPPORTED"))
        return RefuseSwitch(printer, STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER);
    if (value == "enable" || value == "disable") {
        if (!controller->HasOperation(kAdvancedParametersOperation))
            return RefuseSwitch(printer, STR_CLI_OPERATION_NOT_SUPPORTED_FOR_CONTROLLER);
        PerformSwitch(run, controller, "ATTR_NAME_SPINDOWN_SPARES_POLICY",
                      value == "enable" ? "ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED"
                                        : "ATTR_VALUE_SPINDOWN_SPARES_POLICY_DISABLED");
        return;
    }
    if (value == "?") {
        printer.PrintLine("\n" + WordOptions({"enable", "disable"}) + "\n");
        return;
    }
    RefuseSwitch(printer, STR_CLI_INVALID_PARAMETERS_ONLY);
}

}  // namespace KVTSCL_PRIVATE
