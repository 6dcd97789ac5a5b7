// The remove command: "remove drives=..." shrinks an array by data drives through its
// OPERATION_WRITE_SHRINK_ARRAY (StorageCLI::RemoveArrayDrives); "remove spares=...|all|?" takes
// spares out of the array of each target through OPERATION_WRITE_MANAGE_SPARE_DRIVE, whose drive
// list is the array's new spare set (the usable spares not named; failed spares always go).
//
// The form is chosen by the word after "remove": one holding "drives" is the shrink. A drive
// count that the operation's cardinality refuses, a declined question or no usable drive sends
// nothing, and the operation keeps no argument.

#include <cstdint>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::FormatString;
using KVTSCL_PRIVATE::LookupText;

constexpr char kShrinkOperation[] = "OPERATION_WRITE_SHRINK_ARRAY";
constexpr char kSpareDriveOperation[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";

// The shrink type a modifyparitygroups word stands for: "?" stays, a word without one is empty.
std::string ShrinkTypeOfWord(const std::string& word) {
    if (word == "yes") return "ATTR_VALUE_SHRINK_TYPE_REMOVE_PARITY_GROUPS";
    if (word == "no" || word == "default") return "ATTR_VALUE_SHRINK_TYPE_ORIGINAL";
    if (word == "?") return "?";
    return std::string();
}

bool HasUniqueId(const Core::DeviceList& devices, const std::string& uniqueId) {
    for (const Core::DevicePtr& device : devices)
        if (device->GetAttributeString(ATTR_NAME_UNIQUE_ID) == uniqueId) return true;
    return false;
}

}  // namespace

void StorageCLI::HandleRemove(bool removeAll, bool forced) {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const KVTSCL_PRIVATE::TargetList& targets = context.targets;
    if (!forced) forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    const Core::DevicePtr first = targets.Empty() ? Core::DevicePtr() : targets[0].first;
    const bool refused = RejectCacheVolumeTarget(first);

    if (KVTSCL_PRIVATE::WordAfter(context.commandLine, "remove").find("drives") !=
        std::string::npos) {
        if (!refused) RemoveArrayDrives(forced);
        return;
    }

    const std::string spareList =
        KVTSCL_PRIVATE::TakeParameter(parameters, "spares", std::string());
    context.ReportUnknownParameter();
    if (spareList.empty())
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_EXPECTING));
    if (!KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_ARRAY")) {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY_OR_LOGICAL_DRIVE));
        return;
    }
    if (refused) return;

    const Common::vector<std::string> words = KVTSCL_PRIVATE::CommandWords(context.commandLine);
    const bool lastWordRanged =
        !words.Empty() && words[words.Size() - 1].find('*') != std::string::npos;
    KVTSCL_PRIVATE::StringMap aliases;
    for (std::size_t index = 0; index < targets.Size(); ++index) {
        const Core::DevicePtr array = KVTSCL_PRIVATE::FindArrayOfDevice(targets[index].first);
        if (!array) continue;
        if (!array->HasOperation(kSpareDriveOperation)) {
            KVTSCL_PRIVATE::PrintSpareOperationUnavailable(printer_, array);
            continue;
        }
        Core::DeviceList usable;
        bool failedSpare = false;
        std::string options;
        for (const Core::DevicePtr& spare :
             KVTSCL_PRIVATE::AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE")) {
            if (spare->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"))
                failedSpare = true;
            else
                usable.PushBack(spare);
            options += "   " + KVTSCL_PRIVATE::GetPhysicalDriveTitle(spare, 0, true) + "\n";
        }
        if (!options.empty())
            options = LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS) + "\n" + options;
        if (usable.Empty() && !failedSpare) {
            KVTSCL_PRIVATE::PrintArrayError(
                printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_REMOVE_NO_SPARES,
                                       {KVTSCL_PRIVATE::GetDeviceTitle(array, 0)}));
            return;
        }
        if (spareList == "?" && !options.empty()) {
            printer_.PrintLine(options);
            return;
        }
        const std::string parsed =
            KVTSCL_PRIVATE::ParseDriveListSyntax(spareList, aliases, printer_, false);
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;

        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array);
        Core::DeviceList marked;
        if (parsed != "all" && !removeAll) {
            for (const std::string& item : KVTCOMMON::SplitString(parsed, ",")) {
                if (item.empty()) continue;
                const Common::vector<std::string> parts =
                    KVTSCL_PRIVATE::SplitString(item, false, ':');
                const Core::DevicePtr drive = KVTSCL_PRIVATE::FindDriveByLocation(
                    controller, std::vector<std::string>(parts.begin(), parts.end()), false);
                if (drive && HasUniqueId(usable, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID))) {
                    marked.PushBack(drive);
                    continue;
                }
                if ((!drive || !failedSpare) && !lastWordRanged) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_REMOVE_NOT_A_SPARE, {item}));
                    if (!options.empty()) printer_.PrintLine(options);
                    return;
                }
            }
        } else {
            marked = usable;
        }
        if (failedSpare && !forced &&
            !KVTSCL_PRIVATE::AskArrayWarning(
                LookupText(KVTSCL_PRIVATE::STR_CLI_FAILED_SPARES_QUESTION)))
            return;

        const OperationPtr operation = array->GetOperation(kSpareDriveOperation);
        operation->ClearAttributes();
        for (const Core::DevicePtr& spare : usable)
            if (!HasUniqueId(marked, spare->GetAttributeString(ATTR_NAME_UNIQUE_ID)))
                operation->SetAttribute(
                    Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                    Core::AttributeValue(spare->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
        context.facade.PrintOperationReturn(
            KVTSCL_PRIVATE::PerformChosenOperation(array, operation));
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
    }
}

namespace KVTSCL_PRIVATE {
namespace {

// The drives named that may go (each once) set on the operation; a warning for those that may
// not, an error (false, nothing left on the operation) when none may.
bool SelectDrivesToRemove(const CLIPrinter& printer, const Core::DevicePtr& controller,
                          const CapabilityPtr& driveClass, const std::string& drives,
                          const OperationPtr& operation, Core::DeviceList& removed) {
    bool unusable = false;
    for (const std::string& item : KVTCOMMON::SplitString(drives, ",")) {
        const Common::vector<std::string> parts = SplitString(item, false, ':');
        const Core::DevicePtr drive = FindDriveByLocation(
            controller, std::vector<std::string>(parts.begin(), parts.end()), false);
        const std::string uniqueId =
            drive ? drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
        if (!drive || !HasChildWithUniqueId(driveClass, uniqueId)) {
            unusable = true;
            continue;
        }
        // A drive named twice goes once.
        if (HasUniqueId(removed, uniqueId)) continue;
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_UNIQUE_ID,
                                Core::AttributeValue(uniqueId));
        removed.PushBack(drive);
    }
    if (!unusable) return true;
    const std::string text = LookupText(STR_CLI_REMOVE_UNUSABLE_DRIVES);
    if (removed.Empty()) {
        // Nothing usable was named: nothing is shrunk, whatever minimum the array allows.
        operation->ClearAttributes();
        PrintArrayError(printer, text);
        return false;
    }
    printer.PrintLine(WrapText(text, LookupText(STR_CLI_WARNING_PREFIX), kMessageWidth));
    return true;
}

// The count of drives going against the shrink's increment and cardinality; true (the error
// printed) when it does not fit.
bool RemoveCountRefused(const CLIPrinter& printer, const CapabilityPtr& driveClass,
                        const Core::DeviceList& removed) {
    if (!driveClass) return false;
    const std::uint64_t count = removed.Size();
    const std::uint64_t increment = IncrementOf(driveClass);
    const std::uint64_t maximum =
        CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM");
    const std::uint64_t minimum =
        CardinalityOf(driveClass, "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM");
    if (count % increment != 0)
        PrintArrayError(printer,
                        FormatString(STR_CLI_REMOVE_INCREMENT, {std::to_string(increment)}));
    else if (count > maximum)
        PrintArrayError(printer, FormatString(STR_CLI_REMOVE_AT_MOST, {std::to_string(maximum)}));
    else if (count < minimum)
        PrintArrayError(printer, FormatString(STR_CLI_REMOVE_AT_LEAST, {std::to_string(minimum)}));
    else
        return false;
    return true;
}

// A spare smaller than the smallest data drive that stays.
bool HasSpareTooSmall(const Core::DevicePtr& array, const Core::DeviceList& removed) {
    double smallest = kNoDriveSize;
    for (const Core::DevicePtr& drive : AssociatedDevices(array, "ASSOCIATION_DATA_DRIVE"))
        if (!HasUniqueId(removed, drive->GetAttributeString(ATTR_NAME_UNIQUE_ID)) &&
            DriveSizeMiB(drive) < smallest)
            smallest = DriveSizeMiB(drive);
    bool spareTooSmall = false;
    for (const Core::DevicePtr& spare : AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE"))
        spareTooSmall = spareTooSmall || DriveSizeMiB(spare) < smallest;
    return spareTooSmall;
}

}  // namespace
}  // namespace KVTSCL_PRIVATE

void StorageCLI::RemoveArrayDrives(bool forced) {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const std::string parity =
        KVTSCL_PRIVATE::TakeParameter(parameters, "modifyparitygroups", "default");
    std::string drives = KVTSCL_PRIVATE::TakeParameter(parameters, "drives", std::string());
    context.ReportUnknownParameter();
    KVTSCL_PRIVATE::StringMap aliases;
    drives = KVTSCL_PRIVATE::ParseDriveListSyntax(drives, aliases, printer_, false);
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;

    const KVTSCL_PRIVATE::TargetList& targets = context.targets;
    const Core::DevicePtr array = targets.Empty() ? Core::DevicePtr() : targets[0].first;
    if (!KVTSCL_PRIVATE::IsDeviceType(array, "ATTR_VALUE_TYPE_ARRAY")) {
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY));
        return;
    }
    if (RejectCacheVolumeTarget(array)) return;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array);
    if (drives.empty()) {
        KVTSCL_PRIVATE::PrintArrayError(printer_,
                                        LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_EXPECTING));
        return;
    }
    if (!array->HasOperation(kShrinkOperation)) {
        printer_.PrintOperationUnavailable(array, kShrinkOperation);
        return;
    }

    const OperationPtr operation = array->GetOperation(kShrinkOperation);
    operation->ClearAttributes();
    const CapabilityPtr capability = operation->GetCapability(array);
    const CapabilityPtr typeClass =
        KVTSCL_PRIVATE::FirstArgumentClass(capability, ATTR_NAME_SHRINK_TYPE);
    const std::string shrinkType = ShrinkTypeOfWord(parity);
    const auto printTypeOptions = [&] {
        printer_.PrintLine(KVTSCL_PRIVATE::DescribeAvailableOptions(
            typeClass, ATTR_NAME_SHRINK_TYPE, array, std::string(), std::string(), false));
    };
    if (shrinkType == "?" && drives == "?") {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_MULTIPLE_QUERIES));
        return;
    }
    if (shrinkType.empty()) {
        printTypeOptions();
        return;
    }
    if (!typeClass) {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_INVALID_PARITY_GROUPS));
        return;
    }
    if (shrinkType == "?") {
        printTypeOptions();
        return;
    }
    const CapabilityPtr chosen =
        KVTSCL_PRIVATE::FindMatchingInstance(typeClass, ATTR_NAME_SHRINK_TYPE, shrinkType);
    if (!chosen) {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_INVALID_PARITY_GROUPS));
        return;
    }
    operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_SHRINK_TYPE,
                            Core::AttributeValue(shrinkType));

    // The drives that may go, below the shrink type chosen.
    const CapabilityPtr driveClass =
        KVTSCL_PRIVATE::FirstArgumentClass(chosen, ATTR_NAME_UNIQUE_ID);
    if (drives == "?" && driveClass) {
        operation->ClearAttributes();
        printer_.PrintLine(LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS) + "\n" +
                           KVTSCL_PRIVATE::FormatSelectedDrives(controller, driveClass, false));
        printer_.PrintLine(KVTSCL_PRIVATE::DriveCountRangeLine(driveClass));
        return;
    }

    Core::DeviceList removed;
    if (!KVTSCL_PRIVATE::SelectDrivesToRemove(printer_, controller, driveClass, drives, operation,
                                              removed))
        return;
    bool failed = KVTSCL_PRIVATE::RemoveCountRefused(printer_, driveClass, removed);
    const bool spareTooSmall = KVTSCL_PRIVATE::HasSpareTooSmall(array, removed);
    if (spareTooSmall && !failed && !forced &&
        !KVTSCL_PRIVATE::AskArrayWarning(
            LookupText(KVTSCL_PRIVATE::STR_CLI_REMOVE_SPARES_TOO_SMALL_QUESTION)))
        failed = true;

    if (failed) {
        operation->ClearAttributes();
        return;
    }
    context.facade.PrintOperationReturn(KVTSCL_PRIVATE::PerformChosenOperation(array, operation));
}
