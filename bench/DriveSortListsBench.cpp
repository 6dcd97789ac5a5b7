// The browser's drive lists of sim/tests/configs/large-direct.json (144 SAS drives in six
// enclosures, 40 logical drives, three SATA drives on the controller itself): the browser layer
// started on the simulated machine with the library's own operations, its controller selected,
// then warm calls of EnumerateDevices and GetDeviceSortLists for "TypePhysicalDevices" and
// "TypeUnassignedDrive" (each measured after one call outside the timing).
//
// Counters: ids the entries of the list (or the filter's values), comparisons the predicate calls
// of the index sorts per call, commands the device commands the simulator received during the
// timed calls. The clock is a fake one that does not move, so every call falls inside the
// 10-second window in which the selected controller is not read again: commands stays 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace {

// The machine and the started browser layer, once per process (the layer registers once).
class BrowserOnLargeMachine {
public:
    BrowserOnLargeMachine() {
        auto loaded = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) +
                                             "/sim/tests/configs/large-direct.json");
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock;
        services.namedLock = &locks;
        scope = std::make_unique<Platform::ScopedServices>(services);
        KVTSAL::RegisterOperations("kvt", false, false, true);
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        if (controllers.Empty() ||
            !KVTSAL_PRIVATE::Globals().deviceManager.SelectDevice(controllers[0]))
            error = "no controller to select";
    }

    std::string error;
    Platform::FakeClock clock;
    Platform::MemoryNamedLock locks;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
};

BrowserOnLargeMachine& Large() {
    static BrowserOnLargeMachine large;
    return large;
}

template <class Call>
void Measure(benchmark::State& state, Call call) {
    BrowserOnLargeMachine& large = Large();
    if (!large.error.empty()) return state.SkipWithError(large.error.c_str());
    double ids = static_cast<double>(call());  // warm
    const std::size_t commands = large.machine->Log().Records().size();
    const std::uint64_t comparisons = KVTSAL::SortRangeComparisons().load();
    for (auto _ : state) ids = static_cast<double>(call());
    const double calls = static_cast<double>(state.iterations());
    state.counters["ids"] = ids;
    state.counters["comparisons"] =
        static_cast<double>(KVTSAL::SortRangeComparisons().load() - comparisons) / calls;
    state.counters["commands"] =
        static_cast<double>(large.machine->Log().Records().size() - commands);
}

void BM_EnumerateDevices(benchmark::State& state, const char* type) {
    Measure(state, [type] { return KVTSAL::EnumerateDevices(type).Size(); });
}

void BM_GetDeviceSortLists(benchmark::State& state, const char* type) {
    Measure(state, [type] { return KVTSAL::GetDeviceSortLists(type).FILTER_VALUES.Size(); });
}

BENCHMARK_CAPTURE(BM_EnumerateDevices, physical_devices, KVTSAL::kTypePhysicalDevices)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetDeviceSortLists, physical_devices, KVTSAL::kTypePhysicalDevices)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EnumerateDevices, unassigned_drives, KVTSAL::kTypeUnassignedDrive)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetDeviceSortLists, unassigned_drives, KVTSAL::kTypeUnassignedDrive)
    ->Unit(benchmark::kMillisecond);

}  // namespace
