// The per-type builders of details pages, one per device kind: Build<kind>Details (device, level)
// gives "L0" (the tree entry) at level 0 and above, its detail groups at level 3 and above, and
// no "L0" below 0. None reports a failure.
//
// The cache manager and controller cache pages: CacheNodes.h; the physical drive page:
// PhysicalDriveDetails.h.
//
// BuildControllerDetails: its UBM backplanes (below its SEPs) at every level, so level -1 gives
// them alone; at level 3 and above it runs the manufacturing-data read when offered.
// BuildArrayDetails and BuildLogicalDriveDetails: nothing below level 0. The controller, array
// and logical-drive entries count the status messages of their whole subtree for the overlay,
// which registers the devices below with the device manager.
//
// BuildNVMeControllerDetails: the tree entry of a host bus adapter (marketing name or
// "ATTR_VALUE_TYPE_HBA"; an NVMe adapter's label is "Standard NVM Express Controller") at every
// level from 0. BuildPortDetails: "STR_PORT_NAME" label and mode ("_SHORT", with the pending mode
// while a change waits), then "STR_PORT_DETAILS". BuildNVMeSlotDetails: the id as label; at level
// 3 and above it reenumerates the whole tree before its "STR_NVME_SLOT_DETAILS" rows.
#pragma once

#include <cstdint>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DevicePtr.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

DetailsPage BuildArrayDetails(Core::DevicePtr array, std::int32_t level);
DetailsPage BuildCacheManagerDetails(Core::DevicePtr controller, std::int32_t level);
DetailsPage BuildControllerCacheDetails(Core::DevicePtr controller, std::int32_t level);
DetailsPage BuildControllerDetails(Core::DevicePtr controller, std::int32_t level);
DetailsPage BuildEncryptionManagerDetails(Core::DevicePtr controller, std::int32_t level);
DetailsPage BuildLogicalDriveDetails(Core::DevicePtr logicalDrive, std::int32_t level);
DetailsPage BuildNVMeControllerDetails(Core::DevicePtr adapter, std::int32_t level);
DetailsPage BuildNVMeSlotDetails(Core::DevicePtr slot, std::int32_t level);
DetailsPage BuildPartitionDetails(Core::DevicePtr device, std::int32_t level);
DetailsPage BuildPhysicalDriveDetails(Core::DevicePtr drive, std::int32_t level);
DetailsPage BuildPortDetails(Core::DevicePtr port, std::int32_t level);
DetailsPage BuildStorageEnclosureDetails(Core::DevicePtr enclosure, std::int32_t level);
DetailsPage BuildTapeDriveDetails(Core::DevicePtr drive, std::int32_t level);
DetailsPage BuildUBMBackplaneDetails(Core::DevicePtr backplane, std::int32_t level);
// The page of a multi-selection of unassigned drives: "STR_LESS_INFO" with "STR_SELECTED", then
// "STR_SIZE" (the smallest drive times their number) when an array can be created, else
// "STR_INFORMATION" (why not) when no operation page or the create-array or move page is open,
// else nothing (views/UnassignedDriveSelection.cpp).
DetailsPage BuildUnassignedDrivesDetails();

}  // namespace KVTSAL
