// modify drivernotify=enable|disable|?, readpdctrlinfo=on|off|? and
// expanderminimumscanduration=<seconds>|default|?.
//
// drivernotify switches the controller's notification of its driver on events
// (OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS, first target only) where the controller supports
// it; a refused change is reported as the operation unavailable. readpdctrlinfo switches whether
// the library reads the controller information of physical drives, for the whole process, on the
// device tree's root (PerformSetCapabilityMask); the target only has to be a controller and
// nothing is printed whatever the outcome. expanderminimumscanduration is the single-attribute
// path on every target.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionInfo.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kNotifyOperation[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyDriverNotify(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "drivernotify", std::string());
    bool failed = context.ReportUnknownParameter();
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Common::shared_ptr<Core::Device> controller = RunFirstTarget(run);
    if (failed || !controller) return;
    // The support is checked before anything else, "?" included.
    if (!controller->HasOperation(kNotifyOperation) ||
        !controller->IsAttributeTrue("ATTR_NAME_NOTIFY_DRIVER_ON_EVENT_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_CONTROLLER_DOES_NOT_SUPPORT_COMMAND), std::string(),
                           1);
        return;
    }
    if (value == "?") {
        printer.PrintLine(WordOptions({"enable", "disable"}));
        return;
    }
    if (value != "enable" && value != "disable") {
        printer.PrintError(LookupText(STR_CLI_INVALID_COMMAND_OPTION), std::string(), 1);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(Common::pair<std::string, std::string>(
        "ATTR_NAME_NOTIFY_DRIVER_ON_EVENT", value == "enable"
                                                ? "ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_TRUE"
                                                : "ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_FALSE"));
    if (!PerformWithPairs(controller, kNotifyOperation, pairs).IsSuccess())
        printer.PrintOperationUnavailable(controller, kNotifyOperation);
}

void ModifyReadPdControllerInfo(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "readpdctrlinfo", std::string());
    bool failed = context.ReportUnknownParameter();
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    if (value != "on" && value != "off") {
        RefuseWordValue(printer, "readpdctrlinfo", value, {"on", "off"});
        return;
    }
    // Library-wide: every controller's drives are read (or not) from the next reenumeration on.
    PerformSetCapabilityMask("ATTR_NAME_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO", value);
}

void ModifyExpanderScanDuration(ModifyRun& run) {
    run.context.ModifySingleAttribute(
        "expanderminimumscanduration", "ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS",
        "OPERATION_WRITE_MANAGE_EXPANDER_MINIMUM_SCAN_DURATION", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

}  // namespace KVTSCL_PRIVATE
