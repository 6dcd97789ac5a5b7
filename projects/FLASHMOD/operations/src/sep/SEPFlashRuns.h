// The pieces of the SEP flash runs (WriteFlashSEPFirmware) that stand on their own: the order in
// which a list flash takes its SEPs.
//
// A product with an ordered flash takes its SEPs by device number, ascending, when it is one of
// the device-number products; otherwise by ATTR_NAME_ACTIVE_PATH_BOX, descending, when every SEP
// has one; otherwise by ATTR_NAME_BOX, descending, when every SEP has one; otherwise as selected.
// Values read as unsigned 16-bit decimals (absent: 0). The sort swaps neighbours until the order
// holds, and swaps two SEPs of equal value on every pass that reaches them, as the flash always
// has.
//
// Thread-safety: pure functions of their arguments (the devices' attributes are read).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

struct SEPAttributeOrder {
    std::string name;
    bool descending = false;
};

using SEPSelection = std::vector<Common::shared_ptr<Core::Device>>;

// The order for a selection of SEPs of the product key; none to keep the selection's order.
std::optional<SEPAttributeOrder> ChooseSEPOrder(const SEPSelection& selection,
                                                const std::string& productKey);
void SortSEPList(SEPSelection& selection, const SEPAttributeOrder& order);

}  // namespace Operations
