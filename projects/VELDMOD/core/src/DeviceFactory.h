// Core::DeviceFactory: gives every caller the process's one root of the device tree, made on the
// first call of either entry and living until the library unloads. CreateRoot answers a discovered
// tree (running a full reenumeration first when the root is not discovered yet; write operations
// are then evaluated at their first lookup); CreateRefreshedRoot answers the root as it is (made
// and refreshed, nothing discovered below, when there is none yet), for a caller that discovers in
// a copy of its own. RootDiscovered tells whether the full discovery has run, so a caller knows
// whether CreateRoot will read the whole tree. Thread-safety: once discovered, CreateRoot takes no
// lock; until then both entries hold the re-entrant factory lock through their reenumeration (two
// first calls get one root, discovered once). The factory lock sits outside the tree mutexes: do
// not make the first call while holding a tree mutex on another thread's behalf.
#pragma once

#include "COMMON/inc/SharedPtr.h"

namespace Core {

class Device;

class DeviceFactory {
public:
    // The process's root, discovered in full before the first call that finds it undiscovered
    // answers.
    virtual Common::shared_ptr<Device> CreateRoot();
    // The process's root as it is; made and refreshed when there is none yet.
    Common::shared_ptr<Device> CreateRefreshedRoot();
    static bool RootDiscovered();
    virtual ~DeviceFactory() = default;
};

}  // namespace Core
