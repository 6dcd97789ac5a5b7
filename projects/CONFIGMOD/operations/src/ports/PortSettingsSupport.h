// What the port settings share: the connector number of a port as an index into the 16-entry
// connector arrays, and the port's owning array controller.
//
//   ConnectorIndex   ATTR_NAME_PORT_CONNECTION_NUMBER read as a decimal number; empty when absent,
//       not a number or 16 and above (the controller structures hold 16 connectors).
//   OwningArrayController  the array controller at or above the device; null when there is none.
//
// Thread-safety: no state; the caller holds the device.
#pragma once

#include <cstdint>
#include <optional>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {
class ArrayController;
}

namespace Operations::PortSettings {

inline constexpr std::uint8_t kConnectorSlots = 16;

std::optional<std::uint8_t> ConnectorIndex(const Core::Device& port);
Schema::ArrayController* OwningArrayController(const Common::shared_ptr<Core::Device>& device);
// The first port below controller whose connection number is number; empty when none.
Common::shared_ptr<Core::Device> FindPortByConnection(
    const Common::shared_ptr<Core::Device>& controller, std::uint64_t number);

}  // namespace Operations::PortSettings
