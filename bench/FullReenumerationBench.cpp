// A full reenumeration of sim/tests/configs/large.json from the root with the storage module's
// operations: every discovery and read of the top-down pass, the associations, the bottom-up pass
// (one controller, six boxes of 24 bays, 144 drives, 40 logical drives).
//
// BM_FullReenumeration: one pass over the tree the first pass built. Argument cache: 0 every
// command reaches the simulator; 1 the command cache is on for the controller and was filled by
// the first pass. Counters: ioctls and bmic the I/O controls and the BMIC commands that reached the
// simulator in the last pass, devices the nodes of the tree and links the association entries it
// holds after it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;

// Nodes and association entries of the subtree.
void CountTree(Core::Device& device, std::size_t& nodes, std::size_t& links) {
    ++nodes;
    for (auto a = device.AssociationsBegin(); a != device.AssociationsEnd(); ++a)
        links += (*a)->DeviceCount();
    for (auto c = device.ChildrenBegin(); c != device.ChildrenEnd(); ++c)
        CountTree(**c, nodes, links);
}

void BM_FullReenumeration(benchmark::State& state) {
    STORAGEMOD::RegisterOperations();
    benchmachine::ControllerMachine sim(
        sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json"));
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.SetCache(state.range(0) != 0);
    const Ptr root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    // The first pass builds the tree, learns the transfer sizes and fills the cache when it is on.
    root->Reenumerate(everything);
    std::size_t nodes = 0, links = 0;
    CountTree(*root, nodes, links);
    if (links == 0) return state.SkipWithError("the first pass made no association");
    std::size_t ioctls = 0, bmic = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.machine->Log().Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(root->Reenumerate(everything));
        state.PauseTiming();
        const auto records = sim.machine->Log().Records();
        ioctls = records.size();
        bmic = 0;
        for (const auto& r : records) bmic += r.bmicOpcode ? 1 : 0;
        state.ResumeTiming();
    }
    nodes = links = 0;
    CountTree(*root, nodes, links);
    state.counters["ioctls"] = static_cast<double>(ioctls);
    state.counters["bmic"] = static_cast<double>(bmic);
    state.counters["devices"] = static_cast<double>(nodes);
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_FullReenumeration)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
