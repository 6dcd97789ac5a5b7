// Spares of an array from the command line (StorageCLI::AddSpares): "spares=" drives, their
// type ("sparetype=dedicated|autoreplace") and the controller's spare activation mode
// ("spareactivationmode=failure|predictive"), each "?" answered with what may be chosen.
//
// The mode is set on the owning controller first (OPERATION_WRITE_SET_SPARE_MODE). Then each
// target array is reread (waiting, up to five periods of 3000 ms, for a transformation to end),
// every named drive is checked against the array (its drive type, state and size, and that the
// array's OPERATION_WRITE_MANAGE_SPARE_DRIVE offers it: the operation's own rule, so the options
// listed are the drives taken), the questions are asked unless forced,
// and the operation is performed with the array's new spare set: the new spares, the existing
// ones when the type stays (so they are kept), and the spare type. Failed spares are left out,
// and so leave the array.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/transform/SpareDrives.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::FormatString;
using KVTSCL_PRIVATE::LookupText;

constexpr char kManageSpareOperation[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
constexpr char kSetSpareModeOperation[] = "OPERATION_WRITE_SET_SPARE_MODE";
constexpr int kTransformationWaits = 5;
constexpr std::uint32_t kTransformationWaitMs = 3000;

void RereadController(const Core::DevicePtr& controller) {
    if (!controller) return;
    Core::Device::ReenumeratePredicate plain;
    controller->Reenumerate(plain);
}

// The array of that unique id below the controller (a reenumeration may have replaced it).
Core::DevicePtr FindArrayById(const Core::DevicePtr& controller, const std::string& uniqueId) {
    if (!controller) return Core::DevicePtr();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY"));
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(uniqueId));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool IsTransforming(const Core::DevicePtr& array) {
    return array && array->AttributeEquals("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                           "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
}

bool HasStatus(const Core::DevicePtr& drive, const char* status) {
    return drive && drive->AttributeEquals("ATTR_NAME_STATUS", status);
}

// The options text without the lines of the drives that are spares already.
std::string WithoutExistingSpares(const std::string& text, const Core::DevicePtr& controller,
                                  const Core::DeviceList& spares) {
    std::vector<std::string> dropped;
    for (const Core::DevicePtr& spare : spares)
        dropped.push_back("   physicaldrive " +
                          KVTSCL_PRIVATE::GetDriveIdByUniqueId(
                              controller, spare->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    std::string kept;
    for (const std::string& line : KVTCOMMON::SplitString(text, "\n")) {
        bool drop = false;
        for (const std::string& spareLine : dropped) drop = drop || line == spareLine;
        if (!drop) kept += line + "\n";
    }
    return kept;
}

// The sparetype= options: "Available options are:" and the types the array's operation offers,
// the current one and the one "default" stands for marked.
std::string SpareTypeOptions(const Core::DevicePtr& target, const Core::DevicePtr& array) {
    std::string current;
    if (target->HasAssociation("ASSOCIATION_SPARE_DRIVE") &&
        target->HasAttribute(ATTR_NAME_SPARE_REBUILD_MODE))
        current = KVTSCL_PRIVATE::AttributeKeyToCLIWord(
            target, target->GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE));
    const CapabilityPtr modes = KVTSCL_PRIVATE::FirstArgumentClass(
        array->GetOperation(kManageSpareOperation)->GetCapability(array),
        ATTR_NAME_SPARE_REBUILD_MODE);
    std::string text = LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS);
    if (KVTSCL_PRIVATE::FindMatchingInstance(modes, ATTR_NAME_SPARE_REBUILD_MODE,
                                             "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED")) {
        text += "\n   dedicated";
        if (current == "dedicated")
            text += " (current) (default)";
        else if (current.empty())
            text += " (default)";
    }
    if (KVTSCL_PRIVATE::FindMatchingInstance(modes, ATTR_NAME_SPARE_REBUILD_MODE,
                                             "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING")) {
        text += "\n   autoreplace";
        if (current == "autoreplace") text += " (current) (default)";
    }
    return text;
}

// Why an array takes no spare now: a transformation ends the text with ". Spare is not allowed.".
void PrintSpareRefusal(const CLIPrinter& printer, const Core::DevicePtr& array) {
    const std::string reason = KVTSCL_PRIVATE::GetUnavailableReason(array, kManageSpareOperation);
    if (reason == "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING") {
        const std::string message = HasStatus(array, "ATTR_VALUE_STATUS_OK")
                                        ? LookupText(reason)
                                        : LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_ARRAY_NOT_OK);
        KVTSCL_PRIVATE::PrintArrayError(
            printer, message + LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_NOT_ALLOWED_SUFFIX));
        return;
    }
    KVTSCL_PRIVATE::PrintSpareOperationUnavailable(printer, array);
}

}  // namespace

void StorageCLI::ShowSpareActivationModes(Common::shared_ptr<Core::Device> controller) {
    if (controller && controller->HasOperation(kSetSpareModeOperation)) {
        printer_.PrintLine(KVTSCL_PRIVATE::ListArgumentOptions(
            controller, controller->GetOperation(kSetSpareModeOperation), "ATTR_NAME_SPARE_MODE"));
        return;
    }
    printer_.PrintOperationUnavailable(controller, kSetSpareModeOperation);
}

namespace KVTSCL_PRIVATE {
namespace {

// The spare request of one command, as taken from its parameters.
struct SpareRequest {
    bool keepSpareList = false;
    bool forced = false;
    Core::DevicePtr first;
    std::string spares;
    std::string mode;
    std::string type;
    std::string typeValue;
    StringMap aliases;
    bool parsed = false;
    bool stop = false;
};

// One target array as the spares are checked against it.
struct SpareArray {
    Core::DevicePtr array;
    Core::DevicePtr controller;
    OperationPtr operation;
    bool roaming = false;
    CapabilityPtr offered;
    Core::DeviceList existing;
    bool failedSpare = false;
    std::string options;
    double smallest = kNoDriveSize;
    Core::DeviceList added;
    bool larger = false;
};

// What the spare rule finds in the controller's unassigned drives that keeps each from serving
// the array: its phrases, joined; empty when nothing the rule names does.
std::string WhyNoUnassignedDriveFits(const SpareArray& target) {
    const struct {
        const char* reason;
        const char* phrase;
    } kPhrases[] = {
        {ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE, STR_CLI_SPARE_WHY_DRIVE_TYPE},
        {ATTR_VALUE_OPERATION_FAILURE_REASON_SPARE_DRIVE_SIZE_TOO_SMALL, STR_CLI_SPARE_WHY_SIZE},
        {ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_STATUS_NOT_OK, STR_CLI_SPARE_WHY_STATUS},
        {ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE_SED, STR_CLI_SPARE_WHY_SED},
    };
    std::vector<const char*> found;
    for (const Core::DevicePtr& drive : UnassignedDrives(target.controller)) {
        const char* reason = Operations::SpareDriveUnfitReason(target.array, drive);
        if (reason == nullptr) return std::string();
        if (std::find(found.begin(), found.end(), reason) == found.end()) found.push_back(reason);
    }
    std::string why;
    for (const auto& row : kPhrases)
        if (std::find(found.begin(), found.end(), row.reason) != found.end())
            why += (why.empty() ? "" : LookupText(STR_CLI_SPARE_WHY_OR)) + LookupText(row.phrase);
    return why;
}

// "Available options are:" and the drives the array's operation offers that are not its spares
// already; when there is none, that no other drive can be a spare of it, and why where the rule
// says.
std::string SpareOptions(const SpareArray& target) {
    const std::string drives =
        WithoutExistingSpares(FormatSelectedDrives(target.controller, target.offered, false),
                              target.controller, target.existing);
    if (drives.find_first_not_of('\n') != std::string::npos)
        return "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n" + drives;
    const std::string array = GetDeviceTitle(target.array, 0);
    if (UnassignedDrives(target.controller).Empty())
        return "\n" +
               FormatString(STR_CLI_SPARE_NONE_FITS_BECAUSE,
                            {array, LookupText(STR_CLI_SPARE_WHY_NO_UNASSIGNED)}) +
               "\n";
    const std::string why = WhyNoUnassignedDriveFits(target);
    if (why.empty()) return "\n" + FormatString(STR_CLI_SPARE_NONE_FITS, {array}) + "\n";
    return "\n" +
           FormatString(STR_CLI_SPARE_NONE_FITS_BECAUSE,
                        {array, FormatString(STR_CLI_SPARE_WHY_EACH_UNASSIGNED, {why})}) +
           "\n";
}

// The array's operation offers the drive (for the spare type asked, where the controller roams).
bool OfferedSpare(const SpareArray& target, const Core::DevicePtr& drive) {
    return drive &&
           HasChildWithUniqueId(target.offered, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
}

// The target and the parameters; false when there is no first target.
bool TakeSpareRequest(StorageCLI& cli, SpareRequest& request) {
    StorageUTILS& context = cli.Context();
    const CLIPrinter& printer = cli.Printer();
    ParameterList& parameters = context.parameters;
    const TargetList& targets = context.targets;
    request.first = targets.Empty() ? Core::DevicePtr() : targets[0].first;
    if (!IsDeviceType(request.first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !IsDeviceType(request.first, "ATTR_VALUE_TYPE_ARRAY")) {
        PrintArrayError(printer, LookupText(STR_CLI_TARGET_MUST_BE_ARRAY_OR_LOGICAL_DRIVE));
        request.stop = true;
    } else if (cli.RejectCacheVolumeTarget(request.first)) {
        request.stop = true;
    }

    request.spares = TakeParameter(parameters, "spares", std::string());
    request.mode = TakeParameter(parameters, "spareactivationmode", std::string());
    request.type = TakeParameter(parameters, "sparetype", "default");
    if (!request.stop) {
        if (context.ReportUnknownParameter()) {
            request.stop = true;
        } else if (request.spares.empty()) {
            PrintArrayError(printer, LookupText(STR_CLI_ADD_EXPECTING));
            request.stop = true;
        }
    }
    return static_cast<bool>(request.first);
}

// spareactivationmode= on the owning controller: other words answered with the modes, the
// question asked unless forced, then the mode set and the controller reread.
void SetSpareActivationMode(StorageCLI& cli, SpareRequest& request) {
    if (request.mode.empty()) return;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(request.first);
    if (request.mode != "predictive" && request.mode != "failure") {
        cli.ShowSpareActivationModes(controller);
        request.stop = true;
        return;
    }
    if (!request.forced && !AskArrayWarning(LookupText(request.mode == "predictive"
                                                           ? STR_CLI_SPARE_PREDICTIVE_MODE_QUESTION
                                                           : STR_CLI_SPARE_FAILURE_MODE_QUESTION)))
        request.stop = true;
    if (request.stop) return;
    if (controller && controller->HasOperation(kSetSpareModeOperation)) {
        const OperationPtr operation = controller->GetOperation(kSetSpareModeOperation);
        operation->ClearAttributes();
        operation->SetAttribute(
            Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_SPARE_MODE",
            Core::AttributeValue(CLIValueToAttributeValue("ATTR_NAME_SPARE_MODE", request.mode)));
        const Core::OperationReturn outcome = PerformChosenOperation(controller, operation);
        if (!outcome.IsSuccess()) cli.Context().facade.PrintOperationReturn(outcome);
    } else {
        cli.Printer().PrintOperationUnavailable(controller, kSetSpareModeOperation);
    }
    RereadController(controller);
}

// sparetype=: "default" becomes the target's own type; other words than dedicated and
// autoreplace are answered with the types offered.
void CheckSpareType(StorageCLI& cli, SpareRequest& request) {
    if (request.type.empty()) return;
    const CLIPrinter& printer = cli.Printer();
    const Core::DevicePtr& first = request.first;
    if (request.type == "default")
        request.type = first->HasAttribute(ATTR_NAME_SPARE_REBUILD_MODE)
                           ? AttributeKeyToCLIWord(
                                 first, first->GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE))
                           : "dedicated";
    if (request.type == "dedicated" || request.type == "autoreplace") return;
    request.stop = true;
    const Core::DevicePtr array = FindArrayOfDevice(first);
    if (array->HasOperation(kManageSpareOperation)) {
        const std::string text = SpareTypeOptions(first, array);
        if (request.type == "?")
            printer.PrintLine("\n" + text + "\n");
        else
            PrintArrayError(printer, text);
    } else if (GetUnavailableReason(array, kManageSpareOperation) !=
               "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING") {
        PrintSpareOperationUnavailable(printer, array);
    }
}

// The target's array read again, waiting for a transformation to end; empty when it is gone.
Core::DevicePtr RereadSpareArray(const Core::DevicePtr& target, Core::DevicePtr& controller) {
    Core::DevicePtr array = FindArrayOfDevice(target);
    if (!array) return array;
    const std::string arrayId = array->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    controller = KVTCOMMON::FindOwningController(array);
    RereadController(controller);
    array = FindArrayById(controller, arrayId);
    for (int wait = 0; wait < kTransformationWaits && IsTransforming(array); ++wait) {
        // The process's end cuts the wait: the array still transforming refuses the spare.
        if (!PauseLine(kTransformationWaitMs)) break;
        RereadController(controller);
        array = FindArrayById(controller, arrayId);
    }
    return array;
}

// The spare operation of the array, the drives it offers for the type and the array's spares;
// false after a refusal.
bool OpenSpareArray(const CLIPrinter& printer, const SpareRequest& request, SpareArray& target) {
    const Core::DevicePtr& array = target.array;
    if (!array->HasOperation(kManageSpareOperation)) {
        PrintSpareRefusal(printer, array);
        return false;
    }
    target.operation = array->GetOperation(kManageSpareOperation);
    const CapabilityPtr capability = target.operation->GetCapability(array);
    target.roaming = target.controller->AttributeEquals("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                                        "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE");
    if (target.roaming) {
        const CapabilityPtr typeInstance =
            FindMatchingInstance(FirstArgumentClass(capability, ATTR_NAME_SPARE_REBUILD_MODE),
                                 ATTR_NAME_SPARE_REBUILD_MODE, request.typeValue);
        if (!typeInstance) {
            PrintArrayError(printer, LookupText(STR_CLI_SPARE_INVALID_TYPE));
            return false;
        }
        target.offered = FirstArgumentClass(typeInstance, ATTR_NAME_UNIQUE_ID);
    } else {
        target.offered = FirstArgumentClass(capability, ATTR_NAME_UNIQUE_ID);
    }
    for (const Core::DevicePtr& spare : AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE")) {
        if (HasStatus(spare, "ATTR_VALUE_STATUS_FAILED"))
            target.failedSpare = true;
        else
            target.existing.PushBack(spare);
    }
    target.options = SpareOptions(target);
    for (const Core::DevicePtr& drive : AssociatedDevices(array, "ASSOCIATION_DATA_DRIVE"))
        if (DriveSizeMiB(drive) < target.smallest) target.smallest = DriveSizeMiB(drive);
    return true;
}

// A drive joins the new spares once.
void AddSpareOnce(SpareArray& target, const Core::DevicePtr& drive) {
    if (DriveSizeMiB(drive) > target.smallest) target.larger = true;
    for (const Core::DevicePtr& known : target.added)
        if (known->GetAttributeString(ATTR_NAME_UNIQUE_ID) ==
            drive->GetAttributeString(ATTR_NAME_UNIQUE_ID))
            return;
    target.added.PushBack(drive);
}

// "allunassigned": every unassigned drive the array's operation offers (OK, of a drive type of
// the array and large enough), in order.
void SelectUnassignedSpares(const CLIPrinter& printer, SpareArray& target) {
    bool skipped = false;
    for (const Core::DevicePtr& drive : UnassignedDrives(target.controller)) {
        if (OfferedSpare(target, drive) && HasStatus(drive, "ATTR_VALUE_STATUS_OK"))
            AddSpareOnce(target, drive);
        else
            skipped = true;
    }
    if (skipped) printer.Print(LookupText(STR_CLI_SPARE_ALLUNASSIGNED_SKIPPED));
}

// The drives named, each checked against the array; false when the command ends here.
bool SelectNamedSpares(const CLIPrinter& printer, const SpareRequest& request, SpareArray& target) {
    bool stop = false;
    bool badEntry = false;
    std::string skippedRanges;
    std::size_t counted = 0;
    for (const std::string& piece : KVTCOMMON::SplitString(request.spares, ",")) {
        if (stop) break;
        if (piece.empty()) continue;
        ++counted;
        const Common::vector<std::string> parts = SplitString(piece, false, ':');
        const std::vector<std::string> location(parts.begin(), parts.end());
        const Core::DevicePtr drive = FindDriveByLocation(target.controller, location, false);
        const bool ranged =
            !parts.Empty() && parts[parts.Size() - 1].find('*') != std::string::npos;
        const std::string name = JoinIdParts(parts);
        const bool offered = OfferedSpare(target, drive);
        if (drive && !offered &&
            Operations::SpareDriveUnfitReason(target.array, drive) ==
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DRIVE_TYPE) {
            PrintArrayError(printer, FormatString(STR_CLI_ADD_DRIVE_MIXING, {name}));
            printer.PrintLine(target.options);
            stop = true;
        }
        if (target.roaming && !stop && !offered) {
            PrintArrayError(printer, FormatString(STR_CLI_SPARE_NOT_VALID, {name}));
            printer.PrintLine(target.options);
            stop = true;
        }
        if (stop) break;
        const bool eligible =
            drive &&
            (HasStatus(drive, "ATTR_VALUE_STATUS_OK") ||
             HasStatus(drive, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE")) &&
            (Schema::IsUnassignedDrive(drive) ||
             drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"));
        if (!eligible) {
            if (ranged) continue;
            PrintArrayError(printer, FormatString(STR_CLI_SPARE_NOT_ELIGIBLE, {name}));
            badEntry = true;
            continue;
        }
        if (DriveSizeMiB(drive) < target.smallest) {
            if (ranged) {
                skippedRanges += " " + name;
            } else {
                PrintArrayError(printer, FormatString(STR_CLI_SPARE_TOO_SMALL, {name}));
                badEntry = true;
            }
        } else if (!offered) {
            // What the rule leaves out besides: the side of the boot connector, the array's
            // self-encryption kind.
            if (ranged) continue;
            PrintArrayError(printer, FormatString(STR_CLI_SPARE_NOT_VALID, {name}));
            printer.PrintLine(target.options);
            stop = true;
            break;
        } else {
            AddSpareOnce(target, drive);
        }
        if (!request.forced && drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED") &&
            !AskArrayWarning(LookupText(STR_CLI_CREATE_SED_QUESTION)))
            badEntry = true;
    }
    if (!skippedRanges.empty())
        printer.Print(WrapText(LookupText(STR_CLI_WARNING_PREFIX) +
                                   LookupText(STR_CLI_SPARE_RANGE_TOO_SMALL) + "\n" +
                                   skippedRanges + "\n",
                               std::string(), kMessageWidth));
    if (!stop && counted == 0) {
        PrintArrayError(printer, LookupText(STR_CLI_SPARE_NO_VALID_DRIVES));
        stop = true;
    }
    return !stop && !badEntry;
}

// The questions of failed spares and of a type change; false when one is declined.
bool ConfirmSpares(const SpareRequest& request, const SpareArray& target, bool sameType) {
    if (request.forced) return true;
    if (target.failedSpare && !AskArrayWarning(LookupText(STR_CLI_FAILED_SPARES_QUESTION)))
        return false;
    const bool largerAutoreplace = target.larger && request.type == "autoreplace";
    return (sameType && !largerAutoreplace) ||
           AskArrayWarning(LookupText(largerAutoreplace ? STR_CLI_SPARE_LARGER_AUTOREPLACE_QUESTION
                                                        : STR_CLI_SPARE_TYPE_QUESTION));
}

// The operation performed with the array's new spare set; false after a failure (reported).
bool PerformSpares(const CLIPrinter& printer, const SpareRequest& request, const SpareArray& target,
                   bool sameType) {
    const OperationPtr& operation = target.operation;
    // The operation's drive list is the array's new spare set.
    operation->ClearAttributes();
    Core::DeviceList spareSet;
    if (sameType && !request.keepSpareList) spareSet = target.existing;
    for (const Core::DevicePtr& drive : target.added) {
        bool known = false;
        for (const Core::DevicePtr& kept : spareSet)
            known = known || kept->GetAttributeString(ATTR_NAME_UNIQUE_ID) ==
                                 drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        if (!known) spareSet.PushBack(drive);
    }
    for (const Core::DevicePtr& drive : spareSet)
        operation->SetAttribute(
            Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
            Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_SPARE_REBUILD_MODE,
                            Core::AttributeValue(request.typeValue));
    const Core::OperationReturn outcome = PerformChosenOperation(target.array, operation);
    if (outcome.IsSuccess()) {
        // Spares the array has already: what the operation said (nothing was changed).
        CMFacade(printer).PrintOperationReturn(outcome);
        return true;
    }
    const bool sedFailure = outcome.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON") &&
                            outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON") ==
                                "ATTR_VALUE_OPERATION_FAILURE_REASON_PD_SED_QUAL_FAILED";
    PrintArrayError(printer, LookupText(sedFailure ? STR_CLI_SPARE_SED_QUALIFICATION_FAILED
                                                   : STR_CLI_SPARE_ADD_FAILED));
    return false;
}

// The spares of one target's array: checked, asked about and performed; false when the command
// ends here.
bool AddSparesToArray(StorageCLI& cli, SpareRequest& request, const Core::DevicePtr& device) {
    const CLIPrinter& printer = cli.Printer();
    SpareArray target;
    target.array = RereadSpareArray(device, target.controller);
    if (!target.array || !OpenSpareArray(printer, request, target)) return false;
    if (request.spares == "?") {
        printer.PrintLine(target.options);
        return false;
    }
    if (!request.parsed) {
        request.spares = ParseDriveListSyntax(request.spares, request.aliases, printer, true);
        request.parsed = true;
    }
    if (g_cliErrorCode != 0) return false;
    if (request.spares == "allunassigned")
        SelectUnassignedSpares(printer, target);
    else if (!SelectNamedSpares(printer, request, target))
        return false;
    const bool sameType =
        target.array->HasAttribute(ATTR_NAME_SPARE_REBUILD_MODE) &&
        target.array->GetAttributeString(ATTR_NAME_SPARE_REBUILD_MODE) == request.typeValue;
    return ConfirmSpares(request, target, sameType) &&
           PerformSpares(printer, request, target, sameType);
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::AddSpares(bool keepSpareList, bool forced) {
    using namespace KVTSCL_PRIVATE;
    SpareRequest request;
    request.keepSpareList = keepSpareList;
    request.forced = forced;
    if (!TakeSpareRequest(*this, request)) return;
    SetSpareActivationMode(*this, request);
    CheckSpareType(*this, request);
    if (request.stop) return;
    request.typeValue = CLIValueToAttributeValue(ATTR_NAME_SPARE_REBUILD_MODE, request.type);
    const TargetList& targets = context_->targets;
    for (std::size_t index = 0; index < targets.Size(); ++index)
        if (!AddSparesToArray(*this, request, targets[index].first)) return;
}
