// The storage library's command cache, as the application layers switch it: on once the
// application is set up, emptied before each reenumeration so that every reenumeration reads the
// hardware afresh while the reads within one still share the cache.
//
// Both functions perform the device's OPERATION_WRITE_CACHE_SETTINGS with entries of action 8 and
// ignore its result; a device that does not offer the operation (any type but the model root and
// array controllers, or any device before the discovery and read set is registered), or an empty
// handle, is left alone.
// - EnableLibraryCaches (meant for the model root): ATTR_NAME_COMMAND_CACHE enabled and
//   ATTR_NAME_DEVICE_CACHE_DEFAULT enabled, performed once.
// - ResetLibraryCaches: on the model root (ATTR_NAME_TYPE ATTR_VALUE_TYPE_MOD_ROOT) the command
//   cache is switched off, which empties every device's cache, then on again with the device-cache
//   default on: two runs. On any other device ATTR_NAME_DEVICE_CACHE enabled and
//   ATTR_NAME_CLEAR_DEVICE_CACHE true, performed once, which empties that device's cache and keeps
//   its caching on.
//
// Callers: EnableLibraryCaches right after the supported-controller list at start-up;
// ResetLibraryCaches on the device about to be reenumerated, just before every reenumeration an
// application layer starts.
//
// Thread-safety: the operation is a fresh object of the caller's own, and performing it takes the
// device's tree mutex. The cache's switches are process-wide: a reset of the root by one caller
// empties the cache another caller is using (its next reads go to the hardware).
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

void EnableLibraryCaches(Common::shared_ptr<Core::Device> device);
void ResetLibraryCaches(Common::shared_ptr<Core::Device> device);

}  // namespace KVTCOMMON
