#include "browser/src/views/PerTypeListings.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"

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

// Every device of the type below the root, in finder order, appended and registered.
void AppendAllOfType(const char* type, Common::vector<std::string>& ids) {
    const DeviceHandle root = Manager().GetRootDevice();
    if (!root) return;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, 2);
    for (const DeviceHandle& device : found) AppendAndRegister(device, ids);
}

}  // namespace

void EnumerateControllerIds(Common::vector<std::string>& ids) {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().selectedDeviceIds;
    if (selected.Size() > 1) return;
    if (selected.Size() == 0) {
        AppendAllOfType(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, ids);
        AppendAllOfType(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER, ids);
        return;
    }
    const DeviceHandle device = Manager().FindDevice(selected[0]);
    if (!device) return;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        ids.PushBack(selected[0]);
        Manager().AddDevice(selected[0], device);
    } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) ||
               device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
        AppendAndRegister(device->GetParent(), ids);
    }
}

void EnumerateHostBusAdapterIds(Common::vector<std::string>& ids) {
    if (KVTSAL_PRIVATE::Globals().selectedDeviceIds.Size() != 0) return;
    AppendAllOfType(ATTR_VALUE_TYPE_HBA, ids);
}

void EnumerateArrayIds(Common::vector<std::string>&) {}
void RegisterUnassignedDrivesOfSingleController(Common::vector<std::string>&) {}
void EnumerateAssignedDriveIds(Common::vector<std::string>&) {}
void EnumerateConfiguredDriveIds(Common::vector<std::string>&) {}
void EnumeratePhysicalDriveIds(Common::vector<std::string>&) {}
void EnumeratePhysicalDeviceIds(Common::vector<std::string>&) {}
void EnumerateLogicalDriveIds(Common::vector<std::string>&) {}
void EnumeratePartitionIds(Common::vector<std::string>&) {}
void EnumerateCacheManagerIds(Common::vector<std::string>&) {}
void EnumerateCacheIds(Common::vector<std::string>&) {}
void EnumerateStorageEnclosureIds(Common::vector<std::string>&) {}
void EnumeratePortIds(Common::vector<std::string>&) {}
void EnumerateTapeDriveIds(Common::vector<std::string>&) {}
void EnumerateCachingArrayIds(Common::vector<std::string>&) {}
void EnumerateSolidStateDeviceIds(Common::vector<std::string>&) {}
void EnumerateNVMeSlotIds(Common::vector<std::string>&) {}

void BuildDriveInterfaceFilter(const Common::vector<std::string>&, DeviceFilter&) {}
void BuildAssignedDriveSortLists(DeviceFilter&) {}
void GetConfiguredDriveSortLists(DeviceFilter&) {}
void GetArraySortLists(DeviceFilter&) {}
void BuildPhysicalDeviceSortLists(DeviceFilter&) {}
void GetLogicalDriveSortLists(DeviceFilter&) {}
void GetCacheSortLists(DeviceFilter&) {}

}  // namespace KVTSAL
