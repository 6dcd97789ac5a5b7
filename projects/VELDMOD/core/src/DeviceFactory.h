// Core::DeviceFactory: gives every caller the process's one root of the device tree.
//
// The root is made once, on the first call of either entry:
// - CreateRoot answers a discovered tree: when the root has not been discovered yet (made by this
//   call, or by an earlier CreateRefreshedRoot), it runs a full reenumeration of it (discovery
//   included) before it answers; later calls return the same root.
// - CreateRefreshedRoot answers the root as it is: when there is none yet, it makes one and
//   refreshes it (the root's own attributes read, nothing discovered below it). It serves a caller
//   that discovers what it needs in a copy of its own (the browser layer's start): the full
//   discovery is then left to the first CreateRoot, when something needs the discovered tree.
// The full discovery reads everything; each device's write operations are evaluated when a lookup
// of its operation lists first asks for them (as after any deferring reenumeration).
// RootDiscovered tells whether the full discovery has run, so a caller about to call CreateRoot
// knows whether that call reads the whole tree.
// The root lives until the library unloads.
//
// Thread-safety: once the root is discovered, CreateRoot takes no lock. Until then both entries
// take the re-entrant factory lock and hold it through the reenumeration they run (two first
// calls at once get the same root, discovered once). The factory lock sits outside the tree
// mutexes: do not make the first call while holding a tree mutex on another thread's behalf.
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
