// The change counters a reuse of the application (a kept reread, text or page reply) records with
// what it keeps and compares before using it (CommandCache::ChangeCount): a device's commands go
// to one controller, named by the command address of the device or of its nearest parent that has
// one, and that controller's counter moves with every command but a read this process sends it.
// ControllerCounter finds the controller's counter once (CommandCache::ControllerCount: a handle,
// shared by every counter of the controller, no address kept), so that a check reads the counter
// alone.
// Thread-safety: any thread; the devices are looked at under their tree mutex.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

class ControllerCounter {
public:
    // Counts nothing: Count answers 0.
    ControllerCounter() = default;
    explicit ControllerCounter(Core::Device& device);

    std::uint64_t Count() const { return counter_.Count(); }

private:
    CommandCache::ControllerCount counter_;
};

// The path of the node of device's controller (address field 4), by which the verify mode names
// it; empty when device has no controller. Parses the address: for the verify mode, not a check.
std::string ControllerNodePath(Core::Device& device);

// The counter of device's controller now (ControllerCounter(device).Count()).
std::uint64_t ControllerChangeCount(Core::Device& device);

}  // namespace KVTCOMMON
