// The create command's array: the target array, the array of the data drives named, or a new
// array of the unassigned drives named, with the checks and questions before it is made.

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

const char* ArrayOperationName(bool bootConnector) {
    return bootConnector ? "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY"
                         : "OPERATION_WRITE_CREATE_ARRAY";
}

bool IsUsableStatus(const Core::DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
           drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
}

bool IsExposedToOs(const Core::DevicePtr& drive) {
    return drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                  "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
}

// The drives the array operation offers, as the answer to drives=?.
std::string DrivesOptionsText(const Core::DevicePtr& controller, const char* operationName,
                              const std::string& driveType) {
    using namespace KVTSCL_PRIVATE;
    std::string text = "\n" + LookupText(STR_CLI_CREATE_DRIVES_OPTIONS) + "\n";
    int count = 0;
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(operationName);
    Common::shared_ptr<Core::Capability> selection;
    if (operation) {
        const Common::shared_ptr<Core::Capability> root = operation->GetCapability(controller);
        if (root) selection = Core::CapabilityFinder(root).FindFirst();
    }
    if (selection) {
        for (auto child = selection->ChildrenBegin(); child != selection->ChildrenEnd(); ++child) {
            if (!*child) continue;
            for (auto below = (*child)->ChildrenBegin(); below != (*child)->ChildrenEnd();
                 ++below) {
                text += driveType.empty()
                            ? FormatSelectedDrives(controller, *below, true)
                            : FormatSelectedDrivesOfType(controller, *below, driveType);
                ++count;
            }
        }
    }
    if (count != 0) return text;
    return text + LookupText(driveType) + LookupText(STR_CLI_CREATE_NO_DRIVES_OFFERED);
}

}  // namespace

bool CCreateOp::ResolveArrayTarget(Common::shared_ptr<Core::Device>& target) {
    using namespace KVTSCL_PRIVATE;
    if (!target || !target->AttributeEquals("ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return true;
    const char* operationName = ArrayOperationName(request.bootConnector);
    std::string error;
    if (request.drives.empty()) request.drives = "allunassigned";
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    const std::string typeFilter =
        controller && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED")
            ? request.driveType
            : CLIValueToAttributeValue("ATTR_NAME_INTERFACE", request.driveType);
    Core::DeviceList found;
    bool allUnassigned = false;
    bool rangeUnassigned = false;
    ResolveDriveList(facade, found, controller, error, request.drives, typeFilter, allUnassigned,
                     rangeUnassigned, request.aliases);
    if (!error.empty()) {
        printer.PrintError(error, std::string(), 1);
        return false;
    }
    const bool offered = controller && controller->HasOperation(operationName);
    if (found.Size() == 0) {
        if (request.drives == "allunassigned") {
            printer.PrintError(LookupText(STR_CLI_CREATE_NO_UNASSIGNED_DRIVES), std::string(), 1);
        } else if (request.drives == "?" && offered) {
            printer.PrintLine(DrivesOptionsText(controller, operationName, request.driveType));
        } else if (offered) {
            printer.PrintError(LookupText(STR_CLI_CREATE_NO_DRIVES_DETECTED), std::string(), 1);
        } else if (controller && controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                             "ATTR_VALUE_CONTROLLER_MODE_HBA")) {
            printer.PrintError(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE"),
                               std::string(), 1);
        } else {
            printer.PrintOperationUnavailable(controller, operationName);
        }
        return false;
    }
    if (allUnassigned || rangeUnassigned) {
        const Core::DevicePtr array = CreateArrayFromDrives(target, found);
        if (!array) return false;
        arrayMadeHere_ = array;
        target = array;
        return true;
    }
    Core::DevicePtr existing;
    FindArrayOfDrives(facade, existing, found, error);
    if (!error.empty()) {
        printer.PrintError(error, std::string(), 1);
        return false;
    }
    if (!existing) return false;
    target = existing;
    return true;
}

Common::shared_ptr<Core::Device> CCreateOp::CreateArrayFromDrives(
    Common::shared_ptr<Core::Device> target, Core::DeviceList driveList) {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    if (!controller) return Core::DevicePtr();
    const bool managedSed = controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
    const char* operationName = ArrayOperationName(request.bootConnector);
    if (!controller->HasOperation(operationName)) {
        if (!IsInHBAMode(target))
            printer.PrintOperationUnavailable(controller, operationName);
        else
            printer.PrintError(LookupText(CreateDetail::HbaModeKey(controller)), std::string(), 1);
        return Core::DevicePtr();
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(operationName);
    if (controller->HasAttribute("ATTR_NAME_MAX_DRIVES_PER_ARRAY")) {
        const std::string limit = controller->GetAttributeString("ATTR_NAME_MAX_DRIVES_PER_ARRAY");
        if (static_cast<long long>(driveList.Size()) > Common::StringToInt(limit)) {
            printer.PrintError(FormatString(STR_CLI_CREATE_TOO_MANY_DRIVES, {limit}), std::string(),
                               1);
            return Core::DevicePtr();
        }
    }

    bool error = false;
    int assigned = 0;
    int kept = 0;
    std::string typeSoFar;
    bool sedKindSeen = false;
    std::string firstSedKind;
    bool predictive = false;
    bool exposed = false;
    Core::DeviceList arrayDrives;
    for (const Core::DevicePtr& drive : driveList) {
        if (error) break;
        if (!drive) continue;
        const bool unassigned = Schema::IsUnassignedDrive(drive);
        if (drive->HasAttribute("ATTR_NAME_INTERFACE") && unassigned && IsUsableStatus(drive)) {
            const std::string sedKind = GetSedKindKey(drive);
            if (!sedKind.empty() && !sedKindSeen) {
                sedKindSeen = true;
                firstSedKind = sedKind;
            }
            const std::string key = managedSed ? GetDriveTypeKey(drive, true)
                                               : drive->GetAttributeString("ATTR_NAME_INTERFACE");
            if (managedSed && !sedKind.empty() && sedKind != firstSedKind) {
                printer.PrintError(LookupText(STR_CLI_CREATE_SED_KINDS_DIFFER), std::string(), 1);
                error = true;
            }
            if ((typeSoFar.empty() || typeSoFar == key) &&
                (request.driveType.empty() || request.driveType == key)) {
                typeSoFar = key;
                ++kept;
            } else if (request.driveType.empty()) {
                printer.PrintError(LookupText(STR_CLI_CREATE_DRIVE_TYPES_DIFFER), std::string(), 1);
                error = true;
            }
            if (drive->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"))
                predictive = true;
        } else if (!unassigned) {
            ++assigned;
        } else if (!IsUsableStatus(drive)) {
            printer.PrintError(LookupText(STR_CLI_CREATE_DRIVE_STATE), std::string(), 1);
            error = true;
        }
        if (!error && unassigned) arrayDrives.PushBack(drive);
        if (!error && !forced && unassigned && IsExposedToOs(drive)) exposed = true;
        if (!error && !forced && IsExposedToOs(drive) &&
            drive->AttributeEquals("ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE")) {
            std::string answer;
            if (!AskUser(
                    FormatString(STR_CLI_CREATE_BOOT_TARGET_QUESTION, {GetDeviceTitle(drive, 0)}),
                    true, answer))
                error = true;
        }
    }

    const bool query = request.AsksLayoutOptions() || request.plainTextVolume.IsQuery() ||
                       request.bypass.IsQuery() || request.caching.IsQuery();
    std::string answer;
    if (!error && !forced && predictive && !query &&
        !AskUser(LookupText(STR_CLI_CREATE_PREDICTIVE_QUESTION), true, answer)) {
        printer.PrintError(LookupText(STR_CLI_CREATE_ARRAY_NOT_CREATED), std::string(), 1);
        error = true;
    }
    if (!error && !forced && exposed && !query &&
        !AskUser(LookupText(STR_CLI_CREATE_EXPOSED_QUESTION), true, answer)) {
        printer.PrintError(LookupText(STR_CLI_CREATE_ARRAY_NOT_CREATED), std::string(), 1);
        error = true;
    }
    if (assigned > 0 && kept > 0) printer.PrintLine(LookupText(STR_CLI_CREATE_ASSIGNED_OMITTED));
    if (kept > 14 && (request.raid.Is("5") || request.raid.Is("4")) && !error && !forced &&
        !query && !AskUser(LookupText(STR_WARNING_MAX_PDRIVES), true, answer))
        return Core::DevicePtr();
    if (error) return Core::DevicePtr();

    AttributePairs arguments;
    for (const Core::DevicePtr& drive : arrayDrives)
        if (drive->HasAttribute("ATTR_NAME_UNIQUE_ID"))
            arguments.PushBack(Common::pair<std::string, std::string>(
                "ATTR_NAME_UNIQUE_ID", drive->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
    const Core::OperationReturn outcome =
        CreateDetail::PerformWith(controller, operation, arguments);
    facade.PrintOperationReturn(outcome);
    if (!outcome.HasAttribute("ATTR_NAME_ARRAY_NUMBER")) return Core::DevicePtr();
    const Core::DevicePtr array = CreateDetail::FindDeviceBelow(
        controller,
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
         {"ATTR_NAME_ARRAY_NUMBER", outcome.GetAttributeString("ATTR_NAME_ARRAY_NUMBER")}});
    if (array) array->Refresh();
    return array;
}
