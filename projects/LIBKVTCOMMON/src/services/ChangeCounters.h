// The change counters a reuse of the application (a kept reread, text or page reply) records with
// what it keeps and compares before using it (CommandCache::ChangeCount): a device's commands go
// to one controller, named by the command address of the device or of its nearest parent that has
// one, and that controller's counter moves with every command but a read this process sends it.
// ControllerCounter finds the address once, so that a check reads the counter alone.
// Thread-safety: any thread; the devices are looked at under their tree mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "VELDMOD/core/src/Device.h"

namespace DeviceAddress {
class Parsed;
}

namespace KVTCOMMON {

class ControllerCounter {
public:
    // Counts nothing: Count answers 0.
    ControllerCounter() = default;
    explicit ControllerCounter(Core::Device& device);

    std::uint64_t Count() const;
    // The path of the controller's node (address field 4), by which the verify mode names it.
    std::string_view NodePath() const;

private:
    std::shared_ptr<const DeviceAddress::Parsed> address_;
};

// The counter of device's controller now (ControllerCounter(device).Count()).
std::uint64_t ControllerChangeCount(Core::Device& device);

}  // namespace KVTCOMMON
