// Schema::DeleteLogicalDrives: removes every logical drive at or below a controller, array or
// logical drive from its controller in an order it accepts, and cleans up what refers to them.
// Largest data offset first; on a controller with an SSD-cache array that array's drives first,
// then each data array's (nested runs; the first failing run ends the whole); an array of SSD-cache
// primaries deletes them in the order of their cache drives (a cache array whose last drives are
// not those fails, nothing sent). Per drive: the SSD-cache pair is destroyed, an accessible drive's
// partition signatures hidden, a boot-unit entry naming its volume cleared, the drive deleted; a
// failed deletion stops the run, puts that drive's signatures and boot entries back and is the
// result. Then the bus is rescanned when allowed; the caller's reenumeration refreshes the tree.
// forced: the cache destroy's forced mode. nested: the cache preparation is skipped (done already).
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
