// What the benchmarks over a simulated machine share: the address discovery writes for one of its
// adapters, and a machine installed as the process's platform services with its controller in a
// fresh tree.
#pragma once

#include <memory>
#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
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

// The loaded machine installed as the process's platform services and its adapter "big" as the
// one array controller of a fresh tree; error says why not. The command cache is off again when
// it goes.
class ControllerMachine {
public:
    explicit ControllerMachine(sim::LoadResult loaded) {
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock;
        scope = std::make_unique<Platform::ScopedServices>(services);
        if (!AdapterFields(*machine, "big", fields)) {
            error = "no controller big";
            return;
        }
        address = DeviceAddress::Join(fields);
        root = Schema::ModRoot::Create();
        controller =
            Common::shared_ptr<Core::Device>(new Schema::ArrayController(address, 64, 256, "big"));
        root->ReceiveDevice(controller);
    }
    ~ControllerMachine() { CommandCache::SetEnabled(false); }

    // Cache off, or on (emptied first) with the controller's state enabled.
    void SetCache(bool on) {
        CommandCache::SetEnabled(false);
        if (!on) return;
        CommandCache::SetEnabled(true);
        CommandCache::SetSecondaryEnabled(true);
        CommandCache::AddDevice(address);
    }

    std::string error, address;
    DeviceAddress::Fields fields;
    Platform::FakeClock clock;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    Common::shared_ptr<Core::Device> root, controller;
};

}  // namespace benchmachine
