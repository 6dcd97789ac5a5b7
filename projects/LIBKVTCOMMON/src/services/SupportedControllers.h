// KVTCOMMON::RegisterSupportedControllers: limits controller discovery to the controller models
// this system supports.
//
// It hands the built-in list of supported controller names to discovery through the root's
// OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY, whose entries (all of action 8) are the mask type
// ATTR_VALUE_MASK_TYPE_ENABLED, then one ATTR_NAME_CONTROLLER_NAME per supported name; performing
// it makes the process-wide allowed-controller mask admit exactly those names (compared byte for
// byte) at every later discovery, in every device tree of the process. The operation's result is
// not looked at. A root that does not offer the operation (the discovery and read set is not
// registered), a deleted root or an empty handle leaves the mask as it was. Applying the list
// again rebuilds the same mask.
//
// Callers: the browser layer right after its device manager has set up the root, and the report
// engine on its own root when the application is not "kvt"; both enable the library caches next.
//
// Thread-safety: the operation is a fresh object of the caller's own, and performing it takes the
// root's tree mutex.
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
