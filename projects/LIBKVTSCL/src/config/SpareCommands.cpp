// Spares of an array from the command line (StorageCLI::AddSpares): "spares=" drives, their
// type ("sparetype=dedicated|autoreplace") and the controller's spare activation mode
// ("spareactivationmode=failure|predictive"), each "?" answered with what may be chosen.
//
// The mode is set on the owning controller first (OPERATION_WRITE_SET_SPARE_MODE). Then each
// target array is reread (waiting, up to five periods of 3000 ms, for a transformation to end),
// every named drive is checked against the array (interface, what the array's
// OPERATION_WRITE_MANAGE_SPARE_DRIVE offers, state, size), the questions are asked unless forced,
// and the operation is performed with the array's new spare set: the new spares, the existing
// ones when the type stays (so they are kept), and the spare type. Failed spares are left out,
// and so leave the array.

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/core/Conversions.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TextWrap.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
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
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::FormatString;
using KVTSCL_PRIVATE::LookupText;

constexpr char kManageSpareOperation[] = "OPERATION_WRITE_MANAGE_SPARE_DRIVE";
constexpr char kSetSpareModeOperation[] = "OPERATION_WRITE_SET_SPARE_MODE";
constexpr char kSpareRebuildMode[] = "ATTR_NAME_SPARE_REBUILD_MODE";
constexpr char kSpareUniqueId[] = "ATTR_NAME_UNIQUE_ID";
constexpr int kTransformationWaits = 5;
constexpr std::uint32_t kTransformationWaitMs = 3000;

void RereadController(const DevicePtr& controller) {
    if (!controller) return;
    Core::Device::ReenumeratePredicate plain;
    controller->Reenumerate(plain);
}

// The array of that unique id below the controller (a reenumeration may have replaced it).
DevicePtr FindArrayById(const DevicePtr& controller, const std::string& uniqueId) {
    if (!controller) return DevicePtr();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY"));
    finder.AddAttribute(kSpareUniqueId, Core::AttributeValue(uniqueId));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool IsTransforming(const DevicePtr& array) {
    return array && array->AttributeEquals("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                           "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
}

bool HasStatus(const DevicePtr& drive, const char* status) {
    return drive && drive->AttributeEquals("ATTR_NAME_STATUS", status);
}

// The options text without the lines of the drives that are spares already.
std::string WithoutExistingSpares(const std::string& text, const DevicePtr& controller,
                                  const Core::DeviceList& spares) {
    std::vector<std::string> dropped;
    for (const DevicePtr& spare : spares)
        dropped.push_back("   physicaldrive " +
                          KVTSCL_PRIVATE::GetDriveIdByUniqueId(
                              controller, spare->GetAttributeString(kSpareUniqueId)));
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
std::string SpareTypeOptions(const DevicePtr& target, const DevicePtr& array) {
    std::string current;
    if (target->HasAssociation("ASSOCIATION_SPARE_DRIVE") &&
        target->HasAttribute(kSpareRebuildMode))
        current = KVTSCL_PRIVATE::AttributeKeyToCLIWord(
            target, target->GetAttributeString(kSpareRebuildMode));
    const CapabilityPtr modes = KVTSCL_PRIVATE::FirstArgumentClass(
        array->GetOperation(kManageSpareOperation)->GetCapability(array), kSpareRebuildMode);
    std::string text = LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS);
    if (KVTSCL_PRIVATE::FindMatchingInstance(modes, kSpareRebuildMode,
                                             "ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED")) {
        text += "\n   dedicated";
        if (current == "dedicated")
            text += " (current) (default)";
        else if (current.empty())
            text += " (default)";
    }
    if (KVTSCL_PRIVATE::FindMatchingInstance(modes, kSpareRebuildMode,
                                             "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING")) {
        text += "\n   autoreplace";
        if (current == "autoreplace") text += " (current) (default)";
    }
    return text;
}

// Why an array takes no spare now: a transformation ends the text with ". Spare is not allowed.".
void PrintSpareRefusal(const CLIPrinter& printer, const DevicePtr& array) {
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

void StorageCLI::AddSpares(bool keepSpareList, bool forced) {
    StorageUTILS& context = *context_;
    KVTSCL_PRIVATE::ParameterList& parameters = context.parameters;
    const KVTSCL_PRIVATE::TargetList& targets = context.targets;
    const DevicePtr first = targets.Empty() ? DevicePtr() : targets[0].first;
    bool stop = false;

    if (!KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE") &&
        !KVTSCL_PRIVATE::IsDeviceType(first, "ATTR_VALUE_TYPE_ARRAY")) {
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_ARRAY_OR_LOGICAL_DRIVE));
        stop = true;
    } else if (RejectCacheVolumeTarget(first)) {
        stop = true;
    }

    std::string spares = KVTSCL_PRIVATE::TakeParameter(parameters, "spares", std::string());
    const std::string mode =
        KVTSCL_PRIVATE::TakeParameter(parameters, "spareactivationmode", std::string());
    std::string type = KVTSCL_PRIVATE::TakeParameter(parameters, "sparetype", "default");
    if (!stop) {
        if (context.ReportUnknownParameter()) {
            stop = true;
        } else if (spares.empty()) {
            KVTSCL_PRIVATE::PrintArrayError(printer_,
                                            LookupText(KVTSCL_PRIVATE::STR_CLI_ADD_EXPECTING));
            stop = true;
        }
    }
    if (!first) return;

    if (!mode.empty()) {
        const DevicePtr controller = KVTCOMMON::FindOwningController(first);
        if (mode != "predictive" && mode != "failure") {
            ShowSpareActivationModes(controller);
            stop = true;
        } else {
            if (!forced &&
                !KVTSCL_PRIVATE::AskArrayWarning(LookupText(
                    mode == "predictive" ? KVTSCL_PRIVATE::STR_CLI_SPARE_PREDICTIVE_MODE_QUESTION
                                         : KVTSCL_PRIVATE::STR_CLI_SPARE_FAILURE_MODE_QUESTION)))
                stop = true;
            if (!stop) {
                if (controller && controller->HasOperation(kSetSpareModeOperation)) {
                    const OperationPtr operation = controller->GetOperation(kSetSpareModeOperation);
                    operation->ClearAttributes();
                    operation->SetAttribute(
                        Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_SPARE_MODE",
                        Core::AttributeValue(KVTSCL_PRIVATE::CLIValueToAttributeValue(
                            "ATTR_NAME_SPARE_MODE", mode)));
                    const Core::OperationReturn outcome =
                        KVTSCL_PRIVATE::PerformChosenOperation(controller, operation);
                    if (!outcome.IsSuccess()) context.facade.PrintOperationReturn(outcome);
                } else {
                    printer_.PrintOperationUnavailable(controller, kSetSpareModeOperation);
                }
                RereadController(controller);
            }
        }
    }

    if (!type.empty()) {
        if (type == "default")
            type = first->HasAttribute(kSpareRebuildMode)
                       ? KVTSCL_PRIVATE::AttributeKeyToCLIWord(
                             first, first->GetAttributeString(kSpareRebuildMode))
                       : "dedicated";
        if (type != "dedicated" && type != "autoreplace") {
            stop = true;
            const DevicePtr array = KVTSCL_PRIVATE::FindArrayOfDevice(first);
            if (array->HasOperation(kManageSpareOperation)) {
                const std::string text = SpareTypeOptions(first, array);
                if (type == "?")
                    printer_.PrintLine("\n" + text + "\n");
                else
                    KVTSCL_PRIVATE::PrintArrayError(printer_, text);
            } else if (KVTSCL_PRIVATE::GetUnavailableReason(array, kManageSpareOperation) !=
                       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING") {
                KVTSCL_PRIVATE::PrintSpareOperationUnavailable(printer_, array);
            }
        }
    }
    if (stop) return;

    const std::string typeValue = KVTSCL_PRIVATE::CLIValueToAttributeValue(kSpareRebuildMode, type);
    KVTSCL_PRIVATE::StringMap aliases;
    bool parsed = false;
    for (std::size_t index = 0; index < targets.Size() && !stop; ++index) {
        DevicePtr array = KVTSCL_PRIVATE::FindArrayOfDevice(targets[index].first);
        if (!array) break;
        const std::string arrayId = array->GetAttributeString(kSpareUniqueId);
        const DevicePtr controller = KVTCOMMON::FindOwningController(array);
        RereadController(controller);
        array = FindArrayById(controller, arrayId);
        for (int wait = 0; wait < kTransformationWaits && IsTransforming(array); ++wait) {
            Platform::Services::GetClock().SleepMilliseconds(kTransformationWaitMs);
            RereadController(controller);
            array = FindArrayById(controller, arrayId);
        }
        if (!array) break;
        if (!array->HasOperation(kManageSpareOperation)) {
            PrintSpareRefusal(printer_, array);
            return;
        }
        const OperationPtr operation = array->GetOperation(kManageSpareOperation);
        const CapabilityPtr capability = operation->GetCapability(array);

        const bool roaming = controller->AttributeEquals(
            "ATTR_NAME_ROAMING_SPARES_SUPPORTED", "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE");
        CapabilityPtr offered;
        if (roaming) {
            const CapabilityPtr typeInstance = KVTSCL_PRIVATE::FindMatchingInstance(
                KVTSCL_PRIVATE::FirstArgumentClass(capability, kSpareRebuildMode),
                kSpareRebuildMode, typeValue);
            if (!typeInstance) {
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_INVALID_TYPE));
                return;
            }
            offered = KVTSCL_PRIVATE::FirstArgumentClass(typeInstance, kSpareUniqueId);
        } else {
            offered = KVTSCL_PRIVATE::FirstArgumentClass(capability, kSpareUniqueId);
        }

        Core::DeviceList existing;
        bool failedSpare = false;
        for (const DevicePtr& spare :
             KVTSCL_PRIVATE::AssociatedDevices(array, "ASSOCIATION_SPARE_DRIVE")) {
            if (HasStatus(spare, "ATTR_VALUE_STATUS_FAILED"))
                failedSpare = true;
            else
                existing.PushBack(spare);
        }

        const std::string options = WithoutExistingSpares(
            "\n" + LookupText(KVTSCL_PRIVATE::STR_CLI_AVAILABLE_OPTIONS) + "\n" +
                KVTSCL_PRIVATE::FormatSelectedDrives(controller, offered, false),
            controller, existing);
        if (spares == "?") {
            printer_.PrintLine(options);
            return;
        }

        double smallest = KVTSCL_PRIVATE::kNoDriveSize;
        for (const DevicePtr& drive :
             KVTSCL_PRIVATE::AssociatedDevices(array, "ASSOCIATION_DATA_DRIVE"))
            if (KVTSCL_PRIVATE::DriveSizeMiB(drive) < smallest)
                smallest = KVTSCL_PRIVATE::DriveSizeMiB(drive);
        if (!parsed) {
            spares = KVTSCL_PRIVATE::ParseDriveListSyntax(spares, aliases, printer_, true);
            parsed = true;
        }
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;

        Core::DeviceList added;
        bool larger = false;
        bool badEntry = false;
        const auto addSpare = [&](const DevicePtr& drive) {
            const double size = KVTSCL_PRIVATE::DriveSizeMiB(drive);
            if (size > smallest) larger = true;
            for (const DevicePtr& known : added)
                if (known->GetAttributeString(kSpareUniqueId) ==
                    drive->GetAttributeString(kSpareUniqueId))
                    return;
            added.PushBack(drive);
        };
        if (spares == "allunassigned") {
            Core::DeviceFinder finder(controller);
            finder.AddAttribute("ATTR_NAME_TYPE",
                                Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
            finder.AddAttribute("ATTR_NAME_DRIVE_TYPE",
                                Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
            Core::DeviceList unassigned;
            finder.FindAll(unassigned, Core::DeviceFinder::DIRECTION_DOWN);
            bool skipped = false;
            for (const DevicePtr& drive : unassigned) {
                if (KVTSCL_PRIVATE::HaveSameInterface(drive, array) &&
                    HasStatus(drive, "ATTR_VALUE_STATUS_OK") &&
                    KVTSCL_PRIVATE::DriveSizeMiB(drive) >= smallest)
                    addSpare(drive);
                else
                    skipped = true;
            }
            if (skipped)
                printer_.Print(LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_ALLUNASSIGNED_SKIPPED));
        } else {
            std::string skippedRanges;
            std::size_t counted = 0;
            for (const std::string& piece : KVTCOMMON::SplitString(spares, ",")) {
                if (stop) break;
                if (piece.empty()) continue;
                ++counted;
                const Common::vector<std::string> parts =
                    KVTSCL_PRIVATE::SplitString(piece, false, ':');
                const std::vector<std::string> location(parts.begin(), parts.end());
                const DevicePtr drive =
                    KVTSCL_PRIVATE::FindDriveByLocation(controller, location, false);
                const bool ranged =
                    !parts.Empty() && parts[parts.Size() - 1].find('*') != std::string::npos;
                const std::string name = KVTSCL_PRIVATE::JoinIdParts(parts);
                if (drive && !KVTSCL_PRIVATE::HaveSameInterface(drive, array)) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_ADD_DRIVE_MIXING, {name}));
                    printer_.PrintLine(options);
                    stop = true;
                }
                if (roaming && !stop &&
                    !(drive && KVTSCL_PRIVATE::HasChildWithUniqueId(
                                   offered, drive->GetAttributeString(kSpareUniqueId)))) {
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_SPARE_NOT_VALID, {name}));
                    printer_.PrintLine(options);
                    stop = true;
                }
                if (stop) break;
                const bool eligible =
                    drive &&
                    (HasStatus(drive, "ATTR_VALUE_STATUS_OK") ||
                     HasStatus(drive, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE")) &&
                    (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                            "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED") ||
                     drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_SPARE"));
                if (!eligible) {
                    if (ranged) continue;
                    KVTSCL_PRIVATE::PrintArrayError(
                        printer_, FormatString(KVTSCL_PRIVATE::STR_CLI_SPARE_NOT_ELIGIBLE, {name}));
                    badEntry = true;
                    continue;
                }
                if (KVTSCL_PRIVATE::DriveSizeMiB(drive) < smallest) {
                    if (ranged) {
                        skippedRanges += " " + name;
                    } else {
                        KVTSCL_PRIVATE::PrintArrayError(
                            printer_,
                            FormatString(KVTSCL_PRIVATE::STR_CLI_SPARE_TOO_SMALL, {name}));
                        badEntry = true;
                    }
                } else {
                    addSpare(drive);
                }
                if (!forced && drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED") &&
                    !KVTSCL_PRIVATE::AskArrayWarning(
                        LookupText(KVTSCL_PRIVATE::STR_CLI_CREATE_SED_QUESTION)))
                    badEntry = true;
            }
            if (!skippedRanges.empty())
                printer_.Print(KVTSCL_PRIVATE::WrapText(
                    LookupText(KVTSCL_PRIVATE::STR_CLI_WARNING_PREFIX) +
                        LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_RANGE_TOO_SMALL) + "\n" +
                        skippedRanges + "\n",
                    std::string(), KVTSCL_PRIVATE::kMessageWidth));
            if (!stop && counted == 0) {
                KVTSCL_PRIVATE::PrintArrayError(
                    printer_, LookupText(KVTSCL_PRIVATE::STR_CLI_SPARE_NO_VALID_DRIVES));
                stop = true;
            }
            if (badEntry) stop = true;
        }
        if (stop) return;

        if (failedSpare && !forced &&
            !KVTSCL_PRIVATE::AskArrayWarning(
                LookupText(KVTSCL_PRIVATE::STR_CLI_FAILED_SPARES_QUESTION)))
            return;
        const bool sameType = array->HasAttribute(kSpareRebuildMode) &&
                              array->GetAttributeString(kSpareRebuildMode) == typeValue;
        const bool largerAutoreplace = larger && type == "autoreplace";
        if (!forced && (!sameType || largerAutoreplace) &&
            !KVTSCL_PRIVATE::AskArrayWarning(LookupText(
                largerAutoreplace ? KVTSCL_PRIVATE::STR_CLI_SPARE_LARGER_AUTOREPLACE_QUESTION
                                  : KVTSCL_PRIVATE::STR_CLI_SPARE_TYPE_QUESTION)))
            return;

        // The operation's drive list is the array's new spare set.
        operation->ClearAttributes();
        Core::DeviceList spareSet;
        if (sameType && !keepSpareList) spareSet = existing;
        for (const DevicePtr& drive : added) {
            bool known = false;
            for (const DevicePtr& kept : spareSet)
                known = known || kept->GetAttributeString(kSpareUniqueId) ==
                                     drive->GetAttributeString(kSpareUniqueId);
            if (!known) spareSet.PushBack(drive);
        }
        for (const DevicePtr& drive : spareSet)
            operation->SetAttribute(
                Core::DeviceOperation::ACTION_ABSOLUTE, kSpareUniqueId,
                Core::AttributeValue(drive->GetAttributeString(kSpareUniqueId)));
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, kSpareRebuildMode,
                                Core::AttributeValue(typeValue));
        const Core::OperationReturn outcome =
            KVTSCL_PRIVATE::PerformChosenOperation(array, operation);
        if (outcome.IsSuccess()) continue;
        const bool sedFailure = outcome.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON") &&
                                outcome.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON") ==
                                    "ATTR_VALUE_OPERATION_FAILURE_REASON_PD_SED_QUAL_FAILED";
        KVTSCL_PRIVATE::PrintArrayError(
            printer_, LookupText(sedFailure ? KVTSCL_PRIVATE::STR_CLI_SPARE_SED_QUALIFICATION_FAILED
                                            : KVTSCL_PRIVATE::STR_CLI_SPARE_ADD_FAILED));
        return;
    }
}
