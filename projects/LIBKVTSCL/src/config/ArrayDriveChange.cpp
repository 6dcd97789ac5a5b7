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

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/config/TransformSupport.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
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
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::LookupText;

constexpr char kMoveArray[] = "OPERATION_WRITE_MOVE_ARRAY";
constexpr char kMoveAcrossBoot[] = "OPERATION_WRITE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR";
constexpr char kReplaceArray[] = "OPERATION_WRITE_REPLACE_ARRAY";
constexpr char kChangeUniqueId[] = "ATTR_NAME_UNIQUE_ID";
constexpr char kChangeInterface[] = "ATTR_NAME_INTERFACE";
constexpr char kNoOptionsLine[] = "\n   ";

std::string UniqueIdOf(const DevicePtr& device) {
    return device->GetAttributeString(kChangeUniqueId);
}

bool ListsDevice(const Core::DeviceList& devices, const DevicePtr& device) {
    for (const DevicePtr& known : devices)
        if (UniqueIdOf(known) == UniqueIdOf(device)) return true;
    return false;
}

// The drive's location as a drive list names it ("1I:1:3").
std::string DriveId(const DevicePtr& drive) {
    return KVTSCL_PRIVATE::GetPhysicalDriveTitle(drive, 0, false);
}

DevicePtr DriveWithUniqueId(const Core::DeviceList& drives, const std::string& uniqueId) {
    for (const DevicePtr& drive : drives)
        if (UniqueIdOf(drive) == uniqueId) return drive;
    return DevicePtr();
}

void ReenumerateController(const DevicePtr& device) {
    const DevicePtr controller = KVTCOMMON::FindOwningController(device);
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
    const std::string wanted = CLIValueToAttributeValue(kChangeInterface, request);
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

void StorageCLI::ModifyArrayDrives(bool replace, bool forced, bool questionsDone) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    ParameterList& parameters = context.parameters;
    const auto error = [&](const std::string& message) { PrintArrayError(printer_, message); };

    // A. The request, the array and its current drives.
    const char* chosen = replace ? kReplaceArray : kMoveArray;
    bool sparesFlag = false;
    std::string spareList;
    if (parameters.Size() >= 2 && (++parameters.begin())->first == "spares") {
        sparesFlag = true;
        spareList = (++parameters.begin())->second;
    }
    std::string drives = TakeParameter(parameters, "drives", std::string());
    std::string driveType = TakeParameter(parameters, "drivetype", std::string());
    ParseDriveType(context.facade, driveType, true);
    // The drive types a replacement may have: the one asked for, else any (an empty request
    // would take no drive type at all, so a move the controller refuses could never be replaced).
    const std::string request =
        driveType.empty() && replace ? std::string("ATTR_NAME_DEFAULT_VALUE") : driveType;
    const std::string parity = TakeParameter(parameters, "modifyparitygroups", "default");

    const DevicePtr first = context.targets.Empty() ? DevicePtr() : context.targets[0].first;
    const DevicePtr array = FindArrayOfDevice(first);
    if (!array) {
        error(LookupText(STR_CLI_TARGET_MUST_BE_ARRAY));
        return;
    }
    const DevicePtr parent = array->GetParent();
    const Core::DeviceList physical = DevicesOfTypeBelow(parent, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    const Core::DeviceList arrayDrives = AssociatedDevices(array, "ASSOCIATION_DATA_DRIVE");
    Core::DeviceList current;
    bool typeMatch = true;
    for (const DevicePtr& drive : physical) {
        if (!ListsDevice(arrayDrives, drive)) continue;
        current.PushBack(drive);
        if (!driveType.empty() && driveType != "?" && GetDriveTypeKey(drive, true) != driveType)
            typeMatch = false;
    }

    const std::string typed = drives;
    StringMap aliases;
    drives = ParseDriveListSyntax(drives, aliases, printer_, true);
    if (g_cliErrorCode != 0) return;
    const bool driveQuery = drives == "?";
    const bool typeQuery = driveType == "?";
    Core::DeviceList newDrives;
    if (!drives.empty() && !driveQuery) {
        std::string refusal;
        bool allUnassigned = false;
        bool rangeUnassigned = false;
        Core::DeviceList resolved;
        ResolveDriveList(context.facade, resolved, parent, refusal, drives, std::string(),
                         allUnassigned, rangeUnassigned, aliases);
        if (!refusal.empty()) {
            error(refusal);
            return;
        }
        for (const DevicePtr& drive : resolved)
            if (driveType.empty() || typeQuery || GetDriveTypeKey(drive, true) == driveType)
                newDrives.PushBack(drive);
    }
    const auto retryAsReplace = [&](const std::string& driveText, bool done) {
        if (sparesFlag) parameters.PushBack({"spares", spareList});
        parameters.PushBack({"drives", driveText});
        parameters.PushBack({"drivetype", driveType});
        ModifyArrayDrives(true, forced, done);
    };

    // B. Fewer drives shrink the array, more expand it.
    if (!drives.empty() && !newDrives.Empty() && !driveQuery && !typeQuery &&
        newDrives.Size() != current.Size()) {
        const bool shrink = newDrives.Size() < current.Size();
        std::string text;
        for (const DevicePtr& drive : shrink ? current : newDrives)
            if (!ListsDevice(shrink ? newDrives : current, drive))
                text += (text.empty() ? "" : ",") + DriveId(drive);
        parameters.PushBack({"drives", text});
        parameters.PushBack({"modifyparitygroups", parity});
        if (shrink) {
            RemoveArrayDrives(forced);
            return;
        }
        if (forced) parameters.PushBack({"forced", std::string()});
        HandleAdd();
        return;
    }

    // D. The drives the chosen operation may use.
    bool failed = false;
    Core::DeviceList candidates;
    std::string options;
    std::string candidateIds;
    Common::vector<std::string> replaceList;
    std::int32_t minimum = -1;
    const auto addCandidate = [&](const DevicePtr& drive) {
        candidates.PushBack(drive);
        options += "\n   " + GetDeviceTitle(drive, 0);
        KVT_GCC12_BOGUS_RESTRICT(candidateIds +=
                                 (candidateIds.empty() ? "" : ",") + DriveId(drive);)
    };
    if (!replace) {
        if (!CheckBootConnectorDrives(context.facade, array, newDrives, failed))
            chosen = kMoveAcrossBoot;
        if (array->HasOperation(chosen) && typeMatch) {
            const CapabilityPtr driveClass = FirstArgumentClass(
                array->GetOperation(chosen)->GetCapability(array), kChangeUniqueId);
            DeviceVector sorted;
            for (const DevicePtr& drive : physical)
                if (HasChildWithUniqueId(driveClass, UniqueIdOf(drive))) sorted.PushBack(drive);
            context.SortDevices(sorted, viewPhysical);
            for (const DevicePtr& drive : sorted) addCandidate(drive);
        }
    } else {
        GetReplaceArrayOptions(array, request, replaceList, minimum);
        std::set<std::string> words;
        std::string replaceTypes = "\nAvailable REPLACE options are: \n";
        for (const std::string& entry : replaceList) {
            const DevicePtr drive = DriveWithUniqueId(physical, entry);
            if (!drive) continue;
            if (words.insert(GetDriveTypeWord(drive, true)).second)
                replaceTypes += "   " + GetDriveTypeWord(drive, true) + "\n";
            addCandidate(drive);
        }
        if (typeQuery && !replaceList.Empty()) {
            printer_.PrintLine(words.empty() ? NoOptionsText() : replaceTypes);
            printer_.Print("\n");
            return;
        }
    }
    if (!options.empty()) options = LookupText(STR_CLI_AVAILABLE_OPTIONS) + options;
    if (failed) return;

    // E. The queries.
    if (driveQuery || typeQuery) {
        if (!replace && (candidates.Empty() || typeQuery)) {
            retryAsReplace(drives, questionsDone);
            return;
        }
        if (!typeQuery) {
            const std::string word =
                !replaceList.Empty() || !driveType.empty() ? "REPLACE" : "MOVE";
            if (!array->HasOperation(chosen)) {
                printer_.PrintOperationUnavailable(array, chosen);
                return;
            }
            const std::string heading = "\nAvailable " + word + " options are:";
            if (candidates.Empty()) {
                const DevicePtr controller = KVTCOMMON::FindOwningController(array);
                const bool managedSed =
                    controller &&
                    controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
                const std::string wantedType =
                    driveType.empty() ? GetArrayDriveTypeKey(array) : driveType;
                std::string lines;
                for (const DevicePtr& drive : physical) {
                    if (!drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                                "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"))
                        continue;
                    if (managedSed &&
                        (drive->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED") ||
                         drive->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED")))
                        continue;
                    if (GetDriveTypeKey(drive, true) == wantedType)
                        lines += "   " + GetDeviceTitle(drive, 0) + "\n";
                }
                printer_.Print(heading + "\n" + (lines.empty() ? NoOptionsText() + "\n" : lines));
            } else {
                printer_.Print(heading +
                               options.substr(LookupText(STR_CLI_AVAILABLE_OPTIONS).size()) + "\n");
            }
            if (driveType.empty()) {
                Common::vector<std::string> defaults;
                std::int32_t ignored = -1;
                GetReplaceArrayOptions(array, "ATTR_NAME_DEFAULT_VALUE", defaults, ignored);
                if (!defaults.Empty()) {
                    std::string lines;
                    for (const std::string& entry : defaults)
                        if (const DevicePtr drive = DriveWithUniqueId(physical, entry))
                            lines += "   " + GetDeviceTitle(drive, 0) + "\n";
                    printer_.Print("Available REPLACE options are: \n" +
                                   (lines.empty() ? NoOptionsText() : lines));
                }
                printer_.Print("\n");
            }
            return;
        }
        std::set<std::string> words;
        std::string text = "\nAvailable MOVE options are:";
        for (const DevicePtr& drive : DevicesOfTypeBelow(KVTCOMMON::FindOwningController(first),
                                                         "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
            if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                       "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED") &&
                words.insert(GetDriveTypeWord(drive, true)).second)
                text += "\n   " + GetDriveTypeWord(drive, true);
        printer_.PrintLine((words.empty() ? NoOptionsText() : text) + "\n");
        return;
    }

    // F. The change: its questions and checks.
    if (drives.empty()) {
        error(LookupText(STR_CLI_ARRAY_NO_DRIVE_LIST));
        return;
    }
    if (!sparesFlag) {
        if (!forced && array->HasAssociation("ASSOCIATION_SPARE_DRIVE") &&
            !AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE").Empty() &&
            std::string(chosen) != kReplaceArray &&
            !AskArrayWarning(LookupText(STR_CLI_ARRAY_SPARES_QUESTION)))
            return;
        context.CheckUnknownParameters(failed);
    }
    if (!failed && !forced && !replace &&
        context.DrivesDifferInSize(KVTCOMMON::FindOwningController(first), drives, driveType) &&
        !AskArrayWarning(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION)))
        failed = true;
    context.RequireTargetType(failed, "ATTR_VALUE_TYPE_ARRAY", STR_CLI_TARGET_MUST_BE_ARRAY);
    if (failed || g_cliErrorCode != 0) return;
    if (!array->HasOperation(chosen)) {
        if (replace || std::string(chosen) == kReplaceArray)
            printer_.PrintOperationUnavailable(array, chosen);
        else
            retryAsReplace(drives, questionsDone);
        return;
    }
    const OperationPtr operation = array->GetOperation(chosen);
    operation->ClearAttributes();
    bool blocked = false;
    if (replace && minimum >= 1 && static_cast<std::size_t>(minimum) != newDrives.Size()) {
        error(FormatString(STR_CLI_ARRAY_REPLACE_COUNT, {std::to_string(minimum)}));
        blocked = true;
    }
    const std::string invalidDrives = LookupText(STR_CLI_INVALID_DRIVES_SPECIFIED);

    // G. Each new drive must be a candidate.
    if (newDrives.Empty() || blocked) {
        operation->ClearAttributes();
        error(invalidDrives + typed);
        ReenumerateController(array);
        return;
    }
    bool exposed = false;
    bool predictive = false;
    bool predictiveAsked = false;
    bool interfaceSet = false;
    Core::DeviceList selected;
    const auto stop = [&] { operation->ClearAttributes(); };
    for (const DevicePtr& drive : newDrives) {
        bool matched = false;
        for (auto it = candidates.begin(); it != candidates.end() && !matched; ++it) {
            if (!forced && !failed && !questionsDone) {
                exposed = exposed || drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                                            "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
                predictive =
                    predictive || drive->AttributeEquals("ATTR_NAME_STATUS",
                                                         "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
            }
            if (UniqueIdOf(drive) != UniqueIdOf(*it)) continue;
            matched = true;
            selected.PushBack(drive);
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, kChangeUniqueId,
                                    Core::AttributeValue(UniqueIdOf(drive)));
            if (replace && !interfaceSet) {
                operation->SetAttribute(
                    Core::DeviceOperation::ACTION_ABSOLUTE, kChangeInterface,
                    Core::AttributeValue(drive->GetAttributeString(kChangeInterface)));
                interfaceSet = true;
            }
            if (!forced &&
                drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                       "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE") &&
                drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE")) {
                if (!AskArrayWarning(FormatString(STR_CLI_ADD_BOOT_TARGET_QUESTION,
                                                  {GetDeviceTitle(drive, 0)}))) {
                    stop();
                    return;
                }
                failed = true;
            }
        }
        if (!forced && !failed && !questionsDone) {
            if (predictive && !predictiveAsked) {
                predictiveAsked = true;
                if (!AskArrayWarning(LookupText(STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
                    stop();
                    return;
                }
            }
            if (exposed) {
                if (!AskArrayWarning(LookupText(STR_CLI_ADD_EXPOSED_QUESTION))) {
                    stop();
                    return;
                }
                failed = true;
            }
        }
        if (!matched && replace) {
            stop();
            error(FormatString(STR_CLI_INVALID_DRIVE_SPECIFIED, {DriveId(drive)}) + "\n");
            if (!candidates.Empty()) printer_.PrintLine(options);
            ReenumerateController(drive);
            return;
        }
    }

    // H. Perform, unless nothing changes.
    bool unchanged = !current.Empty() && selected.Size() == current.Size();
    for (const DevicePtr& drive : current) unchanged = unchanged && ListsDevice(selected, drive);
    if (unchanged) {
        stop();
        error(LookupText(STR_CLI_ARRAY_NO_CHANGES));
        return;
    }
    if (std::string(chosen) == kReplaceArray)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_REPLACE_TYPE",
                                Core::AttributeValue("ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"));
    const Core::OperationReturn result = PerformChosenOperation(array, operation);
    operation->ClearAttributes();
    if (result.IsSuccess()) {
        if (sparesFlag && spareList != "none") AddSpares(true, forced);
        return;
    }
    if (replace || std::string(chosen) == kReplaceArray) {
        CLIPrinter silent(printer_);
        silent.SetEnabled(false);
        StringMap unused;
        error(invalidDrives + ParseDriveListSyntax(typed, unused, silent, true));
        ReenumerateController(array);
        return;
    }
    retryAsReplace(typed, failed);
}
