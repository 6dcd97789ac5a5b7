// Reenumeration of simulated machines at scale: C controllers with D drives each, listed through a
// bench-only stand-in discovery that builds the tree from the simulator's answers the way the
// schema classes do (adapters through the command cache, one Schema::ArrayController per RAID
// controller after its Identify Controller, the controller's physical-device report through the
// command cache, one Schema::PhysicalDrive per drive after its Identify Physical Drive).
//
// cold: an empty command cache and a new tree each time (the first listing of the machine).
// warm: the cache on and filled, the tree built: a repeat listing of an unchanged machine.
// The counter per_drive is the time of one listing divided by the number of drives; linear
// insertion keeps it flat from 1 x 200 to 1 x 4,000. ioctls counts the I/O controls the last
// listing sent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/VisitorModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "VELDMOD/core/tests/StubTree.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace {

// Set while a benchmark has its machine installed; the stand-in operations do nothing otherwise
// (other benchmarks of this binary reenumerate roots of their own).
bool g_machineInstalled = false;

template <class Visitor>
class StandInDiscovery : public Core::DeviceOperation, public Visitor {
public:
    explicit StandInDiscovery(const char* name) : DeviceOperation(7), name_(name) {}
    const char* GetName() const override { return name_; }
    int GetKind() const override { return KIND_DISCOVERY; }

private:
    const char* name_;
};

// The RAID controllers: one Schema::ArrayController each, keyed by its controller path.
class DiscoverControllers : public StandInDiscovery<Schema::VisitorModRoot> {
public:
    DiscoverControllers() : StandInDiscovery("OPERATION_BENCH_DISCOVER_CONTROLLERS") {}
    Core::OperationReturn visit(Schema::ModRoot& root) override {
        if (!g_machineInstalled) return Core::OperationReturn();
        AddressList raid, csmi, nvme, other;
        Interface::SysMod::Discovery::DriverTablePredicate table;
        CommandCache::DiscoverAdapters(raid, csmi, nvme, other, &table);
        for (const std::string& address : raid) {
            Common::shared_ptr<Core::Device> controller(new Schema::ArrayController(
                address, 32, 128, DeviceAddress::GetControllerPath(address)));
            SenseControllerCommand<IdentifyControllerTrait> identify;
            if (!identify.Execute(*dynamic_cast<BMICDevice*>(controller.Get()))) continue;
            root.ReceiveDevice(controller);
        }
        return Core::OperationReturn();
    }
};

// The controller's drives: one Schema::PhysicalDrive per drive its report lists.
class DiscoverDrives : public StandInDiscovery<Schema::VisitorArrayController> {
public:
    DiscoverDrives() : StandInDiscovery("OPERATION_BENCH_DISCOVER_DRIVES") {}
    Core::OperationReturn visit(Schema::ArrayController& controller) override {
        if (!g_machineInstalled) return Core::OperationReturn();
        PhysicalDeviceMap devices;
        CommandCache::GetPhysicalDevices(controller.ConcreteBMICDevice::GetDevicePath(), devices);
        const auto drives = devices.Find(DeviceAddress::kKindPhysicalDrive);
        if (drives == devices.End()) return Core::OperationReturn();
        Common::shared_ptr<Core::Device> self = controller.GetSelf();
        for (const std::string& address : drives->second) {
            const std::uint16_t index = DeviceAddress::GetDeviceNumber(address);
            Core::OperationReturn result;
            PhysicalDriveIdentify identify;
            ReadPhysicalDriveIdentify(result, self, controller, index, identify, 0);
            if (!result.IsSuccess()) continue;
            controller.ReceiveDevice(Common::shared_ptr<Core::Device>(
                new Schema::PhysicalDrive(address, index, PhysicalDriveType::Unassigned, 0)));
        }
        return Core::OperationReturn();
    }
};

void RegisterStandInDiscovery() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Core::DeviceOperationRegistration;
        DeviceOperationRegistration::Declare<Schema::ModRoot, DiscoverControllers>(
            ATTR_VALUE_TYPE_MOD_ROOT, true);
        DeviceOperationRegistration::Declare<Schema::ArrayController, DiscoverDrives>(
            ATTR_VALUE_TYPE_ARRAY_CONTROLLER, true);
    });
}

// C controllers with D SAS drives each, 250 bays to a box.
std::string MachineJson(int controllers, int drives) {
    std::string json = R"({"controllers": [)";
    for (int c = 0; c < controllers; ++c) {
        const std::string id = std::to_string(c + 1);
        if (c != 0) json += ",";
        json += R"({"id": "ctl)" + id + R"(", "slot": )" + id +
                R"(, "model": "ZK RA-420", "firmware": "2.10", "serial": "ZKTSCALE)" + id +
                R"(", "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0",)"
                R"( "subdevice": "0x0A41"}, "maxPhysicalDrives": )" +
                std::to_string(drives <= 128 ? 128 : drives) + R"(, "drives": [)";
        for (int d = 0; d < drives; ++d) {
            if (d != 0) json += ",";
            json += R"({"at": "1I:)" + std::to_string(1 + d / 250) + ":" +
                    std::to_string(1 + d % 250) + R"(", "gb": 300, "serial": "ZK)" + id + "D" +
                    std::to_string(d) + R"("})";
        }
        json += "]}";
    }
    return json + "]}";
}

// The machine installed as the process's platform services for the benchmark's scope, the
// command cache on with new controllers enabled.
class ScaleMachine {
public:
    ScaleMachine(int controllers, int drives) {
        RegisterStandInDiscovery();
        // The stub tree's root discovery (DeviceTreeBench) must report nothing here.
        stubtree::Hardware::Get().Clear();
        stubtree::Hardware::Get().SetRecording(false);
        auto loaded = sim::Machine::FromJson(MachineJson(controllers, drives), "scale.json");
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock;
        scope = std::make_unique<Platform::ScopedServices>(services);
        g_machineInstalled = true;
        ResetCache();
    }
    ~ScaleMachine() {
        g_machineInstalled = false;
        CommandCache::SetEnabled(false);
    }
    static void ResetCache() {
        CommandCache::SetEnabled(false);
        CommandCache::SetEnabled(true);
        CommandCache::SetSecondaryEnabled(true);
    }
    // Lists the machine into root; false when it did not find every drive.
    bool List(const Common::shared_ptr<Core::Device>& root, std::size_t expected) {
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        std::size_t found = 0;
        for (auto c = root->ChildrenBegin(); c != root->ChildrenEnd(); ++c)
            found +=
                static_cast<std::size_t>(std::distance((*c)->ChildrenBegin(), (*c)->ChildrenEnd()));
        return found == expected;
    }
    // Counts and forgets the I/O controls sent since the last call (outside the timing).
    void CountIoControls(benchmark::State& state) {
        state.PauseTiming();
        ioControls = machine->Log().Count();
        machine->Log().Clear();
        state.ResumeTiming();
    }

    std::string error;
    // The I/O controls the last listing sent.
    std::size_t ioControls = 0;
    Platform::FakeClock clock;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
};

void Report(benchmark::State& state, std::int64_t drives, std::size_t ioControls) {
    state.SetItemsProcessed(state.iterations() * drives);
    state.counters["drives"] = static_cast<double>(drives);
    state.counters["ioctls"] = static_cast<double>(ioControls);
    state.counters["per_drive"] =
        benchmark::Counter(static_cast<double>(state.iterations() * drives),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ListMachineCold(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    ScaleMachine sim(controllers, drives);
    if (!sim.machine) return state.SkipWithError(sim.error.c_str());
    const std::size_t expected = static_cast<std::size_t>(controllers) * drives;
    for (auto _ : state) {
        state.PauseTiming();
        ScaleMachine::ResetCache();
        Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
        state.ResumeTiming();
        const bool complete = sim.List(root, expected);
        state.PauseTiming();
        root.Reset();
        state.ResumeTiming();
        sim.CountIoControls(state);
        if (!complete) return state.SkipWithError("the listing missed drives");
    }
    Report(state, static_cast<std::int64_t>(expected), sim.ioControls);
}

void BM_ListMachineWarm(benchmark::State& state) {
    const int controllers = static_cast<int>(state.range(0));
    const int drives = static_cast<int>(state.range(1));
    ScaleMachine sim(controllers, drives);
    if (!sim.machine) return state.SkipWithError(sim.error.c_str());
    const std::size_t expected = static_cast<std::size_t>(controllers) * drives;
    Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    if (!sim.List(root, expected)) return state.SkipWithError("the first listing missed drives");
    sim.machine->Log().Clear();
    for (auto _ : state) {
        if (!sim.List(root, expected)) return state.SkipWithError("the listing missed drives");
        sim.CountIoControls(state);
    }
    Report(state, static_cast<std::int64_t>(expected), sim.ioControls);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"controllers", "drives"});
    b->Args({1, 200})->Args({1, 1000})->Args({1, 4000})->Args({8, 1000});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ListMachineCold)->Apply(Sizes);
BENCHMARK(BM_ListMachineWarm)->Apply(Sizes);

}  // namespace
