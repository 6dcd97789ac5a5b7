// A full reenumeration of the controller of sim/tests/configs/large.json with the storage module's
// operations: every discovery and read of the top-down pass below it, the associations, the
// bottom-up pass (one controller, six boxes of 24 bays, 144 drives, 40 logical drives, a spare).
// The machine's controller is not one the identity table names, so it is placed in the tree as
// discovery would place it, with a name the controller read knows, and reenumerated from there.
//
// BM_FullReenumeration: one pass over the tree the first pass built; BM_AssociationPass: its
// association pass alone (the associations cleared and rebuilt, no discovery or read). Argument
// cache: 0 every command reaches the simulator; 1 the command cache is on for the controller and
// was filled by the first pass. Counters: ioctls and bmic the I/O controls and the BMIC commands
// that reached the simulator in the last pass, ld_status its Sense Logical Drive Status commands
// (most of them the active-spare association's, one per logical drive for each data drive the spare
// is tested against), devices the nodes of the tree and links the association entries it holds
// after it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"

namespace {

// The association operations alone; no child goes stale.
class AssociationPassOnly : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldReadChildren(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
    bool ShouldMarkChildren(Core::DevicePtr) override { return false; }
};

// Nodes and association entries of the subtree.
void CountTree(Core::Device& device, std::size_t& nodes, std::size_t& links) {
    ++nodes;
    for (auto a = device.AssociationsBegin(); a != device.AssociationsEnd(); ++a)
        links += (*a)->DeviceCount();
    for (auto c = device.ChildrenBegin(); c != device.ChildrenEnd(); ++c)
        CountTree(**c, nodes, links);
}

template <bool AssociationsOnly>
void RunFullReenumeration(benchmark::State& state) {
    STORAGEMOD::RegisterOperations();
    benchmachine::ControllerMachine sim(
        sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json"));
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.SetCache(state.range(0) != 0);
    sim.controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                           "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
    const Core::DevicePtr& root = sim.root;
    Core::Device::ReenumeratePredicate everything;
    AssociationPassOnly associations;
    // The first pass builds the tree, learns the transfer sizes and fills the cache when it is on.
    sim.controller->Reenumerate(everything);
    std::size_t nodes = 0, links = 0;
    CountTree(*root, nodes, links);
    if (links == 0) return state.SkipWithError("the first pass made no association");
    std::size_t ioctls = 0, bmic = 0, status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.machine->Log().Clear();
        state.ResumeTiming();
        if (AssociationsOnly)
            benchmark::DoNotOptimize(sim.controller->Reenumerate(associations));
        else
            benchmark::DoNotOptimize(sim.controller->Reenumerate(everything));
        state.PauseTiming();
        const auto records = sim.machine->Log().Records();
        ioctls = records.size();
        bmic = 0;
        for (const auto& r : records) bmic += r.bmicOpcode ? 1 : 0;
        status = 0;
        for (const auto& r : records) status += r.bmicOpcode == 0x12 ? 1 : 0;
        state.ResumeTiming();
    }
    nodes = links = 0;
    CountTree(*root, nodes, links);
    state.counters["ioctls"] = static_cast<double>(ioctls);
    state.counters["bmic"] = static_cast<double>(bmic);
    state.counters["ld_status"] = static_cast<double>(status);
    state.counters["devices"] = static_cast<double>(nodes);
    state.counters["links"] = static_cast<double>(links);
}
void BM_FullReenumeration(benchmark::State& state) {
    RunFullReenumeration<false>(state);
}
void BM_AssociationPass(benchmark::State& state) {
    RunFullReenumeration<true>(state);
}
BENCHMARK(BM_FullReenumeration)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssociationPass)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
