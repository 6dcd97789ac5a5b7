// The per-type listings of the device tree and the sort-list builders of the per-type views.
//
// Each listing appends the ids of its entries for the current selection (nothing when more than
// one device is selected) and registers every id it returns with the device manager:
// - EnumerateControllerIds: one selected device: its id when it is an array controller, its
//   parent controller's id when it is an array or a storage enclosure; nothing selected: every
//   array controller, then every failed array controller, below the root in finder order.
// - EnumerateHostBusAdapterIds: only with nothing selected: every host bus adapter below the
//   root, in finder order.
// The other listings and the sort-list builders are not built yet: they list nothing and leave
// the filter as it is.
//
// Thread-safety: as the device manager (one request at a time).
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
void BuildDriveInterfaceFilter(const Common::vector<std::string>& ids, DeviceFilter& filter);
void BuildAssignedDriveSortLists(DeviceFilter& filter);
void GetConfiguredDriveSortLists(DeviceFilter& filter);
void GetArraySortLists(DeviceFilter& filter);
void BuildPhysicalDeviceSortLists(DeviceFilter& filter);
void GetLogicalDriveSortLists(DeviceFilter& filter);
void GetCacheSortLists(DeviceFilter& filter);

}  // namespace KVTSAL
