// The command line's create kinds over 200 unassigned SAS drives of one simulated controller (8
// boxes of 25 bays): "create type=ld drives=allunassigned raid=0" (the drive checks of the
// command, then one array of all 200 drives and its logical drive), and "create type=arrayr0
// drives=allunassigned forced" (200 arrays of one RAID 0 drive each, in one run of the
// controller's quick configuration). Each run starts from a fresh machine and tree (outside the
// timing), so the figure is the command's own work with the perform frame's reenumerations.
//
// BM_CliCreateLogicalDriveAllUnassigned / BM_CliCreateArrayR0AllUnassigned. Counters: volumes
// the logical drives the simulated controller holds afterwards, bmic_writes the state-changing
// BMIC commands of a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSCL/src/core/CLIContainers.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/FakeClock.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"

namespace {

std::string TwoHundredDrives() {
    std::string drives;
    for (int n = 0; n < 200; ++n) {
        if (n) drives += ",";
        drives += "{\"at\": \"CN0:" + std::to_string(n / 25 + 1) + ":" +
                  std::to_string(n % 25 + 1) +
                  "\", \"kind\": \"sas-hdd\", \"gb\": 1200, \"serial\": \"ZKB" +
                  std::to_string(100000 + n) + "\"}";
    }
    std::string boxes;
    for (int b = 1; b <= 8; ++b)
        boxes += std::string(b > 1 ? "," : "") +
                 "{\"port\": \"CN0\", \"box\": " + std::to_string(b) + ", \"bays\": 25}";
    return "{\"name\": \"create-bench\", \"controllers\": [{\"id\": \"ctl\", \"protocol\": "
           "\"ciss\", "
           "\"slot\": 3, \"model\": \"ZK RA-840\", \"serial\": \"ZKBENCH001\", \"firmware\": "
           "\"2.10\", \"pci\": {\"vendor\": \"0x1E2B\", \"device\": \"0x0400\", \"subvendor\": "
           "\"0x2000\", \"subdevice\": \"0x0100\"}, \"maxLogicalDrives\": 256, "
           "\"maxPhysicalDrives\": 256, \"cache\": {\"mib\": 4096, \"backup\": \"battery\", "
           "\"state\": \"ok\"}, \"enclosures\": [" +
           boxes + "], \"drives\": [" + drives + "]}]}";
}

// A fresh machine installed as the platform, its tree read from a fresh root.
struct CreateMachine {
    std::string error;
    Platform::FakeClock clock;
    Platform::MemoryNamedLock locks;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    Common::shared_ptr<Core::Device> root, controller;

    CreateMachine() {
        sim::LoadResult loaded = sim::Machine::FromJson(TwoHundredDrives());
        error = loaded.error;
        machine = std::move(loaded.machine);
        if (!machine) return;
        // One array of all 200 drives: the controller allows that many per array.
        machine->Modify([](sim::Hardware& hw) {
            hw.controllers.front()->overrides.SetField("IDENTIFY_CONTROLLER",
                                                       "wMaximumPhysicalDrivesPerLogicalUnit", 256);
        });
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

void RunCreate(benchmark::State& state, const char* kind) {
    STORAGEMOD::RegisterOperations();
    KVTCOMMON::RegisterWriteOperations();
    double volumes = 0, writes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<CreateMachine>();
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
        state.ResumeTiming();
        if (arrayR0)
            context.CreateArrayR0();
        else
            context.CreateLogicalDrive(false);
        state.PauseTiming();
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) {
            const std::string said = out.GetString();
            return state.SkipWithError(said.c_str());
        }
        volumes = static_cast<double>(Volumes(*machine->machine));
        writes = static_cast<double>(machine->machine->Log().StateChangesSince(mark).size());
        machine.reset();
        state.ResumeTiming();
    }
    state.counters["volumes"] = volumes;
    state.counters["bmic_writes"] = writes;
}

void BM_CliCreateLogicalDriveAllUnassigned(benchmark::State& state) {
    RunCreate(state, "ld");
}
BENCHMARK(BM_CliCreateLogicalDriveAllUnassigned)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CliCreateArrayR0AllUnassigned(benchmark::State& state) {
    RunCreate(state, "arrayr0");
}
BENCHMARK(BM_CliCreateArrayR0AllUnassigned)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
