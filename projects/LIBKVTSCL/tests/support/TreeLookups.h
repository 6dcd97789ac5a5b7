// Finding devices of the device tree in the command line's tests (MachineReads.h reads the tree
// again).
//
// - FindBelow(under, criteria): the first device at or below under carrying every (name, value),
//   empty when none.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace kvt_test {

inline Common::shared_ptr<Core::Device> FindBelow(
    const Common::shared_ptr<Core::Device>& under,
    const std::vector<std::pair<std::string, std::string>>& criteria) {
    Core::DeviceFinder finder(under);
    for (const auto& [name, value] : criteria)
        finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace kvt_test
