// The modify parameters that give an array other drives or move a logical drive: the hand-over
// to StorageCLI::ModifyArrayDrives and StorageCLI::MoveLogicalDrive (src/config), which check,
// ask and perform everything themselves.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/DriveModifyKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

void ModifyArrayDrives(ModifyRun& run) {
    const Common::shared_ptr<Core::Device> target = run.context.targets.Empty()
                                                        ? Common::shared_ptr<Core::Device>()
                                                        : run.context.targets[0].first;
    if (!IsDeviceType(target, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        run.parser.ModifyArrayDrives(false, run.forced, false);
        return;
    }
    std::string drives = TakeParameter(run.context.parameters, "drives", std::string());
    const std::string newArray = TakeParameter(run.context.parameters, "newarray", std::string());
    const std::string driveType = TakeParameter(run.context.parameters, "drivetype", std::string());
    // Neither destination or both, or nothing to build a new array of: refused here with the
    // array that cannot be made.
    const CLIPrinter& printer = run.context.printer;
    const bool query = drives == "?" || driveType == "?";
    const bool eitherMissing = !query && newArray.empty() == drives.empty();
    if (eitherMissing)
        printer.PrintError(LookupText(STR_CLI_MOVE_EITHER_DESTINATION), std::string(), 1);
    if (eitherMissing || (drives.empty() && driveType.empty())) {
        printer.PrintError(LookupText(STR_CLI_CANNOT_CREATE_ARRAY_NO_DRIVES), std::string(), 1);
        return;
    }
    run.parser.MoveLogicalDrive(target, newArray, drives, driveType, run.forced);
}

void ModifyNewArray(ModifyRun& run) {
    const Common::shared_ptr<Core::Device> target = run.context.targets.Empty()
                                                        ? Common::shared_ptr<Core::Device>()
                                                        : run.context.targets[0].first;
    const std::string newArray = TakeParameter(run.context.parameters, "newarray", "current");
    std::string drives = TakeParameter(run.context.parameters, "drives", std::string());
    run.parser.MoveLogicalDrive(target, newArray, drives, std::string(), run.forced);
}

}  // namespace KVTSCL_PRIVATE
