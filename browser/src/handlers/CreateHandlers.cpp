// The create-array and create-logical-drive pages: a new array continues into its logical-drive
// page, and a new logical drive leads back to its array's follow-up operations.

#include <algorithm>
#include <cstdint>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/ControlRules.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/operations/DriveFilterGroups.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/TargetIdentity.h"
#include "browser/src/views/SortListBuilders.h"

namespace KVTSAL {

namespace {

struct CreateControlKind {
    const char* name;
    const char* controlType;
    const char* dataType;
};

constexpr CreateControlKind kCreateControlKinds[] = {
    {"ATTR_NAME_RAID", "Radio", "String"},
    {"ATTR_NAME_ARRAY_ACCELERATOR", "Toggle", "String"},
    {"ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR", "Radio", "String"},
    {"ATTR_NAME_STRIPE_SIZE_KB", "SelectTable", "Integer"},
    {"ATTR_NAME_SECTORS", "Radio", "Integer"},
    {"ATTR_NAME_PARITY_GROUP_COUNT", "Dropdown", "Integer"},
    {"ATTR_NAME_PARITY_INITIALIZATION_METHOD", "Radio", "String"},
    {"ATTR_NAME_VOLUME_SIZE_KB", "SizeControl", "Integer"},
    {"ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME", "Radio", "String"},
    {"ATTR_NAME_ENCRYPTION_MYROLE", "Radio", "String"},
    {"ATTR_NAME_ENCRYPTION_PASSWORD", "Password", "String"},
    {"ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED", "Radio", "String"},
    {"ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE", "Toggle", "String"},
};

// Parameters the operation fills in itself: the page never shows them.
constexpr const char* kCreateHiddenParameters[] = {
    "ATTR_NAME_AUTO_REENUMERATE",        "ATTR_NAME_VOLUME_VISIBLE",
    "ATTR_NAME_VOLUMES_TO_CREATE",       "ATTR_NAME_LOGICAL_DRIVE_NAME",
    "ATTR_NAME_USEABLE_BLOCKS_MODIFIER", "ATTR_NAME_STRIPE_SIZE",
};

bool IsHiddenCreateParameter(const Common::shared_ptr<Core::Capability>& parameter) {
    for (const char* hidden : kCreateHiddenParameters)
        if (parameter->AttributeEquals(ATTR_NAME_ATTRIBUTE_NAME, hidden)) return true;
    return false;
}

bool IsParityLevel(const std::string& level) {
    return IsOneOfIds(level, {"ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_6", "ATTR_VALUE_RAID_50",
                              "ATTR_VALUE_RAID_60"});
}

enum class NewArrayPage { Continued, NegativeNumber, NotFound };

// The page of the follow-up operation on the array the operation made: that array (matched by
// its own number in the result) becomes the only operation target.
NewArrayPage ContinueWithNewArray(const Core::OperationReturn& result, OperationDetails& page,
                                  const Core::DevicePtr& device, const std::string& followUp) {
    std::int64_t number = 0;
    if (!ParseWholeNumber(result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER), number))
        return NewArrayPage::NotFound;
    if (number < 0) return NewArrayPage::NegativeNumber;
    // The new array is the one that carries the number the operation answered, not the one at
    // that position: arrays need not be listed in number order.
    Core::DevicePtr array;
    for (const Core::DevicePtr& candidate : DevicesBelow(device, ATTR_VALUE_TYPE_ARRAY))
        if (candidate && candidate->HasAttribute(ATTR_NAME_ARRAY_NUMBER) &&
            Common::ParseInt64Value(candidate->GetAttributeString(ATTR_NAME_ARRAY_NUMBER)) ==
                number) {
            array = candidate;
            break;
        }
    if (!array) return NewArrayPage::NotFound;
    array->Refresh();
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const std::string id = array->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    globals.deviceManager.AddDevice(id, array);
    globals.OperationDeviceIds.Clear();
    globals.OperationDeviceIds.PushBack(id);
    const SALOperationHandler::Handle next = SALOperationHandler::Create(followUp);
    page.CopyFrom(next->GetOperationDetails());
    page.InvalidateAllDeviceTypes();
    return NewArrayPage::Continued;
}

Common::vector<OperationButton> CreateVolumeButtons(const std::string& operationId,
                                                    const Core::DevicePtr& device,
                                                    const char* deleteArray, const char* warning,
                                                    const char* question) {
    Common::vector<OperationButton> buttons;
    buttons.PushBack(OperationButton(operationId, true, kActionExecute, operationId));
    // Cancelling undoes only the still empty array this very dialogue made; an array the user
    // had before stays, empty or not.
    const std::string made = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
    if (device && !made.empty() && device->GetAttributeString(ATTR_NAME_UNIQUE_ID) == made &&
        DevicesBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Empty()) {
        OperationButton cancel("STR_CANCEL", false, kActionConfirmExecute, deleteArray);
        cancel.ButtonNotes.PushBack(OperationMessage("CONFIRM", warning));
        cancel.ButtonNotes.PushBack(OperationMessage("CONFIRMNOTE", question));
        buttons.PushBack(cancel);
    } else {
        buttons.PushBack(OperationButton("STR_CANCEL", false, kActionDismiss));
    }
    return buttons;
}

// The logical drive below the master whose own number the operation answered; none when the
// number is missing, not a whole number or negative.
Core::DevicePtr NewLogicalDrive(const Core::OperationReturn& result) {
    std::int64_t number = -1;
    if (!ParseWholeNumber(result.GetAttributeString(ATTR_NAME_DRIVE_NUMBER), number) || number < 0)
        return Core::DevicePtr();
    for (const Core::DevicePtr& candidate :
         DevicesBelow(KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice(),
                      ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (candidate && candidate->HasAttribute(ATTR_NAME_DRIVE_NUMBER) &&
            Common::ParseInt64Value(candidate->GetAttributeString(ATTR_NAME_DRIVE_NUMBER)) ==
                number)
            return candidate;
    return Core::DevicePtr();
}

}  // namespace

OperationControlList SALCreateArrayOperationHandler::GetControls(CapabilityHandle capability) {
    OperationControlList controls;
    if (!capability) return controls;
    OperationControl control;
    const bool raid0 = operationId_ == "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0";
    control.Name =
        raid0 ? "STR_MSG_SEL_PDRIVES_FOR_ARRAY_AND_RAID0" : "STR_MSG_SEL_PDRIVES_FOR_ARRAY";
    control.Label = operationId_ == "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY"
                        ? "STR_MSG_SEL_PDRIVES_FOR_ARRAY_BOOT"
                        : control.Name;
    control.AppendOperationAttribute("CONTROL_TYPE", "DriveSelector");
    control.AppendOperationAttribute("DATA_TYPE", "DeviceID");
    control.AppendOperationAttribute("CARDINALITY", "Multiple");
    control.AppendOperationAttribute("USE_INTERFACE_FILTER", "Yes");
    control.AppendOperationAttribute("INCREMENT", "1");
    CapabilityHandle first;
    for (auto p = capability->ChildrenBegin(); p != capability->ChildrenEnd(); ++p) {
        const CapabilityHandle& parameter = *p;
        if (!parameter) continue;
        if (!first) first = parameter;
        bool maximumFound = false;
        bool minimumFound = false;
        // Each value is a group of drives (drives of one kind), its nested parameter the drives.
        for (auto g = parameter->ChildrenBegin(); g != parameter->ChildrenEnd(); ++g) {
            const CapabilityHandle& group = *g;
            if (!group) continue;
            if (group->AttributeEquals("ATTR_NAME_DEFAULT_VALUE", "ATTR_VALUE_DEFAULT_VALUE_TRUE"))
                control.AppendOperationAttribute("DEFAULT_VALUE",
                                                 group->GetAttributeString(ATTR_NAME_INTERFACE));
            for (auto n = group->ChildrenBegin(); n != group->ChildrenEnd(); ++n) {
                const CapabilityHandle& drives = *n;
                if (!drives) continue;
                // The bounds come from the first nested parameter that carries either.
                if (!maximumFound && !minimumFound) {
                    if (drives->HasAttribute("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM")) {
                        control.AppendOperationAttribute(
                            "MAXIMUM_SELECTION",
                            drives->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM"));
                        maximumFound = true;
                    }
                    if (drives->HasAttribute("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM")) {
                        control.AppendOperationAttribute(
                            "MINIMUM_SELECTION",
                            drives->GetAttributeString("ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM"));
                        minimumFound = true;
                    }
                }
                for (auto d = drives->ChildrenBegin(); d != drives->ChildrenEnd(); ++d)
                    if (*d && (*d)->HasAttribute(ATTR_NAME_UNIQUE_ID))
                        control.Values.PushBack((*d)->GetAttributeString(ATTR_NAME_UNIQUE_ID));
            }
        }
        control.Filter = DeviceFilter();
        if (raid0)
            BuildCreateArrayDriveFilter(control.Values, first, control.Filter);
        else
            BuildDriveFilterGroups(control.Values, first, control.Filter);
        controls.PushBack(control);
    }
    return controls;
}

void SALCreateArrayOperationHandler::BuildResultPage(Core::OperationReturn result,
                                                     OperationDetailsHandle page) {
    if (!page) return;
    if (operationId_ == "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0" ||
        ContinueWithNewArray(result, *page, Device, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") ==
            NewArrayPage::NotFound)
        SALOperationHandler::BuildResultPage(result, page);
}

OperationControlList SALCreateLogicalDriveHandler::GetControls(CapabilityHandle capability) {
    OperationControlList controls;
    if (!capability) return controls;
    for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it) {
        const CapabilityHandle& parameter = *it;
        if (!parameter || IsHiddenCreateParameter(parameter)) continue;
        OperationControl control;
        std::string name;
        for (auto a = parameter->AttributesBegin(); a != parameter->AttributesEnd(); ++a) {
            const std::string value = a->second.ToString();
            if (a->first == ATTR_NAME_ATTRIBUTE_NAME) {
                name = value;
                control.Name = value;
                control.Label = value;
                for (const CreateControlKind& kind : kCreateControlKinds)
                    if (value == kind.name) {
                        control.AppendOperationAttribute("CONTROL_TYPE", kind.controlType);
                        control.AppendOperationAttribute("DATA_TYPE", kind.dataType);
                        control.AppendOperationAttribute("CARDINALITY", "Single");
                        break;
                    }
            } else if (a->first == "ATTR_NAME_MAXIMUM_VALUE") {
                control.AppendOperationAttribute("MAXIMUM_VALUE", value);
            } else if (a->first == "ATTR_NAME_MINIMUM_VALUE") {
                control.AppendOperationAttribute("MINIMUM_VALUE", value);
            }
        }
        int index = 0;
        for (auto v = parameter->ChildrenBegin(); v != parameter->ChildrenEnd(); ++v, ++index) {
            const CapabilityHandle& choice = *v;
            if (!choice) continue;
            std::string text;
            bool isDefault = false;
            bool isCurrent = false;
            for (auto a = choice->AttributesBegin(); a != choice->AttributesEnd(); ++a) {
                const std::string value = a->second.ToString();
                if (a->first == "ATTR_NAME_DEFAULT_VALUE") {
                    isDefault = isDefault || value == "ATTR_VALUE_DEFAULT_VALUE_TRUE";
                } else if (a->first == "ATTR_NAME_CURRENT_VALUE") {
                    isCurrent = isCurrent || value == "ATTR_VALUE_CURRENT_VALUE_TRUE";
                } else if (!name.empty() && a->first == name) {
                    text = value;
                    if (name == "ATTR_NAME_RAID") {
                        raidLevel_ = text;
                        groupCount_ = 0;
                    } else if (name == "ATTR_NAME_PARITY_GROUP_COUNT") {
                        groupCount_ = Common::StringToInt(text);
                    } else if (!raidLevel_.empty() &&
                               name == "ATTR_NAME_PARITY_INITIALIZATION_METHOD") {
                        if (IsParityLevel(raidLevel_)) {
                        } else if (text == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT") {
                            text = "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT_NON_PARITY";
                        } else if (text == "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID") {
                            text = "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID_NON_PARITY";
                        }
                    } else if (!raidLevel_.empty() && name == "ATTR_NAME_STRIPE_SIZE_KB") {
                        const int stripe = Common::StringToInt(text);
                        const std::int64_t perGroup =
                            RaidDataDrivesPerGroup(DataDriveCountOf(Device), raidLevel_,
                                                   static_cast<std::uint16_t>(groupCount_));
                        const std::uint64_t full = static_cast<std::uint64_t>(
                            static_cast<std::int64_t>(stripe) * perGroup);
                        // The strip is the value; the page shows its full stripe beside it.
                        control.AddOperationAttribute("FULL_STRIPE_SIZES",
                                                      Common::UInt64ToDecimal(full));
                    }
                    control.Values.PushBack(text);
                }
            }
            if (isDefault) {
                control.AppendOperationAttribute("DEFAULT_VALUE", text);
                control.AppendOperationAttribute("DEFAULT_VALUE_INDEX", std::to_string(index));
            }
            if (isCurrent) {
                control.AppendOperationAttribute("CURRENT_VALUE", text);
                control.AppendOperationAttribute("CURRENT_VALUE_INDEX", std::to_string(index));
            }
            const OperationControlList children = GetControls(choice);
            if (!children.Empty()) control.AddValueWithChildren(text, children);
        }
        controls.PushBack(control);
    }
    return controls;
}

Common::vector<OperationButton> SALCreateLogicalDriveHandler::GetButtons() {
    return CreateVolumeButtons(operationId_, Device, "OPERATION_WRITE_DELETE_ARRAY",
                               "STR_WARNING_DELETE_NEW_ARRAY_NO_LOGICAL_DRIVE",
                               "STR_WARNING_DELETE_NEW_ARRAY_NO_LOGICAL_DRIVE_QUESTION");
}

OperationDetailsHandle SALCreateLogicalDriveHandler::PerformOperation(std::int32_t phase) {
    letters_ = KVTCOMMON::ArrayLetterCheck(Device);
    return SALOperationHandler::PerformOperation(phase);
}

void SALCreateLogicalDriveHandler::BuildResultPage(Core::OperationReturn result,
                                                   OperationDetailsHandle page) {
    if (!page) return;
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const Core::DevicePtr drive = NewLogicalDrive(result);
    const Core::DevicePtr array = drive ? drive->GetParent() : Core::DevicePtr();
    globals.OperationDeviceIds.Clear();
    globals.OperationDeviceIds.PushBack(array ? array->GetAttributeString(ATTR_NAME_UNIQUE_ID)
                                              : globals.deviceManager.GetMasterDeviceId());
    SetFollowUpOperationButtons(*page, "STR_CREATE_LOGICAL_DRIVE_SUCCESSFUL");
    if (letters_.Renamed(result))
        page->Notes.PushBack(
            OperationMessage("WARNING", "STR_CREATE_LOGICAL_DRIVE_ARRAYS_RENAMED"));
    if (drive && array) page->ReturnDevice = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    page->Status = "ExecutedWithMessage";
    page->InvalidateAllDeviceTypes();
    // The logical drive now holds the array: a later failure must not delete it.
    globals.arrayCreatedInDialogue.clear();
}

void SALCreateCacheArrayHandler::BuildResultPage(Core::OperationReturn result,
                                                 OperationDetailsHandle page) {
    if (page && ContinueWithNewArray(result, *page, Device,
                                     "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE") ==
                    NewArrayPage::NotFound)
        SALOperationHandler::BuildResultPage(result, page);
}

Common::vector<OperationButton> SALCreateCacheLunHandler::GetButtons() {
    return CreateVolumeButtons(operationId_, Device, "OPERATION_WRITE_DELETE_CACHING_ARRAY",
                               "STR_WARNING_DELETE_NEW_CACHE_ARRAY_NO_LOGICAL_DRIVE",
                               "STR_WARNING_DELETE_NEW_CACHE_ARRAY_NO_LOGICAL_DRIVE_QUESTION");
}

void SALCreateCacheLunHandler::BuildResultPage(Core::OperationReturn result,
                                               OperationDetailsHandle page) {
    if (!page) return;
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const Core::DevicePtr drive = NewLogicalDrive(result);
    const Core::DevicePtr array = drive ? drive->GetParent() : Core::DevicePtr();
    page->Status = "ExecutedWithMessage";
    page->InvalidateAllDeviceTypes();
    if (!drive || !array) {
        const std::string master = globals.deviceManager.GetMasterDeviceId();
        page->ReturnDevice = master;
        globals.OperationDeviceIds.Clear();
        globals.OperationDeviceIds.PushBack(master);
        return;
    }
    const std::string driveId = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const Core::DevicePtr started =
        globals.OperationDeviceIds.Empty()
            ? Core::DevicePtr()
            : globals.deviceManager.FindDevice(globals.OperationDeviceIds[0]);
    globals.OperationDeviceIds.Clear();
    globals.OperationDeviceIds.PushBack(array->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    if (started && started->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        SetFollowUpOperationButtons(*page, "STR_SPARE_CREATE_CACHE_LUN_SUCCESSFUL");
    } else {
        page->Notes.Clear();
        page->Notes.PushBack(OperationMessage("NOTE", "STR_EXECUTE_SUCCESS"));
        page->Buttons.Clear();
        page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    }
    page->ReturnDevice = driveId;
    page->Status = "ExecutedWithMessage";
    // The logical drive now holds the caching array: a later failure must not delete it.
    globals.arrayCreatedInDialogue.clear();
}

void SALSpareManageOperationHandler::BuildResultPage(Core::OperationReturn result,
                                                     OperationDetailsHandle page) {
    if (!page) return;
    // Spares the array has already are said so, in place of the fixed words.
    const std::string done = Core::WhatWasDoneLine(result);
    SetFollowUpOperationButtons(*page, done.empty() ? "STR_SPARE_MANAGEMENT_SUCCESSFUL" : done);
    const Common::vector<std::string>& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
    page->ReturnDevice = targets.Empty() ? std::string() : targets[0];
    page->Status = "ExecutedWithMessage";
    page->InvalidateAllDeviceTypes();
}

OperationDetailsHandle SALManageArrayAcceleratorHandler::PerformOperation(std::int32_t phase) {
    // The page offers the logical drives whose accelerator can be switched; those not ticked get
    // the other action through the second group.
    const OperationDetailsHandle fresh = GetOperationDetails();
    if (const OperationControl* offered =
            fresh ? fresh->FindControl(ATTR_NAME_UNIQUE_ID, false) : nullptr) {
        StringList offeredIds = offered->Values;
        SortStrings(offeredIds.begin(), offeredIds.end());
        StringList ticked;
        for (const auto& pair : SubmittedValues)
            if (pair.first == ATTR_NAME_UNIQUE_ID) ticked.PushBack(pair.second);
        SortStrings(ticked.begin(), ticked.end());
        for (const std::string& id : offeredIds)
            if (!std::binary_search(ticked.begin(), ticked.end(), id))
                ExtraValues.PushBack(
                    Common::pair<std::string, std::string>(ATTR_NAME_UNIQUE_ID, id));
    }
    return SALOperationHandler::PerformOperation(phase);
}

OperationDetailsHandle SALDeleteLogicalDriveHandler::PerformOperation(std::int32_t phase) {
    bool withArray = false;
    if (const Core::DevicePtr array = Device ? Device->GetParent() : Core::DevicePtr()) {
        array->Refresh();
        if (DevicesBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size() == 1) {
            OperationName = "OPERATION_WRITE_DELETE_ARRAY";
            deletedDrive_ = Device;
            Device = array;
            withArray = true;
        }
    }
    OperationDetailsHandle page = SALOperationHandler::PerformOperation(phase);
    // The array held no other logical drive and went with it: the result says so.
    if (withArray && page && page->Status == "ExecutedDelete")
        page->Notes.PushBack(OperationMessage("NOTE", "STR_DELETE_LOGICAL_DRIVE_ARRAY_DELETED"));
    return page;
}

KVTCOMMON::PickedDevice SALDeleteLogicalDriveHandler::TargetPick() const {
    return deletedDrive_ ? PickedArrayOfTarget(Device, deletedDrive_)
                         : SALOperationHandler::TargetPick();
}

}  // namespace KVTSAL
