// The add command (StorageCLI::HandleAdd): a first parameter naming spares hands the command to
// AddSpares (SpareCommands.cpp); any other expands an array with unassigned drives through the
// array's own OPERATION_WRITE_EXPAND_ARRAY.
//
// The expansion checks every named drive (it exists, shares the array's interface, is usable for
// RAID, is at least as large as the smallest data drive, is unassigned, is named once and is
// offered by the operation), asks the questions that apply unless forced, checks the drive count
// against the operation's cardinality (the array's data drives and the new ones together) and
// only then performs. Every refusal is an error (code 1) and sends nothing.

#include <cstdint>
#include <set>
#include <string>

#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/Conversions.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::FormatString;
using KVTSCL_PRIVATE::LookupText;

constexpr char kExpandOperation[] = "OPERATION_WRITE_EXPAND_ARRAY";
constexpr char kExpandType[] = "ATTR_NAME_EXPAND_TYPE";
constexpr char kUniqueId[] = "ATTR_NAME_UNIQUE_ID";

void SetExpandArgument(const OperationPtr& operation, const char* name, const std::string& value) {
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                            Core::AttributeValue(value));
}

// The expand type a modifyparitygroups word stands for: "?" stays, a word without one is empty.
std::string ExpandTypeOfWord(const std::string& word) {
    if (word == "yes") return "ATTR_VALUE_EXPAND_TYPE_ADD_PARITY_GROUPS";
    if (word == "no" || word == "default") return "ATTR_VALUE_EXPAND_TYPE_ORIGINAL";
    if (word == "?") return "?";
    return std::string();
}

bool IsPredictiveFailure(const DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
}

// The state of one expansion while its drives are checked.
struct ExpandRun {
    DevicePtr array;
    DevicePtr controller;
    OperationPtr operation;
    double smallestSize = KVTSCL_PRIVATE::kNoDriveSize;
    std::uint64_t selected = 0;
    bool exposed = false;
    bool predictive = false;
    bool error = false;
    Common::vector<std::string> seen;
};

// Puts the drive on the operation and counts it.
void SelectDrive(ExpandRun& run, const DevicePtr& drive) {
    SetExpandArgument(run.operation, kUniqueId, drive->GetAttributeString(kUniqueId));
    ++run.selected;
}

// The unique ids the capability offers below its expand types (root, type class, type, drive
// class, drive).
std::set<std::string> OfferedDriveIds(const CapabilityPtr& capability) {
    std::set<std::string> ids;
    if (!capability) return ids;
    for (auto type = capability->ChildrenBegin(); type != capability->ChildrenEnd(); ++type)
        for (auto choice = (*type)->ChildrenBegin(); choice != (*type)->ChildrenEnd(); ++choice)
            for (auto cls = (*choice)->ChildrenBegin(); cls != (*choice)->ChildrenEnd(); ++cls)
                for (auto drive = (*cls)->ChildrenBegin(); drive != (*cls)->ChildrenEnd(); ++drive)
                    if ((*drive)->HasAttribute(kUniqueId))
                        ids.insert((*drive)->GetAttributeString(kUniqueId));
    return ids;
}

// "all" and "allunassigned": every unassigned drive of the array's interface that is large enough.
void SelectAllUnassigned(ExpandRun& run) {
    Core::DeviceFinder finder(run.controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    finder.AddAttribute("ATTR_NAME_DRIVE_TYPE",
                        Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const DevicePtr& drive : found) {
        if (!KVTSCL_PRIVATE::HaveSameInterface(drive, run.array)) continue;
        if (KVTSCL_PRIVATE::DriveSizeMiB(drive) >= run.smallestSize) SelectDrive(run, drive);
        if (IsPredictiveFailure(drive)) run.predictive = true;
    }
}

}  // namespace

void StorageCLI::HandleAdd() {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    if (!parameters.Empty() && parameters.begin()->first.find("spares") != std::string::npos) {
        AddSpares(false, forced);
        return;
    }

    const std::string parityWord =
        KVTSCL_PRIVATE::TakeParameter(parameters, "modifyparitygroups", "default");
    std::string parity = parityWord;
    std::string drives = KVTSCL_PRIVATE::TakeParameter(parameters, "drives", std::string());
    std::string driveType = KVTSCL_PRIVATE::TakeParameter(parameters, "drivetype", std::string());
    KVTSCL_PRIVATE::ParseDriveType(context.facade, driveType, true);
    if (context.ReportUnknownParameter()) return;
    KVTSCL_PRIVATE::StringMap aliases;
    drives = KVTSCL_PRIVATE::ParseDriveListSyntax(drives, aliases, printer_, true);
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;

    const KVTSCL_PRIVATE::TargetList& targets = context.targets;
    const DevicePtr first = targets.Empty() ? DevicePtr() : targets[0].first;
    ExpandRun run;
    if (!KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_ARRAY")) {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY_OR_LOGICAL_DRIVE));
        run.error = true;
    } else {
        run.error = RejectCacheVolumeTarget(first);
        run.array = KVTSCL_PRIVATE::FindArrayOfDevice(first);
        run.controller = KVTCOMMON::FindOwningController(first);
    }
    if (!run.error) {
        if (targets.Size() >= 2) {
            KVTSCL_PRIVATE::PrintArrayError(
                printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_MORE_THAN_ONE_TARGET));
            run.error = true;
        } else if (drives.empty() && parity == "default") {
            KVTSCL_PRIVATE::PrintArrayError(printer_,
                                            LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_EXPECTING));
            run.error = true;
        }
    }
    if (driveType == "?" && run.array) {
        const DevicePtr dataDrive =
            KVTSCL_PRIVATE::FirstAssociatedDevice(run.array, "ASSOCIATION_DATA_DRIVE");
        printer_.PrintLine("\n" + LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS) + "\n   " +
                           KVTSCL_PRIVATE::GetDriveTypeWord(dataDrive, true));
        return;
    }
    if (drives == "?" && parity == "?") parity = "default";
    if (run.error) return;

    if (!run.array->HasOperation(kExpandOperation)) {
        printer_.PrintOperationUnavailable(run.array, kExpandOperation);
        return;
    }
    run.operation = run.array->GetOperation(kExpandOperation);
    if (!run.operation) return;
    run.operation->ClearAttributes();
    const CapabilityPtr capability = run.operation->GetCapability(run.array);
    const CapabilityPtr typeClass = KVTSCL_PRIVATE::FirstArgumentClass(capability, kExpandType);
    const CapabilityPtr queryType = KVTSCL_PRIVATE::FindMatchingInstance(
        typeClass, kExpandType, KVTSCL_PRIVATE::CLIValueToAttributeValue(kExpandType, parity));

    // The array's data drives: how many, and the smallest with its id.
    const Core::DeviceList dataDrives =
        KVTSCL_PRIVATE::AssociatedDevices(run.array, "ASSOCIATION_DATA_DRIVE");
    std::string smallestId;
    for (const DevicePtr& drive : dataDrives) {
        const double size = KVTSCL_PRIVATE::DriveSizeMiB(drive);
        if (size < run.smallestSize) {
            run.smallestSize = size;
            smallestId = KVTSCL_PRIVATE::GetDriveIdByUniqueId(
                             run.controller, drive->GetAttributeString(kUniqueId)) +
                         ",";
        }
    }

    if (drives == "?") {
        if (queryType) {
            printer_.PrintLine(KVTSCL_PRIVATE::DescribeAvailableOptions(
                KVTSCL_PRIVATE::FirstArgumentClass(queryType, kUniqueId), kUniqueId, run.array,
                std::string(), std::string(), true));
            const CapabilityPtr chosen = KVTSCL_PRIVATE::FindMatchingInstance(
                typeClass, kExpandType, ExpandTypeOfWord(parity));
            const CapabilityPtr driveClass = KVTSCL_PRIVATE::FirstArgumentClass(chosen, kUniqueId);
            if (driveClass) printer_.PrintLine(KVTSCL_PRIVATE::DriveCountRangeLine(driveClass));
            return;
        }
    } else if (drives == "allunassigned" || drives == "all") {
        SelectAllUnassigned(run);
        if (!forced && run.predictive &&
            !KVTSCL_PRIVATE::AskArrayWarning(
                LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
            run.operation->ClearAttributes();
            KVTSCL_PRIVATE::PrintArrayError(printer_,
                                            LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_NOT_EXPANDED));
            return;
        }
    } else if (!drives.empty()) {
        const bool predictiveRebuild =
            run.controller &&
            run.controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                            "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE") &&
            run.controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                            "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
        // The drives the operation offers, read once from its capability (every expand type).
        const std::set<std::string> offeredIds = OfferedDriveIds(capability);
        for (const std::string& word : KVTCOMMON::SplitString(drives, ",")) {
            if (run.error) break;
            if (word.empty()) continue;
            const Common::vector<std::string> parts = KVTSCL_PRIVATE::SplitString(word, false, ':');
            const bool ranged =
                !parts.Empty() && parts[parts.Size() - 1].find('*') != std::string::npos;
            const std::vector<std::string> location(parts.begin(), parts.end());
            const DevicePtr drive =
                KVTSCL_PRIVATE::FindDriveByLocation(run.controller, location, false);
            const std::string id = KVTSCL_PRIVATE::JoinIdParts(parts);
            if (!drive) {
                if (ranged) continue;
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_,
                    FormatString(KVTSCL_PRIVATE::STR_CLI_INVALID_DRIVE_SPECIFIED, {word}));
                run.error = true;
                break;
            }
            if (!driveType.empty() && KVTSCL_PRIVATE::GetDriveTypeKey(drive, true) != driveType)
                continue;
            bool failed = false;
            if (!KVTSCL_PRIVATE::HaveSameInterface(drive, run.array)) {
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_DRIVE_MIXING, {id}));
                failed = true;
            } else if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                              "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID")) {
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_,
                    FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_UNSUPPORTED_FOR_RAID,
                                 {KVTSCL_PRIVATE::GetPhysicalDriveTitle(drive, 0, true)}));
                failed = true;
            }
            if (!failed && run.smallestSize > KVTSCL_PRIVATE::DriveSizeMiB(drive)) {
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_DRIVE_TOO_SMALL, {id}));
                failed = true;
            }
            if (IsPredictiveFailure(drive)) {
                run.predictive = true;
                if (predictiveRebuild) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_,
                        FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_DRIVE_PREDICTIVE_FAILURE, {id}));
                    failed = true;
                }
            }
            if (!failed && !forced &&
                drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                       "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE")) {
                run.exposed = true;
                if (drive->AttributeEquals("ATTR_NAME_BOOT_TARGET",
                                           "ATTR_VALUE_BOOT_TARGET_TRUE") &&
                    !KVTSCL_PRIVATE::AskArrayWarning(
                        FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_BOOT_TARGET_QUESTION,
                                     {KVTSCL_PRIVATE::GetDeviceTitle(drive, 0)})))
                    failed = true;
            }
            if (!failed) {
                const std::string uniqueId = drive->GetAttributeString(kUniqueId);
                bool duplicate = false;
                for (const std::string& known : run.seen)
                    duplicate = duplicate || known == uniqueId;
                if (!drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                            "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED")) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_NOT_UNASSIGNED, {id}));
                    failed = true;
                } else if (duplicate) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_,
                        FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_DUPLICATE_DRIVE,
                                     {KVTSCL_PRIVATE::GetPhysicalDriveTitle(drive, 0, true)}));
                    failed = true;
                } else if (offeredIds.count(uniqueId) != 0) {
                    SelectDrive(run, drive);
                } else {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_,
                        FormatString(KVTSCL_PRIVATE::STR_CLI_INVALID_DRIVE_SPECIFIED, {id}));
                    failed = true;
                }
                run.seen.PushBack(uniqueId);
            }
            run.error = failed;
        }
        if (!run.error && !forced) {
            if (run.exposed && !KVTSCL_PRIVATE::AskArrayWarning(
                                   LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_EXPOSED_QUESTION))) {
                run.operation->ClearAttributes();
                return;
            }
            if (run.predictive && !KVTSCL_PRIVATE::AskArrayWarning(LookupText(
                                      KVTSCL_PRIVATE::STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
                run.operation->ClearAttributes();
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_NOT_EXPANDED));
                return;
            }
        }
    }
    // Nothing is left on the shared operation after a stop.
    if (run.error) {
        run.operation->ClearAttributes();
        return;
    }
    if (!forced && context.DrivesDifferInSize(run.controller, smallestId + drives, driveType) &&
        !KVTSCL_PRIVATE::AskArrayWarning(
            LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SAME_SIZE_QUESTION))) {
        run.operation->ClearAttributes();
        return;
    }

    bool mirrored = false;
    bool triple = false;
    Core::DeviceFinder finder(run.array);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    Core::DeviceList logicalDrives;
    finder.FindAll(logicalDrives, Core::DeviceFinder::DIRECTION_DOWN);
    for (const DevicePtr& logicalDrive : logicalDrives) {
        if (!logicalDrive->HasAttribute("ATTR_NAME_RAID")) continue;
        const std::string raid = logicalDrive->GetAttributeString("ATTR_NAME_RAID");
        if (raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10") mirrored = true;
        if (raid == "ATTR_VALUE_RAID_1TVL" || raid == "ATTR_VALUE_RAID_1TRIPLE" ||
            raid == "ATTR_VALUE_RAID_10TVL" || raid == "ATTR_VALUE_RAID_10TRIPLE")
            triple = true;
    }

    const std::string expandType = ExpandTypeOfWord(parity);
    const CapabilityPtr chosen =
        KVTSCL_PRIVATE::FindMatchingInstance(typeClass, kExpandType, expandType);
    if (parity == "?") {
        run.operation->ClearAttributes();
        printer_.PrintLine(KVTSCL_PRIVATE::DescribeAvailableOptions(
            typeClass, kExpandType, DevicePtr(), std::string(), std::string(), false));
        return;
    }
    if (!chosen) {
        run.operation->ClearAttributes();
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, KVTSCL_PRIVATE::BuildInvalidValueMessage(run.array, kExpandType, parityWord));
        printer_.PrintLine(KVTSCL_PRIVATE::DescribeAvailableOptions(
            typeClass, kExpandType, DevicePtr(), std::string(), std::string(), false));
        return;
    }
    const CapabilityPtr driveClass = KVTSCL_PRIVATE::FirstArgumentClass(chosen, kUniqueId);
    if (!driveClass) {
        run.operation->ClearAttributes();
        return;
    }

    const std::uint64_t minimum =
        KVTSCL_PRIVATE::CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM");
    const std::uint64_t maximum =
        KVTSCL_PRIVATE::CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM");
    const std::uint64_t increment = KVTSCL_PRIVATE::IncrementOf(driveClass);
    const std::uint64_t total = dataDrives.Size() + run.selected;
    if (total < minimum || total % increment != 0) {
        run.operation->ClearAttributes();
        if (maximum == minimum)
            KVTSCL_PRIVATE::PrintArrayError(
                printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_EXACT_COUNT,
                                       {std::to_string(total), std::to_string(minimum)}));
        else
            KVTSCL_PRIVATE::PrintArrayError(
                printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_COUNT_RANGE,
                                       {std::to_string(total), std::to_string(minimum),
                                        std::to_string(maximum), std::to_string(increment)}));
        return;
    }

    if (!forced) {
        const std::uint64_t n = run.selected;
        const char* question = nullptr;
        if (mirrored && triple && (n % 2 != 0 || n % 3 != 0))
            question = KVTSCL_PRIVATE::STR_CLI_ADD_RAID10_TRIPLE_QUESTION;
        else if (mirrored && !triple && n % 2 != 0)
            question = KVTSCL_PRIVATE::STR_CLI_ADD_RAID10_QUESTION;
        else if (triple && !mirrored && n % 3 != 0)
            question = KVTSCL_PRIVATE::STR_CLI_ADD_TRIPLE_QUESTION;
        if (question != nullptr && !KVTSCL_PRIVATE::AskArrayWarning(LookupText(question))) {
            run.operation->ClearAttributes();
            return;
        }
        if (KVTSCL_PRIVATE::HasSEDDataOrSpareDrive(run.array) &&
            !KVTSCL_PRIVATE::AskArrayWarning(
                LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SED_QUESTION))) {
            run.operation->ClearAttributes();
            return;
        }
    }

    SetExpandArgument(run.operation, kExpandType, expandType);
    if (run.selected == 0) {
        run.operation->ClearAttributes();
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_NO_DRIVES_OF_SIZE));
        return;
    }
    if (maximum < run.selected) {
        run.operation->ClearAttributes();
        KVTSCL_PRIVATE::PrintArrayError(
            printer_,
            FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_HARDWARE_LIMIT, {std::to_string(maximum)}));
        return;
    }

    const Core::OperationReturn outcome =
        KVTSCL_PRIVATE::PerformChosenOperation(run.array, run.operation);
    if (outcome.IsSuccess()) return;
    if (outcome.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON") &&
        outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON") ==
            "ATTR_VALUE_OPERATION_FAILURE_REASON_MAX_STRIP_SIZE_EXCEEDED") {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_MAX_STRIP_SIZE_EXCEEDED));
        return;
    }
    context.facade.PrintOperationReturn(outcome);
}
