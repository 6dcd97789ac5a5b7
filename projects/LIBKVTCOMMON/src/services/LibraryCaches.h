// The library's command cache as the application layers switch it: on once set up, emptied before
// each reenumeration so it reads the hardware afresh while reads within one share it. Both perform
// the device's OPERATION_WRITE_CACHE_SETTINGS (action 8, result ignored); a device without it or an
// empty handle is left alone.
// - EnableLibraryCaches (the root, after the supported-controller list): command cache and
//   device-cache default on.
// - ResetLibraryCaches (the device about to be reenumerated): on the root the command cache off,
//   emptying every cache, and on again; elsewhere that device's cache is cleared, caching kept on.
// Thread-safety: a fresh operation of the caller's, under the device's tree mutex. The switches are
// process-wide: one caller's reset of the root empties the cache another is using.
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

void EnableLibraryCaches(Common::shared_ptr<Core::Device> device);
void ResetLibraryCaches(Common::shared_ptr<Core::Device> device);

}  // namespace KVTCOMMON
