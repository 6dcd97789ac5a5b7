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

#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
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

constexpr char kExpandOperation[] = "OPERATION_WRITE_EXPAND_ARRAY";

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

bool IsPredictiveFailure(const Core::DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
}

// The state of one expansion: its request, then its drives as they are checked.
struct ExpandRun {
    bool forced = false;
    std::string parityWord;
    std::string parity;
    std::string drives;
    std::string driveType;
    Core::DevicePtr array;
    Core::DevicePtr controller;
    OperationPtr operation;
    double smallestSize = KVTSCL_PRIVATE::kNoDriveSize;
    std::uint64_t selected = 0;
    bool exposed = false;
    bool predictive = false;
    bool error = false;
    Common::vector<std::string> seen;
    CapabilityPtr capability;
    CapabilityPtr typeClass;
    Core::DeviceList dataDrives;
    // The smallest data drive's id followed by a comma, for the size comparison.
    std::string smallestId;
};

// What the checks before performing settle on.
struct ExpandChoice {
    std::string expandType;
    std::uint64_t maximum = 0;
};

// Puts the drive on the operation and counts it.
void SelectDrive(ExpandRun& run, const Core::DevicePtr& drive) {
    SetExpandArgument(run.operation, ATTR_NAME_UNIQUE_ID,
                      drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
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
                    if ((*drive)->HasAttribute(ATTR_NAME_UNIQUE_ID))
                        ids.insert((*drive)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return ids;
}

// "all" and "allunassigned": every unassigned drive of the array's interface that is large enough.
void SelectAllUnassigned(ExpandRun& run) {
    for (const Core::DevicePtr& drive : KVTSCL_PRIVATE::UnassignedDrives(run.controller)) {
        if (!KVTSCL_PRIVATE::HaveSameInterface(drive, run.array)) continue;
        if (KVTSCL_PRIVATE::DriveSizeMiB(drive) >= run.smallestSize) SelectDrive(run, drive);
        if (IsPredictiveFailure(drive)) run.predictive = true;
    }
}

}  // namespace

namespace KVTSCL_PRIVATE {
namespace {

// The parameters and the target; false when the command ends here (an error, or the drive type
// query answered).
bool TakeExpansion(StorageCLI& cli, ExpandRun& run) {
    StorageUTILS& context = cli.Context();
    const CLIPrinter& printer = cli.Printer();
    ParameterList& parameters = context.parameters;
    run.parityWord = TakeParameter(parameters, "modifyparitygroups", "default");
    run.parity = run.parityWord;
    run.drives = TakeParameter(parameters, "drives", std::string());
    run.driveType = TakeParameter(parameters, "drivetype", std::string());
    ParseDriveType(context.facade, run.driveType, true);
    if (context.ReportUnknownParameter()) return false;
    StringMap aliases;
    run.drives = ParseDriveListSyntax(run.drives, aliases, printer, true);
    if (g_cliErrorCode != 0) return false;

    const TargetList& targets = context.targets;
    const Core::DevicePtr first = targets.Empty() ? Core::DevicePtr() : targets[0].first;
    if (!IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !IsDeviceType(first, "ATTR_VALUE_TYPE_ARRAY")) {
        PrintArrayError(printer, LookupText(STR_CLI_TARGET_MUST_BE_ARRAY_OR_LOGICAL_DRIVE));
        run.error = true;
    } else {
        run.error = cli.RejectCacheVolumeTarget(first);
        run.array = FindArrayOfDevice(first);
        run.controller = KVTCOMMON::FindOwningController(first);
    }
    if (!run.error) {
        if (targets.Size() >= 2) {
            PrintArrayError(printer, LookupText(STR_CLI_ADD_MORE_THAN_ONE_TARGET));
            run.error = true;
        } else if (run.drives.empty() && run.parity == "default") {
            PrintArrayError(printer, LookupText(STR_CLI_ADD_EXPECTING));
            run.error = true;
        }
    }
    if (run.driveType == "?" && run.array) {
        const Core::DevicePtr dataDrive =
            FirstAssociatedDevice(run.array, "ASSOCIATION_DATA_DRIVE");
        printer.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n   " +
                          GetDriveTypeWord(dataDrive, true));
        return false;
    }
    if (run.drives == "?" && run.parity == "?") run.parity = "default";
    return !run.error;
}

// The array's expand operation, emptied, its capability and the array's data drives (how many,
// and the smallest with its id); false when the array offers no expansion.
bool OpenExpansion(StorageCLI& cli, ExpandRun& run) {
    if (!run.array->HasOperation(kExpandOperation)) {
        cli.Printer().PrintOperationUnavailable(run.array, kExpandOperation);
        return false;
    }
    run.operation = run.array->GetOperation(kExpandOperation);
    if (!run.operation) return false;
    run.operation->ClearAttributes();
    run.capability = run.operation->GetCapability(run.array);
    run.typeClass = FirstArgumentClass(run.capability, ATTR_NAME_EXPAND_TYPE);
    run.dataDrives = AssociatedDevices(run.array, "ASSOCIATION_DATA_DRIVE");
    for (const Core::DevicePtr& drive : run.dataDrives) {
        const double size = DriveSizeMiB(drive);
        if (size < run.smallestSize) {
            run.smallestSize = size;
            run.smallestId = GetDriveIdByUniqueId(run.controller,
                                                  drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)) +
                             ",";
        }
    }
    return true;
}

// One named drive checked and, when it passes, selected; run.error set after a refusal.
void CheckNamedDrive(const CLIPrinter& printer, ExpandRun& run, const std::string& word,
                     const std::set<std::string>& offeredIds, bool predictiveRebuild) {
    const Common::vector<std::string> parts = SplitString(word, false, ':');
    const bool ranged = !parts.Empty() && parts[parts.Size() - 1].find('*') != std::string::npos;
    const std::vector<std::string> location(parts.begin(), parts.end());
    const Core::DevicePtr drive = FindDriveByLocation(run.controller, location, false);
    const std::string id = JoinIdParts(parts);
    if (!drive) {
        if (ranged) return;
        PrintArrayError(printer, FormatString(STR_CLI_INVALID_DRIVE_SPECIFIED, {word}));
        run.error = true;
        return;
    }
    if (!run.driveType.empty() && GetDriveTypeKey(drive, true) != run.driveType) return;
    bool failed = false;
    if (!HaveSameInterface(drive, run.array)) {
        PrintArrayError(printer, FormatString(STR_CLI_ADD_DRIVE_MIXING, {id}));
        failed = true;
    } else if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                      "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID")) {
        PrintArrayError(printer, FormatString(STR_CLI_ADD_UNSUPPORTED_FOR_RAID,
                                              {GetPhysicalDriveTitle(drive, 0, true)}));
        failed = true;
    }
    if (!failed && run.smallestSize > DriveSizeMiB(drive)) {
        PrintArrayError(printer, FormatString(STR_CLI_ADD_DRIVE_TOO_SMALL, {id}));
        failed = true;
    }
    if (IsPredictiveFailure(drive)) {
        run.predictive = true;
        if (predictiveRebuild) {
            PrintArrayError(printer, FormatString(STR_CLI_ADD_DRIVE_PREDICTIVE_FAILURE, {id}));
            failed = true;
        }
    }
    if (!failed && !run.forced &&
        drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                               "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE")) {
        run.exposed = true;
        if (drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE") &&
            !AskArrayWarning(
                FormatString(STR_CLI_ADD_BOOT_TARGET_QUESTION, {GetDeviceTitle(drive, 0)})))
            failed = true;
    }
    if (!failed) {
        const std::string uniqueId = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        bool duplicate = false;
        for (const std::string& known : run.seen) duplicate = duplicate || known == uniqueId;
        if (!Schema::IsUnassignedDrive(drive)) {
            PrintArrayError(printer, FormatString(STR_CLI_ADD_NOT_UNASSIGNED, {id}));
            failed = true;
        } else if (duplicate) {
            PrintArrayError(printer, FormatString(STR_CLI_ADD_DUPLICATE_DRIVE,
                                                  {GetPhysicalDriveTitle(drive, 0, true)}));
            failed = true;
        } else if (offeredIds.count(uniqueId) != 0) {
            SelectDrive(run, drive);
        } else {
            PrintArrayError(printer, FormatString(STR_CLI_INVALID_DRIVE_SPECIFIED, {id}));
            failed = true;
        }
        run.seen.PushBack(uniqueId);
    }
    run.error = failed;
}

// The drives named, checked and selected, then the questions they raise; false when the
// expansion ends here.
bool SelectNamedDrives(const CLIPrinter& printer, ExpandRun& run) {
    const bool predictiveRebuild =
        run.controller &&
        run.controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED",
                                        "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE") &&
        run.controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                        "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
    // The drives the operation offers, read once from its capability (every expand type).
    const std::set<std::string> offeredIds = OfferedDriveIds(run.capability);
    for (const std::string& word : KVTCOMMON::SplitString(run.drives, ",")) {
        if (run.error) break;
        if (word.empty()) continue;
        CheckNamedDrive(printer, run, word, offeredIds, predictiveRebuild);
    }
    if (run.error || run.forced) return true;
    if (run.exposed && !AskArrayWarning(LookupText(STR_CLI_ADD_EXPOSED_QUESTION))) {
        run.operation->ClearAttributes();
        return false;
    }
    if (run.predictive && !AskArrayWarning(LookupText(STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
        run.operation->ClearAttributes();
        PrintArrayError(printer, LookupText(STR_CLI_ADD_NOT_EXPANDED));
        return false;
    }
    return true;
}

// The drives= word: "?" answered (when the expand type asked offers drives), every unassigned
// drive, or the drives named; false when the expansion ends here.
bool SelectExpansionDrives(const CLIPrinter& printer, ExpandRun& run) {
    if (run.drives == "?") {
        const CapabilityPtr queryType =
            FindMatchingInstance(run.typeClass, ATTR_NAME_EXPAND_TYPE,
                                 CLIValueToAttributeValue(ATTR_NAME_EXPAND_TYPE, run.parity));
        if (!queryType) return true;
        printer.PrintLine(DescribeAvailableOptions(
            FirstArgumentClass(queryType, ATTR_NAME_UNIQUE_ID), ATTR_NAME_UNIQUE_ID, run.array,
            std::string(), std::string(), true));
        const CapabilityPtr chosen = FindMatchingInstance(run.typeClass, ATTR_NAME_EXPAND_TYPE,
                                                          ExpandTypeOfWord(run.parity));
        const CapabilityPtr driveClass = FirstArgumentClass(chosen, ATTR_NAME_UNIQUE_ID);
        if (driveClass) printer.PrintLine(DriveCountRangeLine(driveClass));
        return false;
    }
    if (run.drives == "allunassigned" || run.drives == "all") {
        SelectAllUnassigned(run);
        if (!run.forced && run.predictive &&
            !AskArrayWarning(LookupText(STR_CLI_CREATE_PREDICTIVE_QUESTION))) {
            run.operation->ClearAttributes();
            PrintArrayError(printer, LookupText(STR_CLI_ADD_NOT_EXPANDED));
            return false;
        }
        return true;
    }
    if (run.drives.empty()) return true;
    return SelectNamedDrives(printer, run);
}

// Whether the array's logical drives include mirrored ones and triple-mirrored ones.
void FindMirrors(const Core::DevicePtr& array, bool& mirrored, bool& triple) {
    Core::DeviceFinder finder(array);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    Core::DeviceList logicalDrives;
    finder.FindAll(logicalDrives, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& logicalDrive : logicalDrives) {
        if (!logicalDrive->HasAttribute("ATTR_NAME_RAID")) continue;
        const std::string raid = logicalDrive->GetAttributeString("ATTR_NAME_RAID");
        if (raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10") mirrored = true;
        if (raid == "ATTR_VALUE_RAID_1TVL" || raid == "ATTR_VALUE_RAID_1TRIPLE" ||
            raid == "ATTR_VALUE_RAID_10TVL" || raid == "ATTR_VALUE_RAID_10TRIPLE")
            triple = true;
    }
}

// The questions of the expansion's drive count against its mirrors and of its SEDs; false when
// one is declined.
bool ConfirmExpansion(const ExpandRun& run, bool mirrored, bool triple) {
    const std::uint64_t n = run.selected;
    const char* question = nullptr;
    if (mirrored && triple && (n % 2 != 0 || n % 3 != 0))
        question = STR_CLI_ADD_RAID10_TRIPLE_QUESTION;
    else if (mirrored && !triple && n % 2 != 0)
        question = STR_CLI_ADD_RAID10_QUESTION;
    else if (triple && !mirrored && n % 3 != 0)
        question = STR_CLI_ADD_TRIPLE_QUESTION;
    if (question != nullptr && !AskArrayWarning(LookupText(question))) return false;
    return !HasSEDDataOrSpareDrive(run.array) ||
           AskArrayWarning(LookupText(STR_CLI_CREATE_SED_QUESTION));
}

// The checks and questions before performing: sizes, the expand type (modifyparitygroups=?
// answered), the drive count against the cardinality; false (nothing left on the operation)
// when the expansion ends here.
bool CheckExpansion(StorageCLI& cli, ExpandRun& run, ExpandChoice& choice) {
    const CLIPrinter& printer = cli.Printer();
    // Nothing is left on the shared operation after a stop.
    if (run.error) {
        run.operation->ClearAttributes();
        return false;
    }
    if (!run.forced &&
        cli.Context().DrivesDifferInSize(run.controller, run.smallestId + run.drives,
                                         run.driveType) &&
        !AskArrayWarning(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION))) {
        run.operation->ClearAttributes();
        return false;
    }
    bool mirrored = false;
    bool triple = false;
    FindMirrors(run.array, mirrored, triple);

    choice.expandType = ExpandTypeOfWord(run.parity);
    const CapabilityPtr chosen =
        FindMatchingInstance(run.typeClass, ATTR_NAME_EXPAND_TYPE, choice.expandType);
    if (run.parity == "?") {
        run.operation->ClearAttributes();
        printer.PrintLine(DescribeAvailableOptions(run.typeClass, ATTR_NAME_EXPAND_TYPE,
                                                   Core::DevicePtr(), std::string(), std::string(),
                                                   false));
        return false;
    }
    if (!chosen) {
        run.operation->ClearAttributes();
        PrintArrayError(printer,
                        BuildInvalidValueMessage(run.array, ATTR_NAME_EXPAND_TYPE, run.parityWord));
        printer.PrintLine(DescribeAvailableOptions(run.typeClass, ATTR_NAME_EXPAND_TYPE,
                                                   Core::DevicePtr(), std::string(), std::string(),
                                                   false));
        return false;
    }
    const CapabilityPtr driveClass = FirstArgumentClass(chosen, ATTR_NAME_UNIQUE_ID);
    if (!driveClass) {
        run.operation->ClearAttributes();
        return false;
    }

    const std::uint64_t minimum =
        CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM");
    choice.maximum = CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM");
    const std::uint64_t increment = IncrementOf(driveClass);
    const std::uint64_t total = run.dataDrives.Size() + run.selected;
    if (total < minimum || total % increment != 0) {
        run.operation->ClearAttributes();
        if (choice.maximum == minimum)
            PrintArrayError(printer,
                            FormatString(STR_CLI_ADD_EXACT_COUNT,
                                         {std::to_string(total), std::to_string(minimum)}));
        else
            PrintArrayError(
                printer, FormatString(STR_CLI_ADD_COUNT_RANGE,
                                      {std::to_string(total), std::to_string(minimum),
                                       std::to_string(choice.maximum), std::to_string(increment)}));
        return false;
    }
    if (!run.forced && !ConfirmExpansion(run, mirrored, triple)) {
        run.operation->ClearAttributes();
        return false;
    }
    return true;
}

// The expand type set, the last count checks, then the expansion performed and its outcome
// reported.
void PerformExpansion(StorageCLI& cli, const ExpandRun& run, const ExpandChoice& choice) {
    const CLIPrinter& printer = cli.Printer();
    SetExpandArgument(run.operation, ATTR_NAME_EXPAND_TYPE, choice.expandType);
    if (run.selected == 0) {
        run.operation->ClearAttributes();
        PrintArrayError(printer, LookupText(STR_CLI_ADD_NO_DRIVES_OF_SIZE));
        return;
    }
    if (choice.maximum < run.selected) {
        run.operation->ClearAttributes();
        PrintArrayError(printer,
                        FormatString(STR_CLI_ADD_HARDWARE_LIMIT, {std::to_string(choice.maximum)}));
        return;
    }

    const Core::OperationReturn outcome = PerformChosenOperation(run.array, run.operation);
    // A success says what it did: the expansion started, and where it is followed.
    if (outcome.IsSuccess()) {
        cli.Context().facade.PrintOperationReturn(outcome);
        return;
    }
    if (outcome.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON") &&
        outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON") ==
            "ATTR_VALUE_OPERATION_FAILURE_REASON_MAX_STRIP_SIZE_EXCEEDED") {
        PrintArrayError(printer, LookupText(STR_CLI_ADD_MAX_STRIP_SIZE_EXCEEDED));
        return;
    }
    cli.Context().facade.PrintOperationReturn(outcome);
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::HandleAdd() {
    using namespace KVTSCL_PRIVATE;
    ParameterList& parameters = context_->parameters;
    ExpandRun run;
    run.forced = TakeFlag(parameters, "forced");
    if (!parameters.Empty() && parameters.begin()->first.find("spares") != std::string::npos) {
        AddSpares(false, run.forced);
        return;
    }
    if (!TakeExpansion(*this, run) || !OpenExpansion(*this, run) ||
        !SelectExpansionDrives(printer_, run))
        return;
    ExpandChoice choice;
    if (CheckExpansion(*this, run, choice)) PerformExpansion(*this, run, choice);
}
