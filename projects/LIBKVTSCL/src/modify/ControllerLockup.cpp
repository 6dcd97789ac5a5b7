// modify lockup: makes a controller lock up through its fault-injection operation
// (OPERATION_WRITE_INJECT_FAULT, whose defaults ask for a lockup), on the first target only and
// only on the one firmware that takes it: version "3.57", build "99". A value given with the word
// is not read. The outcome is printed (nothing on success).

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kInjectFaultOperation[] = "OPERATION_WRITE_INJECT_FAULT";

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyLockup(ModifyRun& run) {
    StorageUTILS& context = run.context;
    bool failed = false;
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Common::shared_ptr<Core::Device> controller = RunFirstTarget(run);
    if (failed || !controller) return;
    if (!controller->HasOperation(kInjectFaultOperation)) {
        context.printer.PrintOperationUnavailable(controller, kInjectFaultOperation);
        return;
    }
    if (controller->GetAttributeString("ATTR_NAME_FIRMWARE_VERSION") != "3.57" ||
        controller->GetAttributeString("ATTR_NAME_FIRMWARE_BUILD") != "99") {
        context.printer.PrintError(LookupText(STR_CLI_CANNOT_PERFORM_LOCKUP), std::string(), 1);
        return;
    }
    context.facade.PrintOperationReturn(
        PerformWithPairs(controller, kInjectFaultOperation, AttributePairs()));
}

}  // namespace KVTSCL_PRIVATE
