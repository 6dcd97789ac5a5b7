// The browser layer started over one simulated machine, as the web application starts it. The
// layer registers once per process, so every browser benchmark shares this machine:
// sim/tests/configs/large-direct.json (six boxes of 24 drives, 40 logical drives, three drives
// in a box no enclosure lists).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace benchmachine {

class BrowserMachine {
public:
    static BrowserMachine& Get() {
        static BrowserMachine machine;
        return machine;
    }

    std::string error;
    std::unique_ptr<sim::Machine> machine;

    // Commands the simulator received since the last call, forgotten.
    std::size_t TakeCommands() {
        const std::size_t n = machine->Log().Count();
        machine->Log().Clear();
        return n;
    }
    // Selects the machine's controller (reenumerated in full when first selected) and leaves it
    // selected, or clears the selection afterwards; false when there is no one controller.
    bool SelectController(bool keep) {
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        manager.ClearDeviceSelection();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        if (controllers.Size() != 1 || !manager.SelectDevice(controllers[0])) return false;
        if (!keep) manager.ClearDeviceSelection();
        return true;
    }

private:
    BrowserMachine() {
        auto loaded = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) +
                                             "/sim/tests/configs/large-direct.json");
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        // A clock that never moves keeps every call inside the browser's refresh window.
        services.clock = &clock_;
        services.namedLock = &lock_;
        scope_ = std::make_unique<Platform::ScopedServices>(services);
        KVTSAL::RegisterOperations("kvt", false, false, true);
    }

    Platform::FakeClock clock_;
    Platform::MemoryNamedLock lock_;
    std::unique_ptr<Platform::ScopedServices> scope_;
};

}  // namespace benchmachine
