#include "browser/src/views/PerTypeListings.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

KVTSAL_PRIVATE::_SALDeviceManager& Manager() {
    return KVTSAL_PRIVATE::Globals().deviceManager;
}

// Appends the id of device and registers it under that id.
void AppendAndRegister(const DeviceHandle& device, Common::vector<std::string>& ids) {
    if (!device) return;
    const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    ids.PushBack(id);
    Manager().AddDevice(id, device);
}

// Every device of the type below start, in finder order.
Core::DeviceList FindAllOfType(const DeviceHandle& start, const char* type) {
    Core::DeviceList found;
    if (!start) return found;
    Core::DeviceFinder finder(start);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    finder.FindAll(found, 2);
    return found;
}

Core::DeviceList FindAllBelowRoot(const char* type) {
    return FindAllOfType(Manager().GetRootDevice(), type);
}

const Common::vector<std::string>& Selection() {
    return KVTSAL_PRIVATE::Globals().selectedDeviceIds;
}

// The one selected device; empty with no or several devices selected, or an id naming nothing.
DeviceHandle SingleSelectedDevice() {
    if (Selection().Size() != 1) return DeviceHandle();
    return Manager().FindDevice(Selection()[0]);
}

bool IsOfType(const DeviceHandle& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

bool IsSolidStateDrive(const DeviceHandle& drive) {
    const std::string interfaceType = drive->GetAttributeString(ATTR_NAME_INTERFACE);
    return interfaceType == ATTR_VALUE_INTERFACE_SAS_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_SATA_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_NVME_SSD ||
           interfaceType == ATTR_VALUE_INTERFACE_NVME_SSD_4K;
}

// The solid-state drives below the one selected controller or host bus adapter.
void AppendSolidStateDrivesOfSelection(Common::vector<std::string>& ids) {
    const DeviceHandle device = SingleSelectedDevice();
    Core::DeviceList drives;
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        drives = FindAllOfType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        SortDevicesByPortBoxBay(drives.Begin(), drives.End());
    } else if (IsOfType(device, ATTR_VALUE_TYPE_HBA)) {
        drives = FindAllOfType(device, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE);
        SortDevicesBySerialNumber(drives.Begin(), drives.End());
    }
    for (const DeviceHandle& drive : drives)
        if (drive && IsSolidStateDrive(drive)) AppendAndRegister(drive, ids);
}

}  // namespace

// Controllers without a slot keep their place (see CompareSlot).
void EnumerateControllerIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        Core::DeviceList controllers = FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        for (const DeviceHandle& failed : FindAllBelowRoot(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER))
            controllers.PushBack(failed);
        SortDevicesBySlot(controllers.Begin(), controllers.End());
        for (const DeviceHandle& controller : controllers) AppendAndRegister(controller, ids);
        return;
    }
    const DeviceHandle device = SingleSelectedDevice();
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
    for (const DeviceHandle& adapter : FindAllBelowRoot(ATTR_VALUE_TYPE_HBA))
        AppendAndRegister(adapter, ids);
}

void EnumerateArrayIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        Core::DeviceList controllers = FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        SortDevicesBySlot(controllers.Begin(), controllers.End());
        for (const DeviceHandle& controller : controllers)
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_ARRAY, ids);
        return;
    }
    const DeviceHandle device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_ARRAY, ids);
    } else if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
        ids.PushBack(Selection()[0]);
        Manager().AddDevice(Selection()[0], device);
    }
}

void RegisterUnassignedDrivesOfSingleController(Common::vector<std::string>& ids) {
    const DeviceHandle device = SingleSelectedDevice();
    if (!IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        !device->HasAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE))
        return;
    const Common::shared_ptr<Core::DeviceAssociation> unassigned =
        device->GetAssociation(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE);
    if (!unassigned) return;
    for (auto it = unassigned->DevicesBegin(); it != unassigned->DevicesEnd(); ++it)
        AppendAndRegister(*it, ids);
}

void EnumerateAssignedDriveIds(Common::vector<std::string>&) {}
void EnumerateConfiguredDriveIds(Common::vector<std::string>&) {}
void EnumeratePhysicalDriveIds(Common::vector<std::string>&) {}
void EnumeratePhysicalDeviceIds(Common::vector<std::string>&) {}
void EnumerateLogicalDriveIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        // Search order, not slot order.
        for (const DeviceHandle& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ids);
        return;
    }
    const DeviceHandle device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        IsOfType(device, ATTR_VALUE_TYPE_ARRAY))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ids);
}

void EnumeratePartitionIds(Common::vector<std::string>& ids) {
    const DeviceHandle device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_DISK_EXTENT, ids);
}
void EnumerateCacheManagerIds(Common::vector<std::string>&) {}
void EnumerateCacheIds(Common::vector<std::string>&) {}
void EnumerateStorageEnclosureIds(Common::vector<std::string>&) {}
void EnumeratePortIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        for (const DeviceHandle& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_PORT, ids);
        return;
    }
    const DeviceHandle device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_PORT, ids);
}

void EnumerateTapeDriveIds(Common::vector<std::string>& ids) {
    if (Selection().Size() > 1) return;
    if (Selection().Size() == 0) {
        for (const DeviceHandle& controller : FindAllBelowRoot(ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            CollectChildDeviceIds(controller, ATTR_VALUE_TYPE_TAPE_DRIVE, ids);
        return;
    }
    const DeviceHandle device = SingleSelectedDevice();
    if (IsOfType(device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
        IsOfType(device, ATTR_VALUE_TYPE_ARRAY))
        CollectChildDeviceIds(device, ATTR_VALUE_TYPE_TAPE_DRIVE, ids);
}
void EnumerateCachingArrayIds(Common::vector<std::string>&) {}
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
    for (const DeviceHandle& slot : slots) AppendAndRegister(slot, ids);
}

void BuildDriveInterfaceFilter(const Common::vector<std::string>&, DeviceFilter&) {}
void BuildAssignedDriveSortLists(DeviceFilter&) {}
void GetConfiguredDriveSortLists(DeviceFilter&) {}
void GetArraySortLists(DeviceFilter&) {}
void BuildPhysicalDeviceSortLists(DeviceFilter&) {}
void GetLogicalDriveSortLists(DeviceFilter&) {}
void GetCacheSortLists(DeviceFilter&) {}

}  // namespace KVTSAL
