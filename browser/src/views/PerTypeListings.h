// The per-type listings of the device tree and the sort-list builders of the per-type views. Each
// listing appends its entries' ids for the current selection and registers each with the device
// manager; with more than one device selected, or a selected id naming no device, it lists nothing.
// One selected device lists its own entries; nothing selected lists those of every array controller
// (controllers and arrays by slot, SortDevicesBySlot; otherwise finder order) or of every HBA.
// EnumerateSolidStateDeviceIds with nothing selected selects each controller and adapter in turn
// (which may reenumerate) and clears the selection at the end. Assigned drives list array by array,
// data drives then spares (a spare once per array).
// Cache listings are in CacheNodes.h, the other sort-list builders in SortListBuilders.h. One
// request at a time.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

void EnumerateControllerIds(Common::vector<std::string>& ids);
void EnumerateHostBusAdapterIds(Common::vector<std::string>& ids);
void EnumerateArrayIds(Common::vector<std::string>& ids);
void RegisterUnassignedDrivesOfSingleController(Common::vector<std::string>& ids);
void EnumerateAssignedDriveIds(Common::vector<std::string>& ids);
void EnumerateConfiguredDriveIds(Common::vector<std::string>& ids);
void EnumeratePhysicalDriveIds(Common::vector<std::string>& ids);
void EnumeratePhysicalDeviceIds(Common::vector<std::string>& ids);
void EnumerateLogicalDriveIds(Common::vector<std::string>& ids);
void EnumeratePartitionIds(Common::vector<std::string>& ids);
void EnumerateCacheManagerIds(Common::vector<std::string>& ids);
void EnumerateCacheIds(Common::vector<std::string>& ids);
void EnumerateStorageEnclosureIds(Common::vector<std::string>& ids);
void EnumeratePortIds(Common::vector<std::string>& ids);
void EnumerateTapeDriveIds(Common::vector<std::string>& ids);
void EnumerateCachingArrayIds(Common::vector<std::string>& ids);
void RegisterEncryptionManagerOfSingleController(Common::vector<std::string>& ids);
void EnumerateSolidStateDeviceIds(Common::vector<std::string>& ids);
void EnumerateNVMeSlotIds(Common::vector<std::string>& ids);

// Sort-list builders, each over the ids of its type's listing.
void BuildAssignedDriveSortLists(DeviceFilter& filter);
void GetConfiguredDriveSortLists(DeviceFilter& filter);
void GetArraySortLists(DeviceFilter& filter);
void BuildPhysicalDeviceSortLists(DeviceFilter& filter);
void GetLogicalDriveSortLists(DeviceFilter& filter);
void GetCacheSortLists(DeviceFilter& filter);

}  // namespace KVTSAL
