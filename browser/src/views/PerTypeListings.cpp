#include "browser/src/views/PerTypeListings.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

KVTSAL_PRIVATE::_SALDeviceManager& Manager() {
    return KVTSAL_PRIVATE::Globals().deviceManager;
}

// Appends the id of device and registers it under that id.
void AppendAndRegister(const Core::DevicePtr& device, Common::vector<std::string>& ids) {
    if (!device) return;
    const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    ids.PushBack(id);
    Manager().AddDevice(id, device);
}

// Every device below start whose attribute name has that text, in finder order.
Core::DeviceList FindAllWith(const Core::DevicePtr& start, const char* name, const char* value) {
    Core::DeviceList found;
    if (!start) return found;
    Core::DeviceFinder finder(start);
    finder.AddAttribute(name, Core::AttributeValue(value));
    finder.FindAll(found, 2);
    return found;
}

// Every device of the type below start, in finder order.
Core::DeviceList FindAllOfType(const Core::DevicePtr& start, const char* type) {
    return FindAllWith(start, ATTR_NAME_TYPE, type);
}

Core::DeviceList FindAllBelowRoot(const char* type) {
    return FindAllOfType(Manager().GetRootDevice(), type);
}

const Common::vector<std::string>& Selection() {
    return KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
}

// The one selected device; empty with no or several devices selected, or an id naming nothing.
Core::DevicePtr SingleSelectedDevice() {
    if (Selection().Size() != 1) return Core::DevicePtr();
    return Manager().FindDevice(Selection()[0]);
}

bool IsOfType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// The one selected device when it is an array controller.
Core::DevicePtr SelectedController() {
    const Core::DevicePtr device = SingleSelectedDevice();
    return IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ? device : Core::DevicePtr();
}

// The one selected device when it holds drives, with the type of its drives: an array
// controller's physical drives, a host bus adapter's drives reached without a RAID controller.
Core::DevicePtr SelectedDriveHolder(const char*& driveType) {
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        driveType = ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
        return device;
    }
    if (IsOfType(device, ATTR_VALUE_TYPE_HBA)) {
        driveType = ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE;
        return device;
    }
    return Core::DevicePtr();
}

bool IsSolidStateDrive(const Core::DevicePtr& drive) {
    const std::string interfaceType = drive->GetAttributeString(ATTR_NAME_INTERFACE);
    return interfaceType == ATTR_VALUE_INTERFACE_SAS_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_SATA_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_NVME_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// The solid-state drives below the one selected controller or host bus adapter.
void AppendSolidStateDrivesOfSelection(Common::vector<std::string>& ids) {
    const Core::DevicePtr device = SingleSelectedDevice();
    Core::DeviceList drives;
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        drives = FindAllOfType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        SortDevicesByPortBoxBay(drives.Begin(), drives.End());
    } else if (IsOfType(device, ATTR_VALUE_TYPE_HBA)) {
        drives = FindAllOfType(device, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE);
        SortDevicesBySerialNumber(drives.Begin(), drives.End());
    }
    for (const Core::DevicePtr& drive : drives)
        if (drive && IsSolidStateDrive(drive)) AppendAndRegister(drive, ids);
}

// The controller's arrays in letter (number) order: a reenumeration that re-letters arrays keeps
// the tree's devices where they were, so the tree's own order can be A, C, B.
void AppendArraysByLetter(const Core::DevicePtr& controller, Common::vector<std::string>& ids) {
    Common::vector<std::string> found;
    CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_ARRAY, found);
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    for (const std::string& id : found) {
        const Core::DevicePtr array = Manager().FindDevice(id);
        std::uint64_t number = std::numeric_limits<std::uint64_t>::max();
        if (array && array->HasAttribute(ATTR_NAME_ARRAY_NUMBER))
            Common::ParseUInt64(number, array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
        numbered.emplace_back(number, id);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : numbered) ids.PushBack(entry.second);
}

}  // namespace

// Controllers without a slot keep their place (see CompareSlot).
void EnumerateControllerIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        Core::DeviceList controllers = FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        for (const Core::DevicePtr& failed :
             FindAllBelowRoot(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER))
            controllers.PushBack(failed);
        SortDevicesBySlot(controllers.Begin(), controllers.End());
        for (const Core::DevicePtr& controller : controllers) AppendAndRegister(controller, ids);
        return;
    }
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        ids.PushBack(Selection()[0]);
        Manager().AddDevice(Selection()[0], device);
    } else if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY) ||
               IsOfType(device, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
        // An array or enclosure without a parent lists nothing.
        AppendAndRegister(device->GetParent(), ids);
    }
}

void EnumerateHostBusAdapterIds(Common::vector<std::string>& ids) {
    if (Selection().Size() != 0) return;
    for (const Core::DevicePtr& adapter : FindAllBelowRoot(ATTR_VALUE_TYPE_HBA))
        AppendAndRegister(adapter, ids);
}

void EnumerateArrayIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        Core::DeviceList controllers = FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        SortDevicesBySlot(controllers.Begin(), controllers.End());
        for (const Core::DevicePtr& controller : controllers) AppendArraysByLetter(controller, ids);
        return;
    }
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        AppendArraysByLetter(device, ids);
    } else if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
        ids.PushBack(Selection()[0]);
        Manager().AddDevice(Selection()[0], device);
    }
}

void RegisterUnassignedDrivesOfSingleController(Common::vector<std::string>& ids) {
    const Core::DevicePtr device = SingleSelectedDevice();
    if (!IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        !device->HasAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE))
        return;
    const Common::shared_ptr<Core::DeviceAssociation> unassigned =
        device->GetAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE);
    if (!unassigned) return;
    for (auto it = unassigned->DevicesBegin(); it != unassigned->DevicesEnd(); ++it)
        AppendAndRegister(*it, ids);
}

// Data drives, then spares, array by array; a spare of several arrays once per array.
void EnumerateAssignedDriveIds(Common::vector<std::string>& ids) {
    const Core::DevicePtr controller = SelectedController();
    for (const Core::DevicePtr& array : FindAllOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        if (!array) continue;
        for (const char* name : {ASSOCIATION_DATA_DRIVE, ASSOCIATION_SPARE_DRIVE}) {
            if (!array->HasAssociation(name)) continue;
            const Common::shared_ptr<Core::DeviceAssociation> drives = array->GetAssociation(name);
            if (!drives) continue;
            for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it)
                AppendAndRegister(*it, ids);
        }
    }
}

// Logical drives, then data drives (not those of caching arrays), then spares.
void EnumerateConfiguredDriveIds(Common::vector<std::string>& ids) {
    const Core::DevicePtr controller = SelectedController();
    if (!controller) return;
    CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ids);
    for (const Core::DevicePtr& drive :
         FindAllWith(controller, ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA)) {
        if (!drive) continue;
        Core::DevicePtr array = FirstAssociatedDevice(drive, ASSOCIATION_DATA_DRIVE);
        if (!array) array = FirstAssociatedDevice(drive, ASSOCIATION_TRANSIENT_DATA_DRIVE);
        const std::string id = drive->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        Manager().AddDevice(id, drive);
        if (array && !Schema::IsCacheArray(array)) ids.PushBack(id);
    }
    for (const Core::DevicePtr& spare :
         FindAllWith(controller, ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE))
        AppendAndRegister(spare, ids);
}

// A host bus adapter's drives are listed as a controller's are: the tree shows every drive below
// it, not only its solid-state ones.
void EnumeratePhysicalDriveIds(Common::vector<std::string>& ids) {
    const char* driveType = nullptr;
    if (const Core::DevicePtr holder = SelectedDriveHolder(driveType))
        CollectChildDeviceIds(holder, driveType, ids);
}

// The drives first, so a drive's index is the same as in the physical-drive list.
void EnumeratePhysicalDeviceIds(Common::vector<std::string>& ids) {
    const char* driveType = nullptr;
    if (const Core::DevicePtr holder = SelectedDriveHolder(driveType)) {
        CollectChildDeviceIds(holder, driveType, ids);
        CollectChildDeviceIds(holder, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, ids);
    }
}

void EnumerateLogicalDriveIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        // Search order, not slot order.
        for (const Core::DevicePtr& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ids);
        return;
    }
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        IsOfType(device, ATTR_VALUE_TYPE_ARRAY))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ids);
}

void EnumeratePartitionIds(Common::vector<std::string>& ids) {
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_DISK_EXTENT, ids);
}
void EnumerateStorageEnclosureIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        for (const Core::DevicePtr& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, ids);
        return;
    }
    if (const Core::DevicePtr controller = SelectedController())
        CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, ids);
}
void EnumeratePortIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        for (const Core::DevicePtr& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_PORT, ids);
        return;
    }
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_PORT, ids);
}

void EnumerateTapeDriveIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        for (const Core::DevicePtr& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_TAPE_DRIVE, ids);
        return;
    }
    const Core::DevicePtr device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        IsOfType(device, ATTR_VALUE_TYPE_ARRAY))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_TAPE_DRIVE, ids);
}
// With nothing selected, selects each controller and adapter in turn (which may reenumerate it)
// and clears the selection at the end.
void EnumerateSolidStateDeviceIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 1) {
        AppendSolidStateDrivesOfSelection(ids);
        return;
    }
    Common::vector<std::string> masters;
    EnumerateControllerIds(masters);
    EnumerateHostBusAdapterIds(masters);
    for (const std::string& id : masters)
        if (Manager().SelectDevice(id)) AppendSolidStateDrivesOfSelection(ids);
    Manager().ClearDeviceSelection();
}

// The whole machine's slots, in the byte order of their ids, whatever one device is selected.
void EnumerateNVMeSlotIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    Core::DeviceList slots = FindAllBelowRoot(ATTR_VALUE_TYPE_NVME_SLOT);
    SortDevicesByUniqueId(slots.Begin(), slots.End());
    for (const Core::DevicePtr& slot : slots) AppendAndRegister(slot, ids);
}

}  // namespace KVTSAL
