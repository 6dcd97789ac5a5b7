// What the benchmarks over a simulated machine share: the address discovery writes for one of its
// adapters.
#pragma once

#include <string>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "sim/src/Machine.h"

namespace benchmachine {

// The address fields of adapter `id` of machine as discovery writes them; false when the machine
// has no such adapter.
inline bool AdapterFields(const sim::Machine& machine, const std::string& id,
                          DeviceAddress::Fields& f) {
    for (const auto& adapter : machine.Adapters()) {
        if (adapter.id != id) continue;
        f[DeviceAddress::kControllerPath] = "SIM\\" + adapter.id;
        f[DeviceAddress::kNodePath] = adapter.path;
        f[DeviceAddress::kProtocol] = adapter.protocol;
        f[DeviceAddress::kTarget] = adapter.target;
        f[DeviceAddress::kNodeKind] = adapter.nodeKind;
        return true;
    }
    return false;
}

}  // namespace benchmachine
