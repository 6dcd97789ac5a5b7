// modify clearconfigdata, clearnvram[=nvram|logs|all|?] and killconfig: wiping what a controller
// or a drive keeps of the configuration.
//
// clearconfigdata clears the RAID configuration data a physical drive carries (on a controller:
// on each of its drives masked for it) through OPERATION_WRITE_CLEAR_RIS, on one target only: a
// list of several devices is refused rather than clearing the first alone. clearnvram clears the
// controller's NVRAM, its logs or both through OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC;
// killconfig does the same and deletes every logical drive, so it asks the delete command's
// data-loss question unless forced (a no changes nothing). Its options come as a clearnvram
// parameter on the same line. Words left on the line are ignored; only the first target is used.

#include <string>

#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ControllerStateKeys.h"
#include "LIBKVTSCL/src/modify/ControllerStateSupport.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kClearRisOperation[] = "OPERATION_WRITE_CLEAR_RIS";
constexpr char kClearControllerBmicOperation[] = "OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC";

bool IsClearNvramOption(const std::string& option) {
    return option == "all" || option == "nvram" || option == "logs";
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyClearConfigData(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const Common::shared_ptr<Core::Device> first = RunFirstTarget(run);
    if (!first) return;
    if (!IsDeviceType(first, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !IsDeviceType(first, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
        context.printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER_OR_PHYSICAL_DRIVE),
                                   std::string(), 1);
        return;
    }
    // One device only: a list would otherwise be cleared on its first device alone.
    if (context.targets.Size() > 1) {
        context.printer.PrintError(LookupText(STR_CLI_MUST_SPECIFY_ONE_DEVICE), std::string(), 1);
        return;
    }
    if (!first->HasOperation(kClearRisOperation)) {
        context.printer.PrintOperationUnavailable(first, kClearRisOperation);
        return;
    }
    context.facade.PrintOperationReturn(
        PerformWithPairs(first, kClearRisOperation, AttributePairs()));
}

void ModifyClearControllerConfiguration(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const bool deleteVolumes = run.word == "killconfig";
    // The options always come as clearnvram=..., also after killconfig.
    const std::string option = TakeParameter(context.parameters, "clearnvram", std::string());
    bool stop = false;
    if (option == "?" || (!option.empty() && !IsClearNvramOption(option))) {
        printer.PrintLine("\n" + WordOptions({"nvram", "logs", "all"}) + "\n");
        stop = true;
    }
    // Checked whatever the option: "clearnvram=?" on a drive prints both.
    bool wrongTarget = false;
    context.RequireTargetType(wrongTarget, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    const Common::shared_ptr<Core::Device> controller = RunFirstTarget(run);
    if (stop || wrongTarget || !controller) return;
    if (!controller->HasOperation(kClearControllerBmicOperation)) {
        printer.PrintOperationUnavailable(controller, kClearControllerBmicOperation);
        return;
    }
    if (deleteVolumes) {
        bool declined = false;
        context.ConfirmUnlessForced(declined, run.forced,
                                    LookupText(STR_CLI_DELETE_DATA_LOSS_QUESTION));
        if (declined) return;
    }
    AttributePairs pairs;
    pairs.PushBack(Common::pair<std::string, std::string>(
        "ATTR_NAME_DELETE_ALL_VOLUMES", deleteVolumes ? "ATTR_VALUE_DELETE_ALL_VOLUMES_TRUE"
                                                      : "ATTR_VALUE_DELETE_ALL_VOLUMES_FALSE"));
    if (option.empty() || option == "all" || option == "nvram")
        pairs.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_OPTIONS",
                                                              "ATTR_VALUE_OPTIONS_CLEAR_NVRAM"));
    if (option == "all" || option == "logs")
        pairs.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_OPTIONS",
                                                              "ATTR_VALUE_OPTIONS_CLEAR_LOGS"));
    context.facade.PrintOperationReturn(
        PerformWithPairs(controller, kClearControllerBmicOperation, pairs));
}

}  // namespace KVTSCL_PRIVATE
