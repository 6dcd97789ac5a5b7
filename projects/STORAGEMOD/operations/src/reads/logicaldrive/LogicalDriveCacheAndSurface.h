// The cache and surface steps of the logical-drive read (ReadLogicalDriveInfo): what the
// controller does with a logical drive in the background.
//
// PublishCacheAttributes (on the drive's LOGICAL_DRIVE_CONFIG): the array accelerator (the cache
// status sense and its cache-disabled map; disabled when the controller's cache is permanently
// disabled, the sense fails, or the drive's bit is set), the SSD caching relation (a cache unit or
// a primary one, its partner's number, cache state, dirty lines and flush progress, algorithm,
// write policy and line size, through the cache-unit statistics and settings reads) and the
// logical-drive accelerator verdict. A drive number beyond the cache-disabled map counts as
// enabled.
//
// PublishSurfaceStatus (on SURFACE_STATUS): surface-scan completion time and last pass time when
// the controller supports them, and, unless the drive is RAID 0 or failed, the uncorrected-error,
// parity-initialisation and scan-in-progress verdicts and the pass time, pass count and blocks
// reassigned. An entry the reply does not hold for the drive (beyond an array's capacity, or an
// array place outside the reply) publishes nothing.
//
// Neither step changes the operation's result; failed commands leave their attributes unset.
//
// Thread-safety: called by the read under the tree mutex.
#pragma once

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"

namespace Schema {
class LogicalDrive;
}

namespace Operations {

using LogicalDriveConfigData = Common::copy_ptr<SenseLogicalDriveConfigurationTrait::Structure>;
using LogicalDriveSurfaceData = Common::copy_ptr<SenseSurfaceStatusTrait::Structure>;

void PublishCacheAttributes(Schema::LogicalDrive& drive, const LogicalDriveConfigData& config);
void PublishSurfaceStatus(Schema::LogicalDrive& drive, const LogicalDriveSurfaceData& surface);

}  // namespace Operations
