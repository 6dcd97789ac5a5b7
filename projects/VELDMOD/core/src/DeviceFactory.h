// Core::DeviceFactory: gives every caller the process's one root of the device tree.
//
// The first CreateRoot creates a Schema::ModRoot and runs a full reenumeration of it (discovery
// included), so its caller receives a discovered tree; later calls return the same root. The root
// lives until the library unloads.
//
// Thread-safety: the root handle is guarded by a re-entrant factory lock, held by the first call
// through the first reenumeration (two first calls at once get the same, discovered root). The
// factory lock sits outside the tree mutexes: do not make the process's first CreateRoot while
// holding a tree mutex on another thread's behalf.
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {

class Device;

class DeviceFactory {
public:
    // The process's root, created and discovered on the first call.
    virtual Common::shared_ptr<Device> CreateRoot();
    virtual ~DeviceFactory() = default;
};

}  // namespace Core
