// The cache and surface steps of the logical-drive read. PublishCacheAttributes: the array
// accelerator (disabled when the controller's cache is permanently off, the cache status sense
// fails or the drive's bit is set; a number beyond the map counts as enabled), the SSD caching
// relation (cache or primary unit, partner, state, dirty lines, flush progress, algorithm, policy,
// line size) and the accelerator verdict. PublishSurfaceStatus: scan completion and last pass times
// where supported and, unless RAID 0 or failed, the error, parity-initialisation and scan verdicts,
// pass time and count, blocks reassigned. An entry the reply does not hold publishes nothing.
// Neither changes the operation's result; failed commands leave their attributes unset. Under the
// tree mutex.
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
