#include "browser/src/views/DeviceTreeListing.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/PerTypeListings.h"

namespace KVTSAL {

namespace {

using Listing = void (*)(Common::vector<std::string>&);

struct ListingRow {
    const char* typeName;
    Listing listing;
};

const ListingRow kListings[] = {
    {kTypeQuorvexController, &EnumerateControllerIds},
    {kTypeHostBusAdapter, &EnumerateHostBusAdapterIds},
    {kTypeLogicalArray, &EnumerateArrayIds},
    {kTypeUnassignedDrive, &RegisterUnassignedDrivesOfSingleController},
    {kTypeAssignedDrive, &EnumerateAssignedDriveIds},
    {kTypeConfiguredDrive, &EnumerateConfiguredDriveIds},
    {kTypePhysicalDrive, &EnumeratePhysicalDriveIds},
    {kTypePhysicalDevices, &EnumeratePhysicalDeviceIds},
    {kTypeLogicalDrive, &EnumerateLogicalDriveIds},
    {kTypeLogicalDrivePartition, &EnumeratePartitionIds},
    {kTypeCacheManager, &EnumerateCacheManagerIds},
    {kTypeCache, &EnumerateCacheIds},
    {kTypeStorageEnclosure, &EnumerateStorageEnclosureIds},
    {kTypePort, &EnumeratePortIds},
    {kTypeTapeDrive, &EnumerateTapeDriveIds},
    {kTypeLumbrelArray, &EnumerateCachingArrayIds},
    {kTypeEncryptionManager, &RegisterEncryptionManagerOfSingleController},
    {kTypeSolidStateDevice, &EnumerateSolidStateDeviceIds},
    {kTypeNvmeSlotDevice, &EnumerateNVMeSlotIds},
};

bool IdEndsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    return text.size() >= 4 && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The manager's device of id, else the first device below the root with that unique id.
Core::DevicePtr ResolveDevice(const std::string& id) {
    KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    if (Core::DevicePtr device = manager.FindDevice(id)) return device;
    const Core::DevicePtr root = manager.GetRootDevice();
    if (!root) return Core::DevicePtr();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(id));
    return finder.FindFirst(2);
}

// Some logical drive at or below device is unsupported on its controller.
bool HasUnsupportedLogicalDrive(const Core::DevicePtr& device) {
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_STATUS,
                        Core::AttributeValue(ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER));
    return static_cast<bool>(finder.FindFirst(2));
}

}  // namespace

Common::vector<std::string> EnumerateAvailableDeviceTypes() {
    return {kTypeQuorvexController, kTypeHostBusAdapter,   kTypeLogicalArray,
            kTypeLogicalDrive,      kTypeSolidStateDevice, kTypeUnassignedDrive,
            kTypeAssignedDrive,     kTypeConfiguredDrive,  kTypeCacheManager,
            kTypeLumbrelArray,      kTypeLumbrel,          kTypeEncryptionManager,
            kTypeNvmeSlotDevice};
}

Common::vector<std::string> EnumerateDevices(const std::string& typeName) {
    KVTSAL_PRIVATE::Globals().deviceManager.EnumerateDevices(typeName);
    return ListDevices(typeName);
}

Common::vector<std::string> ListDevices(const std::string& typeName) {
    Common::vector<std::string> ids;
    for (const ListingRow& row : kListings) {
        if (typeName != row.typeName) continue;
        row.listing(ids);
        break;
    }
    KVTSAL_PRIVATE::LogSALEvent({}, 5);
    return ids;
}

Common::vector<std::string> EnumerateAllowedDeviceTasks(const std::string& id) {
    Common::vector<std::string> tasks;
    if (GetBrowserDeviceType(id) == kTypeQuorvexController &&
        KVTSAL_PRIVATE::Globals().deviceManager.AcquireDeviceLock(ResolveDevice(id), false))
        tasks.PushBack(kTaskConfiguration);
    tasks.PushBack(kTaskDiagnostics);
    return tasks;
}

std::string GetBrowserDeviceType(const std::string& id) {
    const Core::DevicePtr device = ResolveDevice(id);
    if (!device) return std::string();
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        if (IdEndsWith(id, ":CM")) return kTypeCacheManager;
        if (IdEndsWith(id, ":EM")) return kTypeEncryptionManager;
        return kTypeQuorvexController;
    }
    if (type == ATTR_VALUE_TYPE_HBA) return kTypeHostBusAdapter;
    if (type == ATTR_VALUE_TYPE_ARRAY)
        return Schema::IsCacheArray(device) ? kTypeLumbrelArray : kTypeLogicalArray;
    if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE)
        return device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                       ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE)
                   ? kTypeLumbrel
                   : kTypeLogicalDrive;
    if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
        return Schema::IsUnassignedDrive(device) ? kTypeUnassignedDrive : kTypeAssignedDrive;
    if (type == ATTR_VALUE_TYPE_PORT) return kTypePort;
    return type;
}

void CollectChildDeviceIds(Core::DevicePtr device, const std::string& typeValue,
                           Common::vector<std::string>& ids) {
    if (!device) return;
    Core::DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(typeValue));
    Core::DeviceList found;
    finder.FindAll(found, 2);
    KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const Core::DevicePtr& child : found) {
        if (!child) continue;
        const std::string id = child->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        bool listed = true;
        if (typeValue == ATTR_VALUE_TYPE_ARRAY && Schema::IsCacheArray(child))
            listed = HasUnsupportedLogicalDrive(child);
        else if (typeValue == ATTR_VALUE_TYPE_LOGICAL_DRIVE &&
                 child->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                        ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
            listed = child->AttributeEquals(ATTR_NAME_STATUS,
                                            ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER);
        if (listed) ids.PushBack(id);
        manager.AddDevice(id, child);
    }
}

bool IsControllerInHBAMode(Core::DevicePtr controller) {
    if (!controller) return false;
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA))
        return true;
    const Core::DeviceList ports = KeptPortsBelow(controller);
    // A controller without ports shows no sign of HBA mode.
    if (ports.Empty()) return false;
    for (const Core::DevicePtr& port : ports)
        if (!port || !port->AttributeEquals(ATTR_NAME_PORT_MODE, ATTR_VALUE_PORT_MODE_HBA))
            return false;
    return true;
}

}  // namespace KVTSAL
