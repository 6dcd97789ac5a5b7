// IsArrayDriveSEDLocked: whether an array holds a drive the controller cannot use because of
// self-encrypting-drive security.
//
// True for an array (ATTR_NAME_TYPE = ATTR_VALUE_TYPE_ARRAY) when one of its data drives
// (ASSOCIATION_DATA_DRIVE, in the association's order), else one of its spares
// (ASSOCIATION_SPARE_DRIVE), has ATTR_NAME_DRIVE_SED_SECURITY_STATUS =
// ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED, or a true
// ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED or ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE.
// False for an empty handle, for any other device (callers hand in the array, not its logical
// drives) and for an array without drive associations. Reads attributes only.
//
// Thread-safety: takes the array's tree mutex through its association reads.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

bool IsArrayDriveSEDLocked(Common::shared_ptr<Core::Device> device);

}  // namespace Operations
