#include "browser/src/views/SelectionChecks.h"

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

void SetReason(std::int32_t* reason, std::int32_t value) {
    if (reason) *reason = value;
}

const Common::vector<std::string>& SelectedIds() {
    return KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
}

// The selected devices the device manager knows, in selection order.
Common::vector<Core::DevicePtr> SelectedDevices() {
    Common::vector<Core::DevicePtr> devices;
    for (const std::string& id : SelectedIds())
        if (const Core::DevicePtr device = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id))
            devices.PushBack(device);
    return devices;
}

// Every selected id names a device below the master offering operationName.
bool AllBelowMasterOffer(const std::string& operationName, std::int32_t* reason) {
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    for (const std::string& id : SelectedIds()) {
        if (!master) {
            SetReason(reason, kReasonOperationNotAvailable);
            return false;
        }
        Core::DeviceFinder finder(master);
        finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
        finder.AddOperationName(operationName);
        if (!finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
            SetReason(reason, kReasonOperationNotAvailable);
            return false;
        }
    }
    return true;
}

// Drives that are not all offered: on different boot connectors, or simply not usable.
std::int32_t UnofferedReason(const Common::vector<Core::DevicePtr>& drives) {
    std::string remembered;
    for (const Core::DevicePtr& drive : drives) {
        if (!drive->HasAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR)) continue;
        const std::string connector = drive->GetAttributeString(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR);
        if (remembered.empty())
            remembered = connector;
        else if (connector != remembered)
            return kReasonIncompatiblePortTypes;
    }
    return kReasonCannotUseDrive;
}

// The maximum number of drives of the first capability node of the interface; -1 for none.
std::int32_t MaximumDrives(const Common::shared_ptr<Core::Capability>& capability,
                           const std::string& interfaceText) {
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute(ATTR_NAME_INTERFACE, Core::AttributeValue(interfaceText));
    Core::CapabilityList found;
    finder.FindAllRecursive(found);
    if (found.Empty() || !found.Front() || found.Front()->ChildCount() == 0) return 0;
    const Common::shared_ptr<Core::Capability> child = *found.Front()->ChildrenBegin();
    if (!child || !child->HasAttribute(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM)) return -1;
    return Common::StringToInt(child->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM));
}

}  // namespace

std::string FindCapabilityPath(Common::shared_ptr<Core::Capability> capability,
                               const std::string& attributeName, const std::string& value) {
    Core::CapabilityFinder finder(capability);
    finder.AddAttribute(attributeName, Core::AttributeValue(value));
    Core::CapabilityList found;
    Common::list<std::string> paths;
    finder.FindAllWithPaths(found, paths);
    if (found.Empty() || !found.Front() || paths.Empty()) return std::string();
    return paths.Front();
}

bool CanCreateArrayFromSelection(std::string& groupPath, std::int32_t* reason,
                                 std::string operationName) {
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    const Common::vector<Core::DevicePtr> drives = SelectedDevices();
    if (!master || drives.Empty() || !master->HasOperation(operationName)) {
        SetReason(reason, kReasonOperationNotAvailable);
        return false;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = master->GetOperation(operationName);
    const Common::shared_ptr<Core::Capability> capability =
        operation ? operation->GetCapability(master) : Common::shared_ptr<Core::Capability>();

    bool mixed = false;
    for (std::size_t i = 0; i < drives.Size(); ++i) {
        const std::string id = drives[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const std::string path = FindCapabilityPath(capability, ATTR_NAME_UNIQUE_ID, id);
        if (path.empty()) {
            SetReason(reason, UnofferedReason(drives));
            return false;
        }
        const std::string group =
            path.size() > id.size() ? path.substr(0, path.size() - id.size()) : std::string();
        if (i == 0)
            groupPath = group;
        else if (group != groupPath)
            mixed = true;
    }
    if (mixed) {
        SetReason(reason, kReasonIncompatibleDrives);
        return false;
    }
    const std::int32_t maximum =
        MaximumDrives(capability, drives[0]->GetAttributeString(ATTR_NAME_INTERFACE));
    if (maximum >= 1 && static_cast<std::size_t>(maximum) < drives.Size()) {
        SetReason(reason, kReasonExceedMaxDrives);
        return false;
    }
    return true;
}

bool CanBlinkSelection(std::int32_t* reason) {
    if (SelectedIds().Empty()) {
        SetReason(reason, kReasonOperationNotAvailable);
        return false;
    }
    return AllBelowMasterOffer(OPERATION_WRITE_DEVICE_BLINK, reason);
}

bool CanEraseSelection(std::int32_t* reason, const std::string& operationName) {
    const bool erase = operationName == OPERATION_WRITE_ERASE_DRIVE ||
                       operationName == OPERATION_WRITE_ENABLE_ERASED_DRIVE ||
                       operationName == OPERATION_WRITE_STOP_DRIVE_ERASE;
    if (SelectedIds().Size() < 2 || !erase) {
        SetReason(reason, kReasonOperationNotAvailable);
        return false;
    }
    return AllBelowMasterOffer(operationName, reason);
}

const char* ReasonKey(std::int32_t reason) {
    switch (reason) {
        case kReasonIncompatibleDrives:
            return "STR_CANNOT_CREATE_ARRAY_INCOMPATIBLE_DRIVES";
        case kReasonCannotUseDrive:
            return "STR_CANNOT_CREATE_ARRAY_CANNOT_USE_DRIVE";
        case kReasonExceedMaxDrives:
            return "STR_CANNOT_CREATE_ARRAY_EXCEED_MAX_NUM_DRIVES";
        case kReasonIncompatiblePortTypes:
            return "STR_CANNOT_CREATE_ARRAY_INCOMPATIBLE_PORT_TYPES";
        default:
            return "STR_CANNOT_CREATE_ARRAY_OPERATION_NOT_AVAILABLE";
    }
}

}  // namespace KVTSAL
