// The per-command context's routines the command handlers share (StorageUTILS.h): left-over
// parameters, guards, running a write on every target, the firmware-gated settings and the create
// commands' drive checks.

#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/ParameterQuery.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

// The drives the create commands' drive text selects on the controller (the resolver's own
// refusal is not reported here).
Core::DeviceList SelectCreateDrives(const CMFacade& facade, const Core::DevicePtr& controller,
                                    const std::string& drives, const std::string& driveType) {
    Core::DeviceList selected;
    std::string error;
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    KVTSCL_PRIVATE::ResolveDriveList(facade, selected, controller, error, drives, driveType,
                                     allUnassigned, rangeUnassigned, KVTSCL_PRIVATE::StringMap());
    return selected;
}

const KVTSCL_PRIVATE::FirmwareGatedSetting kFirmwareGatedSettings[] = {
    {"surfaceanalysiseventnotify", "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION",
     "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE",
     "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE",
     "ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL",
     "ATTR_VALUE_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_TRUE", "", "",
     "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
     KVTSCL_PRIVATE::STR_CLI_SURFACE_ANALYSIS_EVENT_NOTIFY_EXPECTING},
    {"raid1writebuffering", "ATTR_NAME_RAID1_WRITE_BUFFERING",
     "ATTR_VALUE_RAID1_WRITE_BUFFERING_TRUE", "ATTR_VALUE_RAID1_WRITE_BUFFERING_FALSE",
     "ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING",
     "ATTR_VALUE_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING_TRUE",
     "ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING",
     "ATTR_VALUE_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING_TRUE",
     "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
     KVTSCL_PRIVATE::STR_CLI_RAID1_WRITE_BUFFERING_EXPECTING},
};

bool HasUsableStatus(const Core::DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
           drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
}

}  // namespace

namespace KVTSCL_PRIVATE {

const FirmwareGatedSetting* FindFirmwareGatedSetting(const std::string& parameter) {
    for (const FirmwareGatedSetting& setting : kFirmwareGatedSettings)
        if (parameter == setting.parameter) return &setting;
    return nullptr;
}

}  // namespace KVTSCL_PRIVATE

bool StorageUTILS::ReportUnknownParameter() {
    if (parameters.Empty()) return false;
    printer.PrintLine(std::string());
    printer.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_COMMAND_LINE_ENTERED));
    // The echo never shows a password, key or PSID typed on the line.
    printer.PrintLine("   " + KVTSCL_PRIVATE::MaskSecretValues(commandLine));
    printer.PrintError(KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_UNKNOWN_PARAMETER,
                                                    {KVTSCL_PRIVATE::MaskWordOfLine(
                                                        commandLine, parameters.begin()->first)}),
                       std::string(), 1);
    return true;
}

void StorageUTILS::CheckUnknownParameters(bool& failed) {
    if (!failed && ReportUnknownParameter()) failed = true;
}

void StorageUTILS::RequireTargetType(bool& failed, const std::string& type,
                                     const std::string& error) {
    if (failed || targets.Empty() || KVTSCL_PRIVATE::IsDeviceType(targets[0].first, type)) return;
    printer.PrintError(KVTSCL_PRIVATE::LookupText(error), std::string(), 1);
    failed = true;
}

void StorageUTILS::RequireOneOf(bool& failed, const std::string& text, const std::string& first,
                                const std::string& second, const std::string& third,
                                const std::string& fourth) {
    if (failed) return;
    for (const std::string* choice : {&first, &second, &third, &fourth})
        if (!choice->empty() && text == *choice) return;
    printer.PrintError(text, std::string(), 1);
    failed = true;
}

void StorageUTILS::ConfirmUnlessForced(bool& failed, bool forced, const std::string& question) {
    if (failed || forced) return;
    std::string answer;
    if (!KVTSCL_PRIVATE::AskUser(question, true, answer)) failed = true;
}

void StorageUTILS::PerformWithAttributes(const std::string& operationName,
                                         const KVTSCL_PRIVATE::AttributePairs& attributes,
                                         bool continueOnError) {
    for (std::size_t i = 0; i < targets.Size(); ++i) {
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return;
        const Core::DevicePtr target = targets[i].first;
        KVTSCL_PRIVATE::AttributePairs values = attributes;
        if (!KVTSCL_PRIVATE::AnswerParameterQuery(facade, target, operationName, values,
                                                  continueOnError))
            continue;
        const Common::shared_ptr<Core::DeviceOperation> operation =
            target->GetOperation(operationName);
        if (!operation) continue;
        operation->ClearAttributes();
        for (const auto& value : values)
            if (value.second != "default")
                operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, value.first,
                                        Core::AttributeValue(value.second));
        facade.PrintOperationReturn(KVTSCL_PRIVATE::PerformChosenOperation(target, operation));
        operation->ClearAttributes();
    }
}

void StorageUTILS::ModifySingleAttribute(const std::string& parameter, const std::string& attribute,
                                         const std::string& operationName, const std::string& type,
                                         const std::string& error, bool continueOnError) {
    const std::string value = KVTSCL_PRIVATE::TakeParameter(parameters, parameter, std::string());
    if (ReportUnknownParameter()) return;
    bool failed = false;
    RequireTargetType(failed, type, error);
    if (failed) return;
    KVTSCL_PRIVATE::AttributePairs values;
    values.PushBack(Common::pair<std::string, std::string>(attribute, value));
    PerformWithAttributes(operationName, values, continueOnError);
}

void StorageUTILS::SetFirmwareGatedSetting(const KVTSCL_PRIVATE::FirmwareGatedSetting& setting) {
    SetFirmwareGatedSetting(setting.parameter, setting.attribute, setting.onValue, setting.offValue,
                            setting.support, setting.supportValue, setting.support2,
                            setting.support2Value, setting.operation, setting.expecting);
}

void StorageUTILS::SetFirmwareGatedSetting(
    const std::string& parameter, const std::string& attribute, const std::string& onValue,
    const std::string& offValue, const std::string& support, const std::string& supportValue,
    const std::string& support2, const std::string& support2Value, const std::string& operationName,
    const std::string& expecting) {
    const std::string value = KVTSCL_PRIVATE::TakeParameter(parameters, parameter, std::string());
    if (ReportUnknownParameter()) return;
    bool failed = false;
    RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                      KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    // Every target is visited, also after one reported an error.
    for (std::size_t i = 0; i < targets.Size(); ++i) {
        const Core::DevicePtr target = targets[i].first;
        const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
        const bool supported =
            controller && controller->AttributeEquals(support, supportValue) &&
            (support2.empty() || controller->AttributeEquals(support2, support2Value));
        if (supported)
            SetToggleSetting(target, value, operationName, attribute, onValue, offValue, expecting);
        else
            printer.PrintOperationUnavailable(controller ? controller : target, operationName);
    }
}

bool StorageUTILS::DrivesDifferInSize(const Core::DevicePtr& controller, const std::string& drives,
                                      const std::string& driveType, bool unassignedOnly) {
    Core::DeviceList selected;
    for (const Core::DevicePtr& drive : SelectCreateDrives(facade, controller, drives, driveType))
        if (drive && (!unassignedOnly || Schema::IsUnassignedDrive(drive)))
            selected.PushBack(drive);
    if (selected.Empty() || !selected.begin()->Get()->HasAttribute("ATTR_NAME_MARKETING_BLOCKS"))
        return false;
    const std::string size =
        selected.begin()->Get()->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS");
    for (const Core::DevicePtr& drive : selected)
        if (drive->HasAttribute("ATTR_NAME_MARKETING_BLOCKS") &&
            drive->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS") != size)
            return true;
    return false;
}

bool StorageUTILS::AllDrivesAreSED(const Core::DevicePtr& controller, const std::string& drives,
                                   const std::string& driveType) {
    for (const Core::DevicePtr& drive : SelectCreateDrives(facade, controller, drives, driveType))
        if (!KVTSCL_PRIVATE::IsSelfEncryptingDrive(drive)) return false;
    return true;
}

bool StorageUTILS::ValidateCreateDrives(const Core::DevicePtr& controller,
                                        const std::string& drives, const std::string& driveType) {
    const bool managedSed =
        controller && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    const std::string wantedInterface =
        KVTSCL_PRIVATE::CLIValueToAttributeValue("ATTR_NAME_INTERFACE", driveType);
    bool kindSeen = false;
    std::string firstKind;
    std::string firstType;
    const auto report = [this](const std::string& message) {
        printer.PrintError(message, std::string(), 1);
        return true;
    };
    for (const Core::DevicePtr& drive : SelectCreateDrives(facade, controller, drives, driveType)) {
        const bool usable = drive->HasAttribute("ATTR_NAME_INTERFACE") &&
                            Schema::IsUnassignedDrive(drive) && HasUsableStatus(drive);
        if (!usable) {
            if (!HasUsableStatus(drive))
                return report(
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DRIVES_IN_PREVENTING_STATE));
            if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                       "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"))
                return report(KVTSCL_PRIVATE::FormatString(
                    KVTSCL_PRIVATE::STR_CLI_DRIVE_UNSUPPORTED_FOR_RAID,
                    {KVTSCL_PRIVATE::GetPhysicalDriveTitle(drive, 0, true)}));
            continue;  // an assigned drive in a good state
        }
        const std::string kind = KVTSCL_PRIVATE::GetSedKindKey(drive);
        if (!kind.empty() && !kindSeen) {
            firstKind = kind;
            kindSeen = true;
        }
        std::string type;
        if (managedSed) {
            type = KVTSCL_PRIVATE::GetDriveTypeKey(drive, true);
            if (!kind.empty() && kind != firstKind)
                return report(
                    KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DRIVE_KIND_INCORRECT));
        } else {
            type = drive->GetAttributeString("ATTR_NAME_INTERFACE");
        }
        const bool matches = firstType.empty() || firstType == type;
        const bool fits = driveType.empty() || type == wantedInterface;
        if (matches && fits)
            firstType = type;
        else if (driveType.empty())
            return report(
                KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_DRIVES_OF_DIFFERING_TYPES));
    }
    return false;
}

bool StorageUTILS::PrintKeyedOptions(const std::string& value, bool flag,
                                     const std::string& heading, const std::string& key,
                                     KVTSCL_PRIVATE::StringMap options) {
    if (value != "?" && flag) return false;
    printer.PrintLine(heading);
    for (const auto& entry : options)
        if (entry.first == key) printer.PrintLine(entry.second);
    return true;
}
