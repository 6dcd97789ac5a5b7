// The array drive change of the modify command: "<array> modify drives=<list>|? [drivetype=]
// [modifyparitygroups=] [spares=] [forced]" gives the array the drives named. The same drives
// change nothing; fewer shrink the array (RemoveArrayDrives) and more expand it (HandleAdd); as
// many move it (OPERATION_WRITE_MOVE_ARRAY, or _ACROSS_BOOT_CONNECTOR onto the other kind of
// port), and a move the array cannot make, or one the controller refuses, is tried once more as
// a replacement (OPERATION_WRITE_REPLACE_ARRAY with a new array of the drives). Candidates and
// counts come from the operations' capabilities; every refusal sends nothing.

#include <cstdint>
#include <set>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/config/TransformSupport.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kMoveArray[] = "OPERATION_WRITE_MOVE_ARRAY";
constexpr char kMoveAcrossBoot[] = "OPERATION_WRITE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR";
constexpr char kReplaceArray[] = "OPERATION_WRITE_REPLACE_ARRAY";
constexpr char kNoOptionsLine[] = "\n   ";

std::string UniqueIdOf(const Core::DevicePtr& device) {
    return device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

bool ListsDevice(const Core::DeviceList& devices, const Core::DevicePtr& device) {
    for (const Core::DevicePtr& known : devices)
        if (UniqueIdOf(known) == UniqueIdOf(device)) return true;
    return false;
}

// The drive's location as a drive list names it ("1I:1:3").
std::string DriveId(const Core::DevicePtr& drive) {
    return KVTSCL_PRIVATE::GetPhysicalDriveTitle(drive, 0, false);
}

Core::DevicePtr DriveWithUniqueId(const Core::DeviceList& drives, const std::string& uniqueId) {
    for (const Core::DevicePtr& drive : drives)
        if (UniqueIdOf(drive) == uniqueId) return drive;
    return Core::DevicePtr();
}

void ReenumerateController(const Core::DevicePtr& device) {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(device);
    if (!controller) return;
    Core::Device::ReenumeratePredicate plain;
    controller->Reenumerate(plain);
}

std::string NoOptionsText() {
    return kNoOptionsLine + LookupText(KVTSCL_PRIVATE::STR_CLI_NO_OPTIONS_AVAILABLE);
}

}  // namespace

namespace KVTSCL_PRIVATE {

bool GetReplaceArrayOptions(const Common::shared_ptr<Core::Device>& array,
                            const std::string& request, Common::vector<std::string>& options,
                            std::int32_t& minimum) {
    minimum = -1;
    if (!array || !array->HasOperation(kReplaceArray)) return false;
    const CapabilityPtr typeClass = FirstArgumentClass(
        array->GetOperation(kReplaceArray)->GetCapability(array), "ATTR_NAME_REPLACE_TYPE");
    if (!typeClass) return false;
    const std::string wanted = CLIValueToAttributeValue(ATTR_NAME_INTERFACE, request);
    for (auto type = typeClass->ChildrenBegin(); type != typeClass->ChildrenEnd(); ++type) {
        if (!(*type)->AttributeEquals("ATTR_NAME_REPLACE_TYPE",
                                      "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"))
            continue;
        Common::vector<CapabilityPtr> choices;
        DriveTypeChoices(*type, choices);
        for (const CapabilityPtr& choice : choices) {
            const std::string interface = DriveTypeOfChoice(*choice);
            if (!interface.empty()) options.PushBack(interface);
            if (request != "?" && request != "ATTR_NAME_DEFAULT_VALUE" && interface != wanted)
                continue;
            unsigned int count = 0;
            if (ChoiceDrives(*choice, options, count)) minimum = static_cast<std::int32_t>(count);
        }
    }
    return true;
}

}  // namespace KVTSCL_PRIVATE

namespace KVTSCL_PRIVATE {
namespace {

// What one drive change has taken from its parameters and found out about the array on its way.
struct DriveChange {
    bool replace = false;
    bool forced = false;
    bool questionsDone = false;
    const char* chosen = kMoveArray;
    bool sparesFlag = false;
    std::string spareList;
    std::string drives;
    std::string typed;
    std::string driveType;
    std::string request;
    std::string parity;
    StringMap aliases;
    bool driveQuery = false;
    bool typeQuery = false;
    Core::DevicePtr first;
    Core::DevicePtr array;
    Core::DevicePtr parent;
    Core::DeviceList physical;
    Core::DeviceList current;
    Core::DeviceList newDrives;
    bool typeMatch = true;
    // The drives the chosen operation may use, as options text too.
    Core::DeviceList candidates;
    std::string options;
    Common::vector<std::string> replaceList;
    std::int32_t minimum = -1;
    bool failed = false;
};

void ReportDriveChangeError(StorageCLI& cli, const std::string& message) {
    PrintArrayError(cli.Printer(), message);
}

void RetryDriveChangeAsReplace(StorageCLI& cli, const DriveChange& change,
                               const std::string& driveText, bool done) {
    ParameterList& parameters = cli.Context().parameters;
    if (change.sparesFlag) parameters.PushBack({"spares", change.spareList});
    parameters.PushBack({"drives", driveText});
    parameters.PushBack({"drivetype", change.driveType});
    cli.ModifyArrayDrives(true, change.forced, done);
}

// The request, the array and its current drives; false after an error.
bool TakeDriveChange(StorageCLI& cli, DriveChange& change) {
    StorageUTILS& context = cli.Context();
    ParameterList& parameters = context.parameters;
    change.chosen = change.replace ? kReplaceArray : kMoveArray;
    if (parameters.Size() >= 2 && (++parameters.begin())->first == "spares") {
        change.sparesFlag = true;
        change.spareList = (++parameters.begin())->second;
    }
    change.drives = TakeParameter(parameters, "drives", std::string());
    change.driveType = TakeParameter(parameters, "drivetype", std::string());
    ParseDriveType(context.facade, change.driveType, true);
    // The drive types a replacement may have: the one asked for, else any (an empty request
    // would take no drive type at all, so a move the controller refuses could never be replaced).
    change.request = change.driveType.empty() && change.replace
                         ? std::string("ATTR_NAME_DEFAULT_VALUE")
                         : change.driveType;
    change.parity = TakeParameter(parameters, "modifyparitygroups", "default");

    change.first = context.targets.Empty() ? Core::DevicePtr() : context.targets[0].first;
    change.array = FindArrayOfDevice(change.first);
    if (!change.array) {
        ReportDriveChangeError(cli, LookupText(STR_CLI_TARGET_MUST_BE_ARRAY));
        return false;
    }
    change.parent = change.array->GetParent();
    change.physical = DevicesOfTypeBelow(change.parent, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    const Core::DeviceList arrayDrives = AssociatedDevices(change.array, "ASSOCIATION_DATA_DRIVE");
    for (const Core::DevicePtr& drive : change.physical) {
        if (!ListsDevice(arrayDrives, drive)) continue;
        change.current.PushBack(drive);
        if (!change.driveType.empty() && change.driveType != "?" &&
            GetDriveTypeKey(drive, true) != change.driveType)
            change.typeMatch = false;
    }

    change.typed = change.drives;
    change.drives = ParseDriveListSyntax(change.drives, change.aliases, cli.Printer(), true);
    if (g_cliErrorCode != 0) return false;
    change.driveQuery = change.drives == "?";
    change.typeQuery = change.driveType == "?";
    if (change.drives.empty() || change.driveQuery) return true;
    std::string refusal;
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    Core::DeviceList resolved;
    ResolveDriveList(context.facade, resolved, change.parent, refusal, change.drives, std::string(),
                     allUnassigned, rangeUnassigned, change.aliases);
    if (!refusal.empty()) {
        ReportDriveChangeError(cli, refusal);
        return false;
    }
    for (const Core::DevicePtr& drive : resolved)
        if (change.driveType.empty() || change.typeQuery ||
            GetDriveTypeKey(drive, true) == change.driveType)
            change.newDrives.PushBack(drive);
    return true;
}

// Fewer drives shrink the array, more expand it: true when the change became one of those.
bool ResizeArrayInstead(StorageCLI& cli, const DriveChange& change) {
    if (change.drives.empty() || change.newDrives.Empty() || change.driveQuery ||
        change.typeQuery || change.newDrives.Size() == change.current.Size())
        return false;
    ParameterList& parameters = cli.Context().parameters;
    const bool shrink = change.newDrives.Size() < change.current.Size();
    std::string text;
    for (const Core::DevicePtr& drive : shrink ? change.current : change.newDrives)
        if (!ListsDevice(shrink ? change.newDrives : change.current, drive))
            text += (text.empty() ? "" : ",") + DriveId(drive);
    parameters.PushBack({"drives", text});
    parameters.PushBack({"modifyparitygroups", change.parity});
    if (shrink) {
        cli.RemoveArrayDrives(change.forced);
        return true;
    }
    if (change.forced) parameters.PushBack({"forced", std::string()});
    cli.HandleAdd();
    return true;
}

// The drives the chosen operation may use; false when the change ends here (a drive type query
// of a replacement answered, or a boot connector check failed).
bool FindDriveChangeCandidates(StorageCLI& cli, DriveChange& change) {
    StorageUTILS& context = cli.Context();
    const auto addCandidate = [&](const Core::DevicePtr& drive) {
        change.candidates.PushBack(drive);
        change.options += "\n   " + GetDeviceTitle(drive, 0);
    };
    if (!change.replace) {
        if (!CheckBootConnectorDrives(context.facade, change.array, change.newDrives,
                                      change.failed))
            change.chosen = kMoveAcrossBoot;
        if (change.array->HasOperation(change.chosen) && change.typeMatch) {
            const CapabilityPtr driveClass = FirstArgumentClass(
                change.array->GetOperation(change.chosen)->GetCapability(change.array),
                ATTR_NAME_UNIQUE_ID);
            DeviceVector sorted;
            for (const Core::DevicePtr& drive : change.physical)
                if (HasChildWithUniqueId(driveClass, UniqueIdOf(drive))) sorted.PushBack(drive);
            context.SortDevices(sorted, cli.viewPhysical);
            for (const Core::DevicePtr& drive : sorted) addCandidate(drive);
        }
    } else {
        GetReplaceArrayOptions(change.array, change.request, change.replaceList, change.minimum);
        std::set<std::string> words;
        std::string replaceTypes = "\nAvailable REPLACE options are: \n";
        for (const std::string& entry : change.replaceList) {
            const Core::DevicePtr drive = DriveWithUniqueId(change.physical, entry);
            if (!drive) continue;
            if (words.insert(GetDriveTypeWord(drive, true)).second)
                replaceTypes += "   " + GetDriveTypeWord(drive, true) + "\n";
            addCandidate(drive);
        }
        if (change.typeQuery && !change.replaceList.Empty()) {
            cli.Printer().PrintLine(words.empty() ? NoOptionsText() : replaceTypes);
            cli.Printer().Print("\n");
            return false;
        }
    }
    if (!change.options.empty())
        change.options = LookupText(STR_CLI_AVAILABLE_OPTIONS) + change.options;
    return !change.failed;
}

// The unassigned drives of the array's drive type a move could take, when it offers none.
std::string UnassignedDriveLines(const DriveChange& change) {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(change.array);
    const bool managedSed =
        controller && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    const std::string wantedType =
        change.driveType.empty() ? GetArrayDriveTypeKey(change.array) : change.driveType;
    std::string lines;
    for (const Core::DevicePtr& drive : change.physical) {
        if (!Schema::IsUnassignedDrive(drive)) continue;
        if (managedSed &&
            (drive->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED") ||
             drive->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED")))
            continue;
        if (GetDriveTypeKey(drive, true) == wantedType)
            lines += "   " + GetDeviceTitle(drive, 0) + "\n";
    }
    return lines;
}

// drives=? lists the drives the change may take.
void AnswerDriveListQuery(StorageCLI& cli, const DriveChange& change) {
    const CLIPrinter& printer = cli.Printer();
    const std::string word =
        !change.replaceList.Empty() || !change.driveType.empty() ? "REPLACE" : "MOVE";
    if (!change.array->HasOperation(change.chosen)) {
        printer.PrintOperationUnavailable(change.array, change.chosen);
        return;
    }
    const std::string heading = "\nAvailable " + word + " options are:";
    if (change.candidates.Empty()) {
        const std::string lines = UnassignedDriveLines(change);
        printer.Print(heading + "\n" + (lines.empty() ? NoOptionsText() + "\n" : lines));
    } else {
        printer.Print(heading +
                      change.options.substr(LookupText(STR_CLI_AVAILABLE_OPTIONS).size()) + "\n");
    }
    if (!change.driveType.empty()) return;
    Common::vector<std::string> defaults;
    std::int32_t ignored = -1;
    GetReplaceArrayOptions(change.array, "ATTR_NAME_DEFAULT_VALUE", defaults, ignored);
    if (!defaults.Empty()) {
        std::string lines;
        for (const std::string& entry : defaults)
            if (const Core::DevicePtr drive = DriveWithUniqueId(change.physical, entry))
                lines += "   " + GetDeviceTitle(drive, 0) + "\n";
        printer.Print("Available REPLACE options are: \n" +
                      (lines.empty() ? NoOptionsText() : lines));
    }
    printer.Print("\n");
}

// drives=? or drivetype=?: a move with nothing to offer is asked again as a replacement.
void AnswerDriveChangeQuery(StorageCLI& cli, const DriveChange& change) {
    if (!change.replace && (change.candidates.Empty() || change.typeQuery)) {
        RetryDriveChangeAsReplace(cli, change, change.drives, change.questionsDone);
        return;
    }
    if (!change.typeQuery) {
        AnswerDriveListQuery(cli, change);
        return;
    }
    std::set<std::string> words;
    std::string text = "\nAvailable MOVE options are:";
    for (const Core::DevicePtr& drive : DevicesOfTypeBelow(
             KVTCOMMON::FindOwningController(change.first), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
        if (Schema::IsUnassignedDrive(drive) && words.insert(GetDriveTypeWord(drive, true)).second)
            text += "\n   " + GetDriveTypeWord(drive, true);
    cli.Printer().PrintLine((words.empty() ? NoOptionsText() : text) + "\n");
}

// The change's questions and checks: the chosen operation, emptied, or null when the change
// ends here.
OperationPtr CheckDriveChange(StorageCLI& cli, DriveChange& change) {
    StorageUTILS& context = cli.Context();
    if (change.drives.empty()) {
        ReportDriveChangeError(cli, LookupText(STR_CLI_ARRAY_NO_DRIVE_LIST));
        return OperationPtr();
    }
    if (!change.sparesFlag) {
        if (!change.forced && change.array->HasAssociation("ASSOCIATION_SPARE_DRIVE") &&
            !AssociatedDevices(change.array, "ASSOCIATION_SPARE_DRIVE").Empty() &&
            std::string(change.chosen) != kReplaceArray &&
            !AskArrayWarning(LookupText(STR_CLI_ARRAY_SPARES_QUESTION)))
            return OperationPtr();
        context.CheckUnknownParameters(change.failed);
    }
    if (!change.failed && !change.forced && !change.replace &&
        context.DrivesDifferInSize(KVTCOMMON::FindOwningController(change.first), change.drives,
                                   change.driveType) &&
        !AskArrayWarning(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION)))
        change.failed = true;
    context.RequireTargetType(change.failed, "ATTR_VALUE_TYPE_ARRAY", STR_CLI_TARGET_MUST_BE_ARRAY);
    if (change.failed || g_cliErrorCode != 0) return OperationPtr();
    if (!change.array->HasOperation(change.chosen)) {
        if (change.replace || std::string(change.chosen) == kReplaceArray)
            cli.Printer().PrintOperationUnavailable(change.array, change.chosen);
        else
            RetryDriveChangeAsReplace(cli, change, change.drives, change.questionsDone);
        return OperationPtr();
    }
    const OperationPtr operation = change.array->GetOperation(change.chosen);
    operation->ClearAttributes();
    bool blocked = false;
    if (change.replace && change.minimum >= 1 &&
        static_cast<std::size_t>(change.minimum) != change.newDrives.Size()) {
        ReportDriveChangeError(
            cli, FormatString(STR_CLI_ARRAY_REPLACE_COUNT, {std::to_string(change.minimum)}));
        blocked = true;
    }
    if (change.newDrives.Empty() || blocked) {
        operation->ClearAttributes();
        ReportDriveChangeError(cli, LookupText(STR_CLI_INVALID_DRIVES_SPECIFIED) + change.typed);
        ReenumerateController(change.array);
        return OperationPtr();
    }
    return operation;
}

// Each new drive must be a candidate: set on the operation as selected, its questions asked;
// false (the operation emptied) when the change ends here.
bool SelectNewDrives(StorageCLI& cli, DriveChange& change, const OperationPtr& operation,
                     Core::DeviceList& selected) {
    bool exposed = false;
    bool predictive = false;
    bool predictiveAsked = false;
    bool interfaceSet = false;
    const bool asking = !change.forced && !change.questionsDone;
    for (const Core::DevicePtr& drive : change.newDrives) {
        bool matched = false;
        for (auto it = change.candidates.begin(); it != change.candidates.end() && !matched; ++it) {
            if (asking && !change.failed) {
                exposed = exposed || drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                                            "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
                predictive =
                    predictive || drive->AttributeEquals("ATTR_NAME_STATUS",
                                                         "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
            }
            if (UniqueIdOf(drive) != UniqueIdOf(*it)) continue;
            matched = true;
            selected.PushBack(drive);
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                                    Core::AttributeValue(UniqueIdOf(drive)));
            if (change.replace && !interfaceSet) {
                operation->SetAttribute(
                    Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_INTERFACE,
                    Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_INTERFACE)));
                interfaceSet = true;
            }
            if (!change.forced &&
                drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                       "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE") &&
                drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE")) {
                if (!AskArrayWarning(FormatString(STR_CLI_ADD_BOOT_TARGET_QUESTION,
                                                  {GetDeviceTitle(drive, 0)}))) {
                    operation->ClearAttributes();
                    return false;
                }
                change.failed = true;
            }
        }
        if (asking && !change.failed) {
            if (predictive && !predictiveAsked) {
                predictiveAsked = true;
                if (!AskArrayWarning(LookupText(STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
                    operation->ClearAttributes();
                    return false;
                }
            }
            if (exposed) {
                if (!AskArrayWarning(LookupText(STR_CLI_ADD_EXPOSED_QUESTION))) {
                    operation->ClearAttributes();
                    return false;
                }
                change.failed = true;
            }
        }
        if (!matched && change.replace) {
            operation->ClearAttributes();
            ReportDriveChangeError(
                cli, FormatString(STR_CLI_INVALID_DRIVE_SPECIFIED, {DriveId(drive)}) + "\n");
            if (!change.candidates.Empty()) cli.Printer().PrintLine(change.options);
            ReenumerateController(drive);
            return false;
        }
    }
    return true;
}

// Performs the change; a refused move is tried once more as a replacement, and spares= runs after
// a change that succeeded. The drives the array is on already are the move's to find, against
// what the controller holds: it says nothing changed.
void PerformDriveChange(StorageCLI& cli, const DriveChange& change, const OperationPtr& operation,
                        const Core::DeviceList&) {
    if (std::string(change.chosen) == kReplaceArray)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_REPLACE_TYPE",
                                Core::AttributeValue("ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"));
    const Core::OperationReturn result = PerformChosenOperation(change.array, operation);
    operation->ClearAttributes();
    if (result.IsSuccess()) {
        CMFacade(cli.Printer()).PrintWhatWasDone(result);
        if (change.sparesFlag && change.spareList != "none") cli.AddSpares(true, change.forced);
        return;
    }
    if (change.replace || std::string(change.chosen) == kReplaceArray) {
        CLIPrinter silent(cli.Printer());
        silent.SetEnabled(false);
        StringMap unused;
        ReportDriveChangeError(cli, LookupText(STR_CLI_INVALID_DRIVES_SPECIFIED) +
                                        ParseDriveListSyntax(change.typed, unused, silent, true));
        ReenumerateController(change.array);
        return;
    }
    RetryDriveChangeAsReplace(cli, change, change.typed, change.failed);
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::ModifyArrayDrives(bool replace, bool forced, bool questionsDone) {
    using namespace KVTSCL_PRIVATE;
    DriveChange change;
    change.replace = replace;
    change.forced = forced;
    change.questionsDone = questionsDone;
    if (!TakeDriveChange(*this, change) || ResizeArrayInstead(*this, change) ||
        !FindDriveChangeCandidates(*this, change))
        return;
    if (change.driveQuery || change.typeQuery) {
        AnswerDriveChangeQuery(*this, change);
        return;
    }
    const OperationPtr operation = CheckDriveChange(*this, change);
    if (!operation) return;
    Core::DeviceList selected;
    if (SelectNewDrives(*this, change, operation, selected))
        PerformDriveChange(*this, change, operation, selected);
}
