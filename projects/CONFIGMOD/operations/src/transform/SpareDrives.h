// The drives the spare-drive operation (OPERATION_WRITE_MANAGE_SPARE_DRIVE) offers an array,
// before its status and size tests.
//
// Thread-safety: reads the device tree; callers hold the tree mutex (as operations do).
#pragma once

#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"

namespace Operations {

// The controller's drives of the array's block size (ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE against
// each drive's ATTR_NAME_BLOCK_SIZE): its spares, then its unassigned drives on the array's side
// of the boot connector (where the controller has one) and, for an array with a secured volume on
// a controller managing self-encrypting drives, of the array's self-encrypting kind; each group
// in device order (depth first). Inside a reenumeration the controller's spare and unassigned
// drives are listed once per pass.
TransformDeviceList SpareDriveCandidates(const Core::DevicePtr& array,
                                         const Core::DevicePtr& controller);

}  // namespace Operations
