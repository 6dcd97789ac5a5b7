// Core::DeviceFactory: gives every caller the process's one root of the device tree, made on the
// first call of either entry and living until the library unloads. CreateRoot answers a discovered
// tree (a full reenumeration first, by the given discovery or the default one, when the root is
// not discovered yet; write operations are then evaluated at their first lookup);
// CreateRefreshedRoot answers the root as it is (made and refreshed, nothing discovered below, when
// there is none yet), for a caller that discovers in a copy of its own. RootDiscovered tells
// whether the full discovery has run. Thread-safety: once discovered, CreateRoot takes no lock;
// until then both entries hold the re-entrant factory lock through their reenumeration (two first
// calls get one root, discovered once). The factory lock sits outside the tree mutexes: do not
// make the first call while holding a tree mutex on another thread's behalf.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Core {

// The whole discovery's policy: everything found and read, side by side where the controllers
// allow it, each device's write operations evaluated when a lookup first asks for them.
class WholeDiscoveryPredicate : public Device::ReenumeratePredicate {
public:
    bool DeferWriteOperations() override { return true; }
    // Stateless, as the base policy.
    bool AllowsSideBySide() override { return true; }
};

class DeviceFactory {
public:
    // What discovers an undiscovered root in full (the default: one reenumeration with a
    // WholeDiscoveryPredicate). False: broken off, the root stays undiscovered and the next
    // CreateRoot discovers it again.
    using WholeDiscovery = bool (*)(const Common::shared_ptr<Device>& root);

    // The process's root, discovered in full before the first call that finds it undiscovered
    // answers (by discovery, when given).
    virtual Common::shared_ptr<Device> CreateRoot();
    Common::shared_ptr<Device> CreateRoot(WholeDiscovery discovery);
    // The process's root as it is; made and refreshed when there is none yet.
    Common::shared_ptr<Device> CreateRefreshedRoot();
    static bool RootDiscovered();
    virtual ~DeviceFactory() = default;
};

}  // namespace Core
