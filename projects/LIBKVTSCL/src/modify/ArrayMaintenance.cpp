// The small maintenance parameters of modify, each performed on every target through the shared
// perform routine (which answers "?", checks the value and prints each outcome):
// - consolidatespace (an array): moves its logical drives together, after a question unless
//   forced; a value given with the word is a left-over parameter.
// - ldrefresh (an array) and pdrescan (a controller): no arguments; other words are ignored.
// - ssdbrisklane=, ssdiobypass= (an array): one setting under two words; with forced and several
//   targets a refused value is a note and the other arrays are still done.
// - readcache=disable|64|128|256|? (offline only): the read cache kept in the system ROM
//   configuration.

#include <string>

#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyEraseBootKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace KVTSCL_PRIVATE {

void ModifyConsolidateSpace(ModifyRun& run) {
    StorageUTILS& context = run.context;
    TakeFlag(context.parameters, "consolidatespace");
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_ARRAY", STR_CLI_TARGET_MUST_BE_ARRAY);
    if (failed) return;
    context.ConfirmUnlessForced(failed, run.forced, LookupText(STR_CLI_CONSOLIDATE_SPACE_QUESTION));
    if (failed) return;
    context.PerformWithAttributes("OPERATION_WRITE_REMOVE_ARRAY_GAPS", AttributePairs(), false);
}

void ModifyArrayRefresh(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const bool rescan = run.word == "pdrescan";
    bool failed = false;
    context.RequireTargetType(
        failed, rescan ? ATTR_VALUE_TYPE_ARRAY_CONTROLLER : "ATTR_VALUE_TYPE_ARRAY",
        rescan ? STR_CLI_TARGET_MUST_BE_CONTROLLER : STR_CLI_TARGET_MUST_BE_ARRAY);
    if (failed) return;
    context.PerformWithAttributes(rescan ? "OPERATION_WRITE_RESCAN_PHYSICAL_DEVICES"
                                         : "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES",
                                  AttributePairs(), false);
}

void ModifySsdIoBypass(ModifyRun& run) {
    run.context.ModifySingleAttribute(run.word, "ATTR_NAME_ACCELERATION_MODE",
                                      "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION",
                                      "ATTR_VALUE_TYPE_ARRAY", STR_CLI_TARGET_MUST_BE_ARRAY,
                                      run.forced && run.context.targets.Size() != 1);
}

void ModifyReadCache(ModifyRun& run) {
    StorageUTILS& context = run.context;
    if (!g_cliOfflineMode) {
        context.printer.PrintError(LookupText(STR_CLI_AUTOCONFIG_OFFLINE_ONLY), std::string(), 1);
        return;
    }
    const std::string value = TakeParameter(context.parameters, "readcache", std::string());
    bool failed = false;
    context.CheckUnknownParameters(failed);
    AttributePairs values;
    values.PushBack(ParameterEntry("ATTR_NAME_ZKHRAC", value));
    context.PerformWithAttributes("OPERATION_WRITE_SET_SPLIT_READCACHE", values, false);
}

}  // namespace KVTSCL_PRIVATE
