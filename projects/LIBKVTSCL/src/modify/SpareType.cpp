// modify sparetype=dedicated|autoreplace|? [spares=...] on an array: the array's spare rebuild
// mode, resubmitted with the unique ids of the spares it keeps through the array's
// OPERATION_WRITE_MANAGE_SPARE_DRIVE; with spares= the add-spares command takes the drives and
// the type instead.
//
// Going from dedicated to auto-replace drops the spares this array shares with other arrays.
// Every question is asked and the failed-spare check made before anything changes: a shared
// spare is removed (through the remove command) only after the last question was answered yes,
// so a "no" or a failed spare leaves the array as it was.

#include <cstddef>
#include <string>

#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyEraseBootKeys.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

constexpr char kSpareTypeOperation[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";

// "port:box:bay", each part only when the drive has it.
std::string SpareLocationText(const Core::DevicePtr& drive) {
    std::string text;
    if (drive->HasAttribute("ATTR_NAME_PORT"))
        text += drive->GetAttributeString("ATTR_NAME_PORT") + ":";
    if (drive->HasAttribute("ATTR_NAME_BOX"))
        text += drive->GetAttributeString("ATTR_NAME_BOX") + ":";
    if (drive->HasAttribute("ATTR_NAME_BAY")) text += drive->GetAttributeString("ATTR_NAME_BAY");
    return text;
}

// The spare also serves an array other than array.
bool IsSharedSpare(const Core::DevicePtr& spare, const Core::DevicePtr& array) {
    const std::string id = array->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    for (const Core::DevicePtr& served :
         KVTSCL_PRIVATE::AssociatedDevices(spare, "ASSOCIATION_SPARE_DRIVE"))
        if (served->GetAttributeString("ATTR_NAME_UNIQUE_ID") != id) return true;
    return false;
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifySpareType(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    const std::string value = TakeParameter(context.parameters, "sparetype", std::string());
    const std::string spares = TakeParameter(context.parameters, "spares", std::string());
    const Core::DevicePtr array = context.targets[0].first;

    double smallestDataDrive = kNoDriveSize;
    for (const Core::DevicePtr& drive : AssociatedDevices(array, "ASSOCIATION_DATA_DRIVE"))
        if (DriveSizeMiB(drive) < smallestDataDrive) smallestDataDrive = DriveSizeMiB(drive);

    if (!IsDeviceType(array, "ATTR_VALUE_TYPE_ARRAY")) {
        PrintArrayError(printer, LookupText(STR_CLI_TARGET_MUST_BE_ARRAY));
        return;
    }
    AttributePairs mode;
    mode.PushBack(ParameterEntry("ATTR_NAME_SPARE_REBUILD_MODE", value));
    if (!AnswerParameterQuery(context.facade, array, kSpareTypeOperation, mode, false)) return;

    const Core::DeviceList arraySpares = AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE");
    if (arraySpares.Empty()) {
        PrintArrayError(printer,
                        FormatString(STR_CLI_REMOVE_NO_SPARES, {GetDeviceTitle(array, 0)}));
        return;
    }

    const bool toAutoReplace = array->AttributeEquals("ATTR_NAME_SPARE_REBUILD_MODE",
                                                      "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED") &&
                               value == "autoreplace";
    bool stop = false;
    bool failedSpare = false;
    bool largerSpare = false;
    Common::vector<std::string> kept;
    Common::vector<std::string> sharedLocations;
    for (const Core::DevicePtr& spare : arraySpares) {
        if (spare->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
            failedSpare = true;
        if (!toAutoReplace) {
            if (!stop) kept.PushBack(spare->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
            continue;
        }
        // A spare serving no array is neither kept nor removed.
        if (AssociatedDevices(spare, "ASSOCIATION_SPARE_DRIVE").Empty()) continue;
        if (IsSharedSpare(spare, array)) {
            // One question per shared spare; after a no nothing more is asked.
            if (!stop &&
                !(run.forced || AskArrayWarning(LookupText(STR_CLI_SPARE_TYPE_SHARED_QUESTION))))
                stop = true;
            if (!stop) sharedLocations.PushBack(SpareLocationText(spare));
        } else if (!stop) {
            kept.PushBack(spare->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
            if (DriveSizeMiB(spare) > smallestDataDrive) largerSpare = true;
        }
    }
    if (!stop && toAutoReplace &&
        !(run.forced ||
          AskArrayWarning(LookupText(largerSpare ? STR_CLI_SPARE_LARGER_AUTOREPLACE_QUESTION
                                                 : STR_CLI_SPARE_TYPE_QUESTION))))
        stop = true;
    if (failedSpare) {
        PrintArrayError(printer, LookupText(STR_CLI_SPARE_TYPE_FAILED_SPARE));
        stop = true;
    }
    if (stop) return;

    // Everything is confirmed: the shared spares leave this array first.
    for (const std::string& location : sharedLocations) {
        context.parameters.PushBack(ParameterEntry("spares", location));
        run.parser.HandleRemove(false, run.forced);
        if (g_cliErrorCode != 0) return;
    }

    if (!spares.empty()) {
        context.parameters.PushBack(ParameterEntry("sparetype", value));
        context.parameters.PushBack(ParameterEntry("spares", spares));
        run.parser.AddSpares(true, run.forced);
        return;
    }
    if (!array->HasOperation(kSpareTypeOperation)) {
        PrintSpareOperationUnavailable(printer, array);
        return;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        array->GetOperation(kSpareTypeOperation);
    if (!operation) return;
    operation->ClearAttributes();
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_SPARE_REBUILD_MODE",
                            Core::AttributeValue(mode[0].second));
    for (const std::string& id : kept)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                                Core::AttributeValue(id));
    context.facade.PrintOperationReturn(PerformChosenOperation(array, operation));
    operation->ClearAttributes();
}

}  // namespace KVTSCL_PRIVATE
