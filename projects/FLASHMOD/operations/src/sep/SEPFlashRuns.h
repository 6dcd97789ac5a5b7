// The order in which a SEP list flash takes its SEPs: a product with an ordered flash by device
// number ascending (the device-number products), else by ATTR_NAME_ACTIVE_PATH_BOX descending when
// every SEP has one, else by ATTR_NAME_BOX descending when every SEP has one, else as selected.
// Values read as unsigned 16-bit decimals (absent: 0). The sort swaps neighbours until ordered and
// swaps equal ones on every pass that reaches them, as the flash always has.
// Pure functions of their arguments.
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
