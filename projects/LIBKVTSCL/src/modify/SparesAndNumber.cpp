// modify spares=<drive list>|none [sparetype=...] [forced] on an array, and
// modify number=<n> on one logical drive.
//
// spares hands the whole line to the spare commands: none to remove (every spare goes), anything
// else to add spares, each with its own checks, questions and messages.
// number moves the logical drive to place n of the controller's numbering (1 up to the
// controller's largest logical drive count, 32 when it gives none) through its
// OPERATION_WRITE_REORDER_LOGICAL_DRIVE, which counts from 0. The number is read as the leading
// decimal integer of the value; a value beyond the range is refused, never wrapped into it.

#include <cstdlib>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/SettingPattern.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

void ModifySpares(ModifyRun& run) {
    // The spares entry stays on the line for the spare command to take.
    if (run.context.parameters.begin()->second == "none")
        run.parser.HandleRemove(true, run.forced);
    else
        run.parser.AddSpares(true, run.forced);
}

void ModifyLogicalDriveNumber(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const Common::shared_ptr<Core::Device> target = context.targets[0].first;
    const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(target);
    // Blanks, a sign and digits; held at the limits of long long rather than wrapped.
    const long long number = std::strtoll(
        TakeParameter(context.parameters, "number", std::string()).c_str(), nullptr, 10);
    const std::string maximumText =
        controller && controller->HasAttribute("ATTR_NAME_MAX_LOGICAL_VOLUMES")
            ? controller->GetAttributeString("ATTR_NAME_MAX_LOGICAL_VOLUMES")
            : std::string("32");
    const long long maximum = std::strtoll(maximumText.c_str(), nullptr, 10);

    if (!context.parameters.Empty()) {
        printer.PrintError(
            FormatString(STR_CLI_SYNTAX_ERROR_AT, {context.parameters.begin()->first}),
            std::string(), 1);
        return;
    }
    if (number < 1 || number > maximum) {
        printer.PrintError(FormatString(STR_CLI_LOGICAL_DRIVE_NUMBER_RANGE, {maximumText}),
                           std::string(), 1);
        return;
    }
    if (context.targets.Size() > 1) {
        printer.PrintError(LookupText(STR_CLI_MUST_SPECIFY_ONE_DEVICE), std::string(), 1);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        TakeSettingOperation(printer, target, "OPERATION_WRITE_REORDER_LOGICAL_DRIVE");
    if (!operation) return;
    const SettingArguments arguments(operation);
    arguments.Set("ATTR_NAME_DRIVE_NUMBER", std::to_string(number - 1));
    PerformSetting(context.facade, target, operation);
}

}  // namespace KVTSCL_PRIVATE
