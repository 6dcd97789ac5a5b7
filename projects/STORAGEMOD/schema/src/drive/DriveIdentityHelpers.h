// Drive capacity and identity helpers: three texts derived from attributes a device already
// carries; none sends a command.
//
// - MarketingCapacityText: the capacity in "marketing" 512-byte blocks (ATTR_NAME_MARKETING_BLOCKS
//   of drive identification and the drive information read), from ATTR_NAME_TOTAL_BLOCKS and
//   ATTR_NAME_BLOCK_SIZE: an exact block count of a fixed table of known drive capacities answers
//   the table's value; any other count is rounded the marketing way (the byte count's leading
//   digit and one decimal in units of 1000^n, taken as units of 1024^n) and raised to the next
//   multiple of 10. Device-supplied texts that are no usable number (negative, infinite, NaN,
//   block size 0) count as 0 blocks / 512 bytes; a result beyond 64 bits saturates.
// - DriveLocationHint: ATTR_VALUE_LOCATION_HINT_* of a drive of one controller model whose bays 6
//   and 7 of box 0 lie farthest from / closest to the controller's memory.
// - EnclosureModelName: the display name of an enclosure, SEP or switch from its inquiry product
//   identifier (16 characters, blanks kept): a product of the maker's table gives the table's
//   name; one of the two drawer families gives the drawer name when the nearest device carrying
//   ATTR_NAME_CONTROLLER_NAME is of the QBX_SKELDOR firmware family; any other keeps its id.
//
// Thread-safety: all three may run on any thread. The capacity table is filled once, on first
// use (std::call_once), and only read afterwards. EnclosureModelName holds EnclosureModelNameMutex
// for its table lookup; it walks the tree (taking the tree mutex) before, never while holding it.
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
