// KVTCOMMON::RegisterSupportedControllers: limits controller discovery to the supported models by
// performing the root's OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY (action 8:
// ATTR_VALUE_MASK_TYPE_ENABLED, then an ATTR_NAME_CONTROLLER_NAME per supported name), so the
// process-wide mask admits exactly those names (byte for byte) at every later discovery in every
// tree. The result is not looked at; a root without the operation, a deleted root or an empty
// handle leaves the mask as it was; applying again rebuilds the same mask.
// Callers: the device manager once it set up the root, the report engine on its own root when the
// application is not "kvt"; both enable the library caches next.
// Thread-safety: a fresh operation of the caller's, performed under the root's tree mutex.
#pragma once

#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

// The supported controller names (ATTR_VALUE_CONTROLLER_NAME_*), distinct; their order means
// nothing.
const std::vector<std::string>& SupportedControllerNames();

void RegisterSupportedControllers(Common::shared_ptr<Core::Device> root);

}  // namespace KVTCOMMON
