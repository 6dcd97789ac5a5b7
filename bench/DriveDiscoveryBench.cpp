// Physical drive discovery of sim/tests/configs/large.json: one controller with six boxes of 24
// bays, 144 drives and 40 logical drives (the extended drive maps of a 256-drive controller).
//
// BM_DriveDiscoveryPass: the drive discovery of one reenumeration, on the controller and on each
// of its cages (the enclosures and cages found once beforehand).
// BM_EnclosureCageDrivePass: the whole pass that places the drives: enclosures, their cages, then
// the drives.
//
// Argument cache: 0 every command reaches the simulator; 1 the command cache is on for the
// controller and was filled by a first pass (a repeat pass of an unchanged machine). Counters:
// bmic the BMIC commands that reached the simulator in the last pass, drives the drives the tree
// holds after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/DiscoverDriveCage.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"

namespace {

std::vector<Core::DevicePtr> ChildrenOf(Core::Device& device, const char* type) {
    std::vector<Core::DevicePtr> out;
    for (auto c = device.ChildrenBegin(); c != device.ChildrenEnd(); ++c)
        if ((*c)->AttributeEquals(ATTR_NAME_TYPE, type)) out.push_back(*c);
    return out;
}

// The large machine installed as the process's platform services, and its controller in a tree.
class LargeMachine : public benchmachine::ControllerMachine {
public:
    LargeMachine()
        : ControllerMachine(
              sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json")) {
        if (error.empty())
            controller->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller);
    }
    void Enclosures() {
        Operations::DiscoverStorageEnclosure enclosures;
        enclosures.visit(Controller());
        Operations::DiscoverDriveCage cages;
        for (const auto& e : ChildrenOf(*controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))
            cages.visit(static_cast<Schema::StorageEnclosure&>(*e));
    }
    void Drives() {
        Operations::DiscoverPhysicalDrive drives;
        drives.visit(Controller());
        for (const auto& e : ChildrenOf(*controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))
            for (const auto& cage : ChildrenOf(*e, ATTR_VALUE_TYPE_DRIVE_CAGE))
                drives.visit(static_cast<Schema::DriveCage&>(*cage));
    }
    std::size_t DriveCount() {
        std::size_t count = ChildrenOf(*controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).size();
        for (const auto& e : ChildrenOf(*controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE))
            for (const auto& cage : ChildrenOf(*e, ATTR_VALUE_TYPE_DRIVE_CAGE))
                count += ChildrenOf(*cage, ATTR_VALUE_TYPE_PHYSICAL_DRIVE).size();
        return count;
    }
    // Counts and forgets the BMIC commands of the pass (outside the timing).
    void CountBmic(benchmark::State& state) {
        state.PauseTiming();
        bmic = 0;
        for (const auto& r : machine->Log().Records()) bmic += r.bmicOpcode ? 1 : 0;
        machine->Log().Clear();
        state.ResumeTiming();
    }

    std::size_t bmic = 0;
};

constexpr std::size_t kDrives = 144;

void Report(benchmark::State& state, LargeMachine& sim) {
    state.counters["bmic"] = static_cast<double>(sim.bmic);
    state.counters["drives"] = static_cast<double>(sim.DriveCount());
}

template <bool WholePass>
void RunPasses(benchmark::State& state) {
    LargeMachine sim;
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.SetCache(state.range(0) != 0);
    // The first pass learns the transfer sizes, builds the boxes and fills the cache when it is on.
    sim.Enclosures();
    sim.Drives();
    if (sim.DriveCount() != kDrives) return state.SkipWithError("the first pass missed drives");
    sim.machine->Log().Clear();
    for (auto _ : state) {
        if (WholePass) sim.Enclosures();
        sim.Drives();
        sim.CountBmic(state);
    }
    if (sim.DriveCount() != kDrives) return state.SkipWithError("a pass lost drives");
    Report(state, sim);
}

void BM_DriveDiscoveryPass(benchmark::State& state) {
    RunPasses<false>(state);
}
void BM_EnclosureCageDrivePass(benchmark::State& state) {
    RunPasses<true>(state);
}
BENCHMARK(BM_DriveDiscoveryPass)->ArgName("cache")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureCageDrivePass)
    ->ArgName("cache")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
