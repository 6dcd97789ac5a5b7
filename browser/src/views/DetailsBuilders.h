// The per-type builders of details pages, one per device kind: Build<kind>Details(device, level)
// gives "L0" (the tree entry) from level 0, its detail groups from level 3, and no "L0" below 0;
// none reports a failure. The cache pages are in CacheNodes.h, the physical drive page in
// PhysicalDriveDetails.h.
// BuildControllerDetails adds its UBM backplanes at every level (level -1 gives them alone) and
// from level 3 runs the manufacturing-data read when offered. The controller, array and
// logical-drive entries count their subtree's status messages for the overlay, registering those
// devices. BuildNVMeControllerDetails: an HBA's entry ("Standard NVM Express Controller" for an
// NVMe adapter). BuildPortDetails: name and mode (with the pending mode), then "STR_PORT_DETAILS".
// BuildNVMeSlotDetails from level 3 reenumerates the whole tree before its rows.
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
