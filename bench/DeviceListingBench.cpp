// The browser's per-type listings (KVTSAL::EnumerateDevices) of the shared browser machine
// (BrowserBenchMachine.h: one controller with six boxes of 24 bays, 144 drives (48 SSDs), 40
// logical drives and three drives outside the boxes), found by the library's own discovery and
// reads, started as the web application starts the browser layer.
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

#include "bench/BrowserBenchMachine.h"
#include "browser/src/SALConstants.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

const char* const kListedTypes[] = {KVTSAL::kTypeSolidStateDevice, KVTSAL::kTypeLogicalDrive,
                                    KVTSAL::kTypePort};

void BM_WarmDeviceListing(benchmark::State& state) {
    benchmachine::BrowserMachine& sim = benchmachine::BrowserMachine::Get();
    if (!sim.machine) return state.SkipWithError(sim.error.c_str());
    const char* type = kListedTypes[state.range(0)];
    if (!sim.SelectController(state.range(1) != 0))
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
