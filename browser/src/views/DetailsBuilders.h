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
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

using DetailsDevice = Common::shared_ptr<Core::Device>;

DetailsPage BuildArrayDetails(DetailsDevice array, std::int32_t level);
DetailsPage BuildCacheManagerDetails(DetailsDevice controller, std::int32_t level);
DetailsPage BuildControllerCacheDetails(DetailsDevice controller, std::int32_t level);
DetailsPage BuildControllerDetails(DetailsDevice controller, std::int32_t level);
DetailsPage BuildEncryptionManagerDetails(DetailsDevice controller, std::int32_t level);
DetailsPage BuildLogicalDriveDetails(DetailsDevice logicalDrive, std::int32_t level);
DetailsPage BuildNVMeControllerDetails(DetailsDevice adapter, std::int32_t level);
DetailsPage BuildNVMeSlotDetails(DetailsDevice slot, std::int32_t level);
DetailsPage BuildPartitionDetails(DetailsDevice device, std::int32_t level);
DetailsPage BuildPhysicalDriveDetails(DetailsDevice drive, std::int32_t level);
DetailsPage BuildPortDetails(DetailsDevice port, std::int32_t level);
DetailsPage BuildStorageEnclosureDetails(DetailsDevice enclosure, std::int32_t level);
DetailsPage BuildTapeDriveDetails(DetailsDevice drive, std::int32_t level);
DetailsPage BuildUBMBackplaneDetails(DetailsDevice backplane, std::int32_t level);
// The page of a multi-selection of unassigned drives: "STR_LESS_INFO" with "STR_SELECTED", then
// "STR_SIZE" (the smallest drive times their number) when an array can be created, else
// "STR_INFORMATION" (why not) when no operation page or the create-array or move page is open,
// else nothing (views/UnassignedDriveSelection.cpp).
DetailsPage BuildUnassignedDrivesDetails();

}  // namespace KVTSAL
