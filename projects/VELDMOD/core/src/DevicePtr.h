// Core::DevicePtr: the one name every layer holds a device of the tree by (a shared handle with
// atomic counts, Common::shared_ptr). A module gives it no second name of its own.
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {

class Device;

using DevicePtr = Common::shared_ptr<Device>;

}  // namespace Core
