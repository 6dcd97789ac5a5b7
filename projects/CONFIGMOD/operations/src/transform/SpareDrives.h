// The drives the spare-drive operation (OPERATION_WRITE_MANAGE_SPARE_DRIVE) offers an array,
// before its rule, and the rule itself: what its offer, its run and the command line ask of a
// drive that is to serve the array as a spare.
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

// Why drive cannot serve array as a spare, an ATTR_VALUE_OPERATION_FAILURE_REASON_* key; nullptr
// when it can. In order: a status other than OK (or predictive failure while predictive spare
// rebuild is off): DRIVE_STATUS_NOT_OK; a self-encrypting drive locked or owned by another party:
// INVALID_DRIVE_TYPE_SED; another block size, or a drive type (ATTR_NAME_ARRAY_DRIVE: interface,
// media, self-encryption, recording, 4K traits) none of the array's data drives has:
// INVALID_DRIVE_TYPE; fewer blocks than the array's smallest drive: SPARE_DRIVE_SIZE_TOO_SMALL.
// The offer asks besides that the drive be a spare or unassigned (and where it sits).
const char* SpareDriveUnfitReason(const Core::DevicePtr& array, const Core::DevicePtr& drive);

}  // namespace Operations
