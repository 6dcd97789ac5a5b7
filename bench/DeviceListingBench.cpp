// The browser's per-type listings (KVTSAL::EnumerateDevices) of sim/tests/configs/large.json: one
// controller with six boxes of 24 bays, 144 drives (48 SSDs) and 40 logical drives, found by the
// library's own discovery and reads, started as the web application starts the browser layer.
// The library discovers supported models only, so the controller answers with the PCI identity of
// the default machine's first controller.
//
// BM_WarmDeviceListing/type/selection: one call of EnumerateDevices after a first call of the
// same listing (the library caches filled, the tree built).
//   type: 0 "TypeSolidStateDevice", 1 "TypeLogicalDrive", 2 "TypePort".
//   selection: 0 nothing is selected (the whole machine is listed; the solid-state drive listing
//   selects each controller in turn, which the device manager does not reenumerate within 10 s of
//   the last time, and the clock stands still); 1 the controller is selected.
// Counters: commands, the commands that reached the simulator in the last call; listed, the ids
// the call answered (solid-state drives are told by the interface the physical drive read
// publishes; without it the walk lists none).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace {

const char* const kListedTypes[] = {KVTSAL::kTypeSolidStateDevice, KVTSAL::kTypeLogicalDrive,
                                    KVTSAL::kTypePort};

// The large machine installed as the process's platform services. The browser layer starts once
// per process; later benchmarks of this file find it started over the same machine.
class ListedMachine {
public:
    static ListedMachine& Get() {
        static ListedMachine machine;
        return machine;
    }

    std::string error;
    std::unique_ptr<sim::Machine> machine;

    // Commands the simulator received since the last call, forgotten.
    std::size_t TakeCommands() {
        const std::size_t n = machine->Log().Records().size();
        machine->Log().Clear();
        return n;
    }
    // Selects the machine's controller (reenumerated in full when first selected), then leaves
    // it selected (1) or clears the selection (0); false when there is no one controller.
    bool Select(int selection) {
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        manager.ClearDeviceSelection();
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        if (controllers.Size() != 1 || !manager.SelectDevice(controllers[0])) return false;
        if (selection == 0) manager.ClearDeviceSelection();
        return true;
    }

private:
    ListedMachine() {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json");
        std::stringstream text;
        text << file.rdbuf();
        std::string json = text.str();
        const std::string own = R"("pci": {"vendor": "0xC1A0", "device": "0x0501"})";
        const std::size_t at = json.find(own);
        if (at == std::string::npos) {
            error = "large.json: the controller's PCI identity moved";
            return;
        }
        json.replace(at, own.size(),
                     R"("pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", )"
                     R"("subdevice": "0x0100"})");
        auto loaded = sim::Machine::FromJson(json, "large.json");
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        services.namedLock = &lock_;
        scope_ = std::make_unique<Platform::ScopedServices>(services);
        KVTSAL::RegisterOperations("kvt", false, false, true);
    }

    Platform::FakeClock clock_;
    Platform::MemoryNamedLock lock_;
    std::unique_ptr<Platform::ScopedServices> scope_;
};

void BM_WarmDeviceListing(benchmark::State& state) {
    ListedMachine& sim = ListedMachine::Get();
    if (!sim.machine) return state.SkipWithError(sim.error.c_str());
    const char* type = kListedTypes[state.range(0)];
    if (!sim.Select(static_cast<int>(state.range(1))))
        return state.SkipWithError("the selection is not there");
    // The first call fills the caches and builds what the listing shows.
    KVTSAL::EnumerateDevices(type);
    sim.TakeCommands();
    std::size_t listed = 0, commands = 0;
    for (auto _ : state) {
        listed = KVTSAL::EnumerateDevices(type).Size();
        state.PauseTiming();
        commands = sim.TakeCommands();
        state.ResumeTiming();
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_WarmDeviceListing)
    ->ArgNames({"type", "selection"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
