// Schema::DeleteLogicalDrives: removes every logical drive at or below a device (a controller, an
// array or a logical drive) from its controller, in an order the controller accepts, and cleans up
// what refers to them.
//
// Order: largest data offset first; on a controller with an SSD-cache array, that cache array's
// drives first (its own run), then each data array's drives (nested runs), the first run that
// fails ending the whole with its result; for an array whose
// drives are primary drives of SSD caches, the primaries in the order of their cache drives on the
// cache array (a cache array whose last drives are not those cache drives fails the call with
// ATTR_VALUE_STATUS_FAILURE before anything is sent). Per drive: the SSD-cache pair is destroyed
// (with the cache drive of a primary), the partition-table signatures of an accessible drive are
// hidden, a boot-unit entry of the controller naming its volume is cleared, and the drive is
// deleted; a failed deletion stops the run, puts the partition signatures and boot entries of that
// drive back and is the result. Afterwards the controller's bus is rescanned when bus scans are
// allowed. The device tree is not changed; the caller's reenumeration refreshes it.
//
// forced: the SSD-cache destroy's forced mode (safe mode when false). nested: the SSD-cache
// preparation is skipped (the controller's cache array has been emptied already).
//
// Thread-safety: runs on the caller's thread under the tree mutex the caller holds.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Core {
class Device;
}

namespace Schema {

// ATTR_VALUE_STATUS_SUCCESS, the result of the failed deletion that stopped a run (on a controller
// with a cache array: of the first run that failed), or ATTR_VALUE_STATUS_FAILURE when the
// SSD-cache order cannot be established or the device has no owning controller.
Core::OperationReturn DeleteLogicalDrives(Common::shared_ptr<Core::Device> device, bool forced,
                                          bool nested);

}  // namespace Schema
