// The command line's create kinds over D unassigned SAS drives of one simulated controller (boxes
// of 25 bays): "create type=ld drives=allunassigned raid=0" (the drive checks of the command, then
// one array of all D drives and its logical drive), and "create type=arrayr0 drives=allunassigned
// forced" (D arrays of one RAID 0 drive each, in one run of the controller's quick configuration).
// Each run starts from a fresh machine and tree (outside the timing), so the figure is the
// command's own work with the perform frame's reenumerations.
//
// BM_CliCreateLogicalDriveAllUnassigned (200 drives) / BM_CliCreateArrayR0AllUnassigned/drives:D
// (50 and 200: the cost per array should not grow with the drives). Counters: volumes the
// logical drives the simulated controller holds afterwards, bmic_writes the state-changing BMIC
// commands of a run, writes_hash a hash of their descriptions in order (the same writes give the
// same hash), ms_per_array the run's time per array created, rereads the controller's
// reenumerations in a run, commands the device commands a run sends.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/Reenumeration.h"
#include "bench/CreateBenchMachine.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"

namespace {

// A fresh machine installed as the platform, its tree read from a fresh root.
struct CreateMachine {
    std::string error;
    Platform::FakeClock clock;
    Platform::MemoryNamedLock locks;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    Common::shared_ptr<Core::Device> root, controller;

    explicit CreateMachine(int drives) {
        sim::LoadResult loaded =
            sim::Machine::FromJson(benchmachine::UnassignedDriveMachine(drives));
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        // Every command of a run kept, for the writes' hash.
        machine->Log().SetCapacity(std::size_t{1} << 22);
        machine->Modify(&benchmachine::AllowEveryDriveInOneArray);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock;
        services.namedLock = &locks;
        scope = std::make_unique<Platform::ScopedServices>(services);
        root = Schema::ModRoot::Create();
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        Core::DeviceFinder finder(root);
        finder.AddAttribute("ATTR_NAME_TYPE",
                            Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
        controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        if (!controller) error = "no controller found";
    }
};

std::size_t Volumes(sim::Machine& machine) {
    std::size_t n = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers) n += c->logicalDrives.size();
    });
    return n;
}

// Counts the reenumerations of array controllers.
class CreateRereads : public Core::DeviceEventSubscriber {
public:
    void ReceiveDeviceEvent(Common::shared_ptr<Core::Device> device) override {
        if (device && device->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"))
            ++count;
    }
    long count = 0;
};

void RunCreate(benchmark::State& state, const char* kind, int drives) {
    STORAGEMOD::RegisterOperations();
    KVTCOMMON::RegisterWriteOperations();
    const Common::shared_ptr<CreateRereads> rereads(new CreateRereads());
    Core::GlobalDeviceEventPublisher->Subscribe(
        Common::shared_ptr<Core::DeviceEventSubscriber>(rereads));
    double volumes = 0, writes = 0, hash = 0, seconds = 0, reread = 0, commands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<CreateMachine>(drives);
        if (!machine->error.empty()) return state.SkipWithError(machine->error.c_str());
        Common::OutputStreamToBuffer out;
        const CLIPrinter printer(&out, true);
        StorageUTILS context(printer);
        context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(machine->controller, false));
        context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("drives", "allunassigned"));
        const bool arrayR0 = std::string(kind) == "arrayr0";
        if (arrayR0)
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("forced", ""));
        else
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("raid", "0"));
        context.commandLine = std::string("ctrl slot=3 create type=") + kind;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        const std::uint64_t mark = machine->machine->Log().Mark();
        rereads->count = 0;
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        if (arrayR0)
            context.CreateArrayR0();
        else
            context.CreateLogicalDrive(false);
        state.PauseTiming();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reread = static_cast<double>(rereads->count);
        commands = static_cast<double>(machine->machine->Log().Mark() - mark);
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) {
            const std::string said = out.GetString();
            return state.SkipWithError(said.c_str());
        }
        volumes = static_cast<double>(Volumes(*machine->machine));
        const std::vector<sim::CommandRecord> changes =
            machine->machine->Log().StateChangesSince(mark);
        writes = static_cast<double>(changes.size());
        hash = benchmachine::WritesHash(changes);
        machine.reset();
        state.ResumeTiming();
    }
    Core::GlobalDeviceEventPublisher->Unsubscribe(
        Common::shared_ptr<Core::DeviceEventSubscriber>(rereads));
    state.counters["volumes"] = volumes;
    state.counters["bmic_writes"] = writes;
    state.counters["writes_hash"] = hash;
    state.counters["rereads"] = reread;
    state.counters["commands"] = commands;
    if (volumes > 0)
        state.counters["ms_per_array"] =
            seconds * 1e3 / static_cast<double>(state.iterations()) / volumes;
}

void BM_CliCreateLogicalDriveAllUnassigned(benchmark::State& state) {
    RunCreate(state, "ld", 200);
}
BENCHMARK(BM_CliCreateLogicalDriveAllUnassigned)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CliCreateArrayR0AllUnassigned(benchmark::State& state) {
    RunCreate(state, "arrayr0", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_CliCreateArrayR0AllUnassigned)
    ->ArgName("drives")
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
