// Removing drives from the controller's boot-volume settings once they become array members, so
// the controller does not try to boot from a drive whose data the array now owns. Failures stay
// local: the caller's write goes on whatever the controller answered here.
//
// Thread-safety: sends on the caller's thread; callers hold the tree mutex.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

// Zeroes the boot-volume entries naming the drive (ATTR_NAME_DRIVE_UNIQUE_ID_LONG); one Sense,
// and one Set when an entry changed.
void ClearDriveBootVolume(Common::shared_ptr<Core::Device> controller,
                          Common::shared_ptr<Core::Device> drive);
// Likewise for every ASSOCIATION_DATA_DRIVE drive of the array, all in one Set.
void ClearArrayBootVolumes(Common::shared_ptr<Core::Device> controller,
                           Common::shared_ptr<Core::Device> array);
// ClearArrayBootVolumes once for each logical drive of the controller (not at all without one).
void ClearArrayBootVolumesPerLogicalDrive(Common::shared_ptr<Core::Device> controller,
                                          Common::shared_ptr<Core::Device> array);

}  // namespace Operations
