// IsArrayDriveSEDLocked: whether an array (ATTR_VALUE_TYPE_ARRAY) holds a data drive, else a spare,
// that self-encrypting-drive security keeps from the controller: SED security status LOCKED, or
// managed SED foreign-owned or incompatible. False for an empty handle, any other device (hand in
// the array, not its logical drives) and an array without drive associations. Reads attributes
// only, under the array's tree mutex.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

bool IsArrayDriveSEDLocked(Common::shared_ptr<Core::Device> device);

}  // namespace Operations
