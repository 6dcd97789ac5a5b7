// Moving a logical drive out of its array, for the modify command: into another existing array
// (newarray=<letter>|?) or onto a new array of named unassigned drives (drives=<list>|?, with
// drivetype=? listing the drive types a new array may have), through the logical drive's
// OPERATION_WRITE_MOVE_LOGICAL_DRIVE. Destinations, drive types, drives and the drive count come
// from the operation's capability (CollectMoveOptions); every refusal is an error and sends
// nothing, and every question is skipped with forced.

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ArrayDriveSupport.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/config/TransformSupport.h"
#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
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
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using DevicePtr = Common::shared_ptr<Core::Device>;
using KVTSCL_PRIVATE::CapabilityPtr;
using KVTSCL_PRIVATE::LookupText;

constexpr char kMoveOperation[] = "OPERATION_WRITE_MOVE_LOGICAL_DRIVE";
constexpr char kExistingArray[] = "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY";
constexpr char kNewArray[] = "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY";
constexpr char kAnyDriveType[] = "ATTR_NAME_DEFAULT_VALUE";
constexpr char kMoveUniqueId[] = "ATTR_NAME_UNIQUE_ID";
constexpr char kMoveInterface[] = "ATTR_NAME_INTERFACE";

bool ListsText(const Common::vector<std::string>& texts, const std::string& text) {
    for (const std::string& known : texts)
        if (known == text) return true;
    return false;
}

// The array below the controller with that label (upper case), else empty.
DevicePtr ArrayLabelled(const DevicePtr& controller, const std::string& label) {
    for (const DevicePtr& array :
         KVTSCL_PRIVATE::DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_ARRAY"))
        if (array->GetAttributeString("ATTR_NAME_ARRAY_LABEL") == Common::ToUpper(label))
            return array;
    return DevicePtr();
}

std::uint64_t KilobytesOf(const DevicePtr& device, const char* name) {
    return Common::ParseUInt64Value(device->GetAttributeString(name));
}

}  // namespace

namespace KVTSCL_PRIVATE {

void DriveTypeChoices(const CapabilityPtr& node, Common::vector<CapabilityPtr>& choices) {
    if (!node) return;
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        const std::string argument = (*it)->GetAttributeString("ATTR_NAME_ATTRIBUTE_NAME");
        if (argument == "ATTR_NAME_ARRAY_DRIVE" || argument == kMoveInterface) {
            for (auto choice = (*it)->ChildrenBegin(); choice != (*it)->ChildrenEnd(); ++choice)
                choices.PushBack(*choice);
            return;
        }
        if (argument.empty()) DriveTypeChoices(*it, choices);
        if (!choices.Empty()) return;
    }
}

std::string DriveTypeOfChoice(const Core::Capability& choice) {
    return choice.HasAttribute(kMoveInterface) ? choice.GetAttributeString(kMoveInterface)
                                               : choice.GetAttributeString("ATTR_NAME_ARRAY_DRIVE");
}

bool ChoiceDrives(const Core::Capability& choice, Common::vector<std::string>& ids,
                  unsigned int& minimum) {
    bool found = false;
    for (auto drives = choice.ChildrenBegin(); drives != choice.ChildrenEnd(); ++drives) {
        if ((*drives)->HasAttribute("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM")) {
            Common::ParseUInt32(
                minimum, (*drives)->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM"));
            found = true;
        }
        for (auto drive = (*drives)->ChildrenBegin(); drive != (*drives)->ChildrenEnd(); ++drive)
            if ((*drive)->HasAttribute(kMoveUniqueId))
                ids.PushBack((*drive)->GetAttributeString(kMoveUniqueId));
    }
    return found;
}

bool CollectMoveOptions(Common::shared_ptr<Core::Device> logicalDrive, const std::string& moveType,
                        const std::string& filter, bool listing,
                        Common::vector<std::string>& options, std::uint32_t& minimum) {
    minimum = 0xFFFFFFFFu;
    if (!logicalDrive || !logicalDrive->HasOperation(kMoveOperation)) return false;
    const CapabilityPtr typeClass =
        FirstArgumentClass(logicalDrive->GetOperation(kMoveOperation)->GetCapability(logicalDrive),
                           "ATTR_NAME_MOVE_TYPE");
    if (!typeClass) return false;
    const std::string wanted = CLIValueToAttributeValue(kMoveInterface, filter);
    for (auto type = typeClass->ChildrenBegin(); type != typeClass->ChildrenEnd(); ++type) {
        if (!*type || !(*type)->AttributeEquals("ATTR_NAME_MOVE_TYPE", moveType)) continue;
        if (moveType == kExistingArray) {
            for (auto cls = (*type)->ChildrenBegin(); cls != (*type)->ChildrenEnd(); ++cls)
                for (auto option = (*cls)->ChildrenBegin(); option != (*cls)->ChildrenEnd();
                     ++option)
                    for (auto it = (*option)->AttributesBegin(); it != (*option)->AttributesEnd();
                         ++it)
                        options.PushBack(it->second.ToString());
            continue;
        }
        Common::vector<CapabilityPtr> choices;
        DriveTypeChoices(*type, choices);
        for (const CapabilityPtr& choice : choices) {
            const std::string driveType = DriveTypeOfChoice(*choice);
            if (listing) {
                if (!driveType.empty()) options.PushBack(driveType);
                continue;
            }
            if (filter != "?" && filter != kAnyDriveType && driveType != wanted) continue;
            unsigned int count = 0;
            if (ChoiceDrives(*choice, options, count)) minimum = count;
        }
    }
    return true;
}

}  // namespace KVTSCL_PRIVATE

void StorageCLI::MoveLogicalDrive(Common::shared_ptr<Core::Device> logicalDrive,
                                  const std::string& newArray, std::string& drives,
                                  const std::string& driveType, bool forced) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const auto error = [&](const std::string& message) { PrintArrayError(printer_, message); };
    const auto ask = [&](const std::string& question) { return AskArrayWarning(question); };
    const auto unavailable = [&] {
        printer_.PrintOperationUnavailable(logicalDrive, kMoveOperation);
    };
    std::string filter = driveType.empty() ? std::string(kAnyDriveType) : driveType;
    bool stop = false;

    const DevicePtr first = context.targets.Empty() ? DevicePtr() : context.targets[0].first;
    if (!IsDeviceType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        error(LookupText(STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE));
        stop = true;
    }
    if (newArray.empty() == drives.empty() && driveType != "?" && drives != "?") {
        error(LookupText(STR_CLI_MOVE_EITHER_DESTINATION));
        stop = true;
    }
    const DevicePtr source = FindArrayOfDevice(logicalDrive);
    const DevicePtr controller = KVTCOMMON::FindOwningController(logicalDrive);
    const Core::DeviceList arrays = DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_ARRAY");

    DevicePtr destination;
    Core::DeviceList driveList;
    std::uint32_t minimum = 0;
    Common::vector<std::string> options;
    if (!newArray.empty()) {
        if (newArray == "?") {
            if (!CollectMoveOptions(logicalDrive, kExistingArray, filter, false, options,
                                    minimum)) {
                unavailable();
                return;
            }
            if (options.Empty()) {
                printer_.PrintLine("\n" + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) + "\n");
                return;
            }
            printer_.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS));
            for (const std::string& text : options)
                for (const DevicePtr& array : arrays)
                    if (array->GetAttributeString(kMoveUniqueId) == text) {
                        printer_.PrintLine("   array " +
                                           array->GetAttributeString("ATTR_NAME_ARRAY_LABEL"));
                        break;
                    }
            printer_.PrintLine("\n");
            return;
        }
        destination = ArrayLabelled(controller, newArray);
        if (!destination) {
            error(LookupText(STR_CLI_MOVE_INVALID_ARRAY));
            stop = true;
        }
    } else {
        StringMap aliases;
        drives = ParseDriveListSyntax(drives, aliases, printer_, true);
        if (g_cliErrorCode != 0) return;
        std::string refusal;
        bool allUnassigned = false;
        bool rangeUnassigned = false;
        ResolveDriveList(context.facade, driveList, controller, refusal, drives, std::string(),
                         allUnassigned, rangeUnassigned, aliases);
        if (!refusal.empty()) {
            error(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
            stop = true;
        }
        if (!stop && drives == "?") {
            if (filter == "?") filter = kAnyDriveType;
            if (!CollectMoveOptions(logicalDrive, kNewArray, filter, false, options, minimum)) {
                unavailable();
            } else if (options.Empty()) {
                printer_.PrintLine("   " + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) + "\n");
            } else {
                printer_.PrintLine(LookupText(STR_CLI_AVAILABLE_OPTIONS));
                CShowOp show(printer_);
                const Core::DeviceList physical =
                    DevicesOfTypeBelow(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
                for (const std::string& id : options)
                    for (const DevicePtr& drive : physical)
                        if (drive->GetAttributeString(kMoveUniqueId) == id)
                            show.ShowPhysicalDrive(drive, false, false);
            }
            stop = true;
        } else if (!stop && driveList.Empty()) {
            error(LookupText(STR_CLI_MOVE_INVALID_DRIVES));
            stop = true;
        }
    }
    if (stop) return;

    if (!drives.empty() && drives != "?" && !driveType.empty() && driveType != "?") {
        error(LookupText(STR_CLI_MOVE_DRIVETYPE_NOT_ALLOWED));
        return;
    }
    if (driveType == "?") {
        if (!CollectMoveOptions(logicalDrive, kNewArray, filter, true, options, minimum))
            unavailable();
        if (options.Empty()) {
            error(LookupText(STR_CLI_MOVE_DRIVETYPE_NOT_ALLOWED));
            return;
        }
        printer_.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS));
        for (const std::string& value : options)
            printer_.PrintLine(CLIValueToAttributeValue(kMoveInterface, value));
        return;
    }

    Common::vector<std::string> destinations;
    Common::vector<std::string> offered;
    if (!CollectMoveOptions(logicalDrive, kExistingArray, filter, false, destinations, minimum) ||
        !CollectMoveOptions(logicalDrive, kNewArray, filter, false, offered, minimum)) {
        unavailable();
        return;
    }

    AttributePairs pairs;
    if (!newArray.empty()) {
        bool listed = false;
        for (const std::string& text : destinations)
            for (const DevicePtr& array : arrays)
                listed = listed || (array->GetAttributeString(kMoveUniqueId) == text &&
                                    array->GetAttributeString("ATTR_NAME_ARRAY_LABEL") ==
                                        Common::ToUpper(newArray));
        if (!listed) {
            error(LookupText(STR_CLI_MOVE_INVALID_ARRAY));
            return;
        }
        if (KilobytesOf(destination, "ATTR_NAME_FREE_KB") <
            KilobytesOf(logicalDrive, "ATTR_NAME_VOLUME_SIZE_KB")) {
            error(LookupText(STR_CLI_MOVE_NOT_ENOUGH_SPACE));
            return;
        }
        if (!destination->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
            !source->AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
            error(LookupText(STR_CLI_MOVE_ARRAY_NOT_OK));
            return;
        }
        if (!AreArrayLogicalDrivesOK(destination) || !AreArrayLogicalDrivesOK(source)) {
            error(LookupText(STR_CLI_MOVE_LOGICAL_DRIVES_NOT_OK));
            return;
        }
        if (!forced) {
            const bool secured =
                logicalDrive->IsAttributeTrue("ATTR_NAME_MANAGED_SED_VOLUME_SECURED");
            const bool arraySecured =
                destination->IsAttributeTrue("ATTR_NAME_MANAGED_SED_ARRAY_SECURED");
            if (CountArrayLogicalDrives(source) == 1 &&
                !ask(FormatString(STR_CLI_MOVE_DELETE_ARRAY_QUESTION,
                                  {source->GetAttributeString("ATTR_NAME_ARRAY_LABEL")})))
                return;
            if (HasSEDDataOrSpareDrive(destination) &&
                !ask(LookupText(STR_CLI_CREATE_SED_QUESTION)))
                return;
            if (secured != arraySecured &&
                !ask(LookupText(secured ? STR_CLI_MOVE_TO_PLAIN_ARRAY_QUESTION
                                        : STR_CLI_MOVE_TO_SECURED_ARRAY_QUESTION)))
                return;
        }
        pairs.PushBack({kMoveUniqueId, destination->GetAttributeString(kMoveUniqueId)});
        pairs.PushBack({"ATTR_NAME_MOVE_TYPE", kExistingArray});
    } else {
        const DevicePtr firstDrive = *driveList.begin();
        if (driveList.Size() != minimum) {
            std::string text = LookupText(STR_CLI_MOVE_DRIVE_COUNT);
            if (controller->AttributeEquals("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                            "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"))
                text += LookupText(STR_CLI_MOVE_PREDICTIVE_NOTE);
            error(FormatString(text, {std::to_string(static_cast<std::int32_t>(minimum))}));
            stop = true;
        } else {
            std::size_t sameType = 1;
            std::size_t sameSize = 1;
            const std::string typeKey = GetDriveTypeKey(firstDrive, true);
            const std::string marketing =
                firstDrive->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS");
            for (auto it = ++driveList.begin(); it != driveList.end(); ++it) {
                if (firstDrive->HasAttribute(kMoveInterface) &&
                    GetDriveTypeKey(*it, true) == typeKey)
                    ++sameType;
                if (firstDrive->HasAttribute("ATTR_NAME_MARKETING_BLOCKS") &&
                    (*it)->HasAttribute("ATTR_NAME_MARKETING_BLOCKS") &&
                    (*it)->GetAttributeString("ATTR_NAME_MARKETING_BLOCKS") == marketing)
                    ++sameSize;
            }
            if (sameType != minimum) {
                error(LookupText(STR_CLI_MOVE_INTERFACE_MISMATCH));
                stop = true;
            } else if (sameSize != minimum && !forced &&
                       !ask(LookupText(STR_CLI_CREATE_SAME_SIZE_QUESTION))) {
                stop = true;
            }
        }
        bool mixedPorts = false;
        CheckBootConnectorDrives(context.facade, source, driveList, mixedPorts);
        if (mixedPorts || stop) return;

        pairs.PushBack({"ATTR_NAME_MOVE_TYPE", kNewArray});
        pairs.PushBack({kMoveInterface, filter == kAnyDriveType
                                            ? firstDrive->GetAttributeString(kMoveInterface)
                                            : CLIValueToAttributeValue(kMoveInterface, filter)});
        bool exposed = false;
        bool sed = false;
        for (const DevicePtr& drive : driveList) {
            if (drive->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                       "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID")) {
                error(FormatString(STR_CLI_DRIVE_UNSUPPORTED_FOR_RAID,
                                   {GetPhysicalDriveTitle(drive, 0, true)}));
                return;
            }
            if (stop) continue;
            if (!ListsText(offered, drive->GetAttributeString(kMoveUniqueId))) {
                error(LookupText(STR_CLI_INVALID_PARAMETERS_ONLY));
                return;
            }
            if (!forced) {
                const bool visible = drive->AttributeEquals("ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                                                            "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE");
                exposed = exposed || visible;
                sed = sed || drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED");
                if (visible &&
                    drive->AttributeEquals("ATTR_NAME_BOOT_TARGET",
                                           "ATTR_VALUE_BOOT_TARGET_TRUE") &&
                    !ask(
                        FormatString(STR_CLI_ADD_BOOT_TARGET_QUESTION, {GetDeviceTitle(drive, 0)})))
                    stop = true;
                if (!stop &&
                    logicalDrive->IsAttributeTrue("ATTR_NAME_MANAGED_SED_VOLUME_SECURED") &&
                    !drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED") &&
                    !ask(LookupText(STR_CLI_MOVE_TO_PLAIN_DRIVES_QUESTION)))
                    stop = true;
            }
            if (!stop) pairs.PushBack({kMoveUniqueId, drive->GetAttributeString(kMoveUniqueId)});
        }
        if (stop) return;
        if (!forced && ((exposed && !ask(LookupText(STR_CLI_ADD_EXPOSED_QUESTION))) ||
                        (sed && !ask(LookupText(STR_CLI_CREATE_SED_QUESTION)))))
            return;
    }
    if (!forced && !ask(LookupText(STR_CLI_MOVE_TIME_QUESTION))) return;
    context.PerformWithAttributes(kMoveOperation, pairs, false);
}
