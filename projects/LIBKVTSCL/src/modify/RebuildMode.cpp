// modify rebuildmode=automatic|manual|? and startrebuild: the controller's disable-automatic-
// rebuild flag and the start of a rebuild by hand, on the first target only, through the
// configuration module's OPERATION_WRITE_SET_REBUILD_MODE and OPERATION_WRITE_START_REBUILD.
// Whether anything is to be sent is the operation's to judge, against the mode the controller
// holds, read in the write: one already in the requested mode gets nothing and the line says so.

#include <string>

#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kSetRebuildMode[] = "OPERATION_WRITE_SET_REBUILD_MODE";
constexpr char kStartRebuild[] = "OPERATION_WRITE_START_REBUILD";

// Performs operationName on the controller with pairs through the perform frame and prints the
// outcome (nothing on success); the operation must be offered.
void PerformRebuildOperation(KVTSCL_PRIVATE::ModifyRun& run, const Core::DevicePtr& controller,
                             const char* operationName,
                             const KVTSCL_PRIVATE::AttributePairs& pairs) {
    if (!KVTSCL_PRIVATE::OfferedOperation(run.context.printer, controller, operationName)) return;
    const Core::OperationReturn result =
        KVTSCL_PRIVATE::PerformWithPairs(controller, operationName, pairs);
    if (result.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON") ==
        ATTR_VALUE_OPERATION_FAILURE_REASON_REBUILD_MODE_FIXED) {
        run.context.printer.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_REBUILD_FLAG_NOT_CHANGEABLE),
            std::string(), 1);
        return;
    }
    run.context.facade.PrintOperationReturn(result);
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyRebuildMode(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "rebuildmode", std::string());
    bool failed = context.ReportUnknownParameter();
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    // A wrong word is refused also after a wrong target; an empty one only when nothing else was.
    const bool known = value == "automatic" || value == "manual";
    if ((!failed && value.empty()) || (!value.empty() && !known)) {
        RefuseWordValue(printer, "rebuildmode", value, {"automatic", "manual"});
        failed = true;
    }
    const Core::DevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->IsAttributeTrue("ATTR_NAME_MODIFY_REBUILD_MODE_SUPPORTED")) {
        printer.PrintError(LookupText(STR_CLI_REBUILD_FLAG_NOT_CHANGEABLE), std::string(), 1);
        return;
    }
    PerformRebuildOperation(run, controller, kSetRebuildMode,
                            {{ATTR_NAME_CURRENT_REBUILD_MODE,
                              value == "manual" ? ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL
                                                : ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC}});
}

void ModifyStartRebuild(ModifyRun& run) {
    StorageUTILS& context = run.context;
    TakeParameter(context.parameters, "startrebuild", std::string());
    if (context.ReportUnknownParameter()) return;
    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Core::DevicePtr controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->AttributeEquals(ATTR_NAME_CURRENT_REBUILD_MODE,
                                     ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL)) {
        context.printer.PrintError(LookupText(STR_CLI_NOT_IN_MANUAL_REBUILD_MODE), std::string(),
                                   1);
        return;
    }
    PerformRebuildOperation(run, controller, kStartRebuild, {});
}

}  // namespace KVTSCL_PRIVATE
