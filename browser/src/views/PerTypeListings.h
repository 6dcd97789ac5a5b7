// The per-type listings of the device tree and the sort-list builders of the per-type views.
//
// Each listing appends the ids of its entries for the current selection (nothing when more than
// one device is selected) and registers every id it returns with the device manager; a selected id
// naming no device lists nothing:
// - EnumerateControllerIds: one selected device: its id when it is an array controller, its
//   parent controller's id when it is an array or a storage enclosure; nothing selected: every
//   array controller and every failed array controller below the root, by slot (SortDevicesBySlot:
//   "10" before "2", a controller without a slot keeps its place).
// - EnumerateHostBusAdapterIds: only with nothing selected: every host bus adapter below the
//   root, in finder order.
// - EnumerateArrayIds: a selected controller's arrays, a selected array itself; nothing selected:
//   the arrays of every (not failed) array controller, controllers by slot.
// - RegisterUnassignedDrivesOfSingleController: the unassigned-drive association of the one
//   selected controller.
// - EnumerateLogicalDriveIds: those of a selected controller or array; nothing selected: of every
//   (not failed) array controller in finder order. EnumeratePartitionIds: of a selected logical
//   drive.
// - EnumeratePortIds, EnumerateTapeDriveIds: of a selected controller (tapes: or array); nothing
//   selected: of every array controller in finder order.
// - EnumerateSolidStateDeviceIds: the SSDs of a selected controller by port, box and bay, of a
//   selected host bus adapter by serial number; nothing selected: selects each controller (slot
//   order) and then each adapter in turn (which may reenumerate it), lists its SSDs, and clears
//   the selection at the end.
// - EnumerateNVMeSlotIds: every NVMe slot of the machine by id bytes, unless several devices are
//   selected.
// - EnumerateAssignedDriveIds: of the one selected controller, array by array its data drives,
//   then its spares (a spare of several arrays once per array).
// - EnumerateConfiguredDriveIds: of the one selected controller, its logical drives, its data
//   drives that belong to an array other than a caching one, then its spares.
// - EnumeratePhysicalDriveIds, EnumeratePhysicalDeviceIds: the drives (then the enclosures) of
//   the one selected controller or host bus adapter. EnumerateStorageEnclosureIds: of a selected
//   controller; nothing selected: of every array controller in finder order.
// The cache listings and the cache sort lists are described in CacheNodes.h, the other sort-list
// builders in SortListBuilders.h.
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
void BuildAssignedDriveSortLists(DeviceFilter& filter);
void GetConfiguredDriveSortLists(DeviceFilter& filter);
void GetArraySortLists(DeviceFilter& filter);
void BuildPhysicalDeviceSortLists(DeviceFilter& filter);
void GetLogicalDriveSortLists(DeviceFilter& filter);
void GetCacheSortLists(DeviceFilter& filter);

}  // namespace KVTSAL
