// The browser's drive lists of the shared browser machine (BrowserBenchMachine.h: 144 SAS drives in
// six enclosures, 40 logical drives, three SATA drives on the controller itself), its controller
// selected,
// then warm calls of EnumerateDevices and GetDeviceSortLists for "TypePhysicalDevices" and
// "TypeUnassignedDrive" (each measured after one call outside the timing).
//
// Counters: ids the entries of the list (or the filter's values), comparisons the predicate calls
// of the index sorts per call, commands the device commands the simulator received during the
// timed calls. The clock is a fake one that does not move, so every call falls inside the
// 10-second window in which the selected controller is not read again: commands stays 0.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BrowserBenchMachine.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/DeviceSortLists.h"
#include "browser/src/views/DeviceTreeListing.h"

namespace {

template <class Call>
void Measure(benchmark::State& state, Call call) {
    benchmachine::BrowserMachine& large = benchmachine::BrowserMachine::Get();
    if (!large.machine) return state.SkipWithError(large.error.c_str());
    if (!large.SelectController(true)) return state.SkipWithError("no controller to select");
    double ids = static_cast<double>(call());  // warm
    const std::uint64_t commands = large.machine->Log().Count();
    const std::uint64_t comparisons = KVTSAL::SortRangeComparisons().load();
    for (auto _ : state) ids = static_cast<double>(call());
    const double calls = static_cast<double>(state.iterations());
    state.counters["ids"] = ids;
    state.counters["comparisons"] =
        static_cast<double>(KVTSAL::SortRangeComparisons().load() - comparisons) / calls;
    state.counters["commands"] = static_cast<double>(large.machine->Log().Count() - commands);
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
