// Drive capacity and identity texts derived from attributes a device carries; none sends a command.
// - MarketingCapacityText: the capacity in marketing 512-byte blocks from ATTR_NAME_TOTAL_BLOCKS
//   and _BLOCK_SIZE: a known exact count answers the table's value, any other is rounded the
//   marketing way and raised to the next multiple of 10; unusable texts count as 0 blocks / 512
//   bytes; beyond 64 bits saturates.
// - DriveLocationHint: ATTR_VALUE_LOCATION_HINT_* for one controller model's bays 6 and 7 of box 0.
// - EnclosureModelName: from the 16-character product id: the maker's table's name; the drawer name
//   for the two drawer families under a QBX_SKELDOR controller; else the id.
// Any thread; the capacity table is filled once (std::call_once). EnclosureModelName holds
// EnclosureModelNameMutex for its table lookup and walks the tree before, never while holding it.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class AttributeSource;
class Device;
}  // namespace Core

// The marketing block count as decimal text; empty without ATTR_NAME_TOTAL_BLOCKS.
std::string MarketingCapacityText(const Core::AttributeSource& drive);
// ATTR_VALUE_LOCATION_HINT_NONE unless the controller is the VARNEL model and the drive sits in
// box "0", bay "6" (..._FARTHEST_FROM_MEMORY) or bay "7" (..._CLOSEST_TO_MEMORY); texts compare
// exactly. An empty controller handle gives ..._NONE.
std::string DriveLocationHint(const Common::shared_ptr<Core::Device>& controller,
                              const Core::AttributeSource& drive);
// The display name; empty when the device (or the handle) has no ATTR_NAME_PRODUCT_ID.
std::string EnclosureModelName(const Common::shared_ptr<Core::Device>& device);
