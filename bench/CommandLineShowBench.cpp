// The command line's "ctrl slot=2 pd all show" and "... show detail" on the controller of
// sim/tests/configs/report-1000.json (1,000 drives in 44 boxes, eight logical drives): the
// physical-drive selection below the controller, the target list sorted as the show command sorts
// it, and every drive shown (one-line entries under their array and kind headings, or full
// listings) into a buffer. The tree is built once by a full reenumeration over the simulator;
// the show itself reads only the tree.
//
// "controller slot=2 show config" and "... show config detail" on the same machine as parsed: the
// line parsed, the controller resolved and reenumerated once (over the simulator, as the command
// does), its ports, enclosures, arrays, logical and physical drives shown into a buffer.
//
// BM_CommandLineShowAll / BM_CommandLineShowAllDetail. Counters: drives the drives shown per
// run, output_kib the text printed per run. BM_CommandLineShowConfig /
// BM_CommandLineShowConfigDetail: output_kib.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"

namespace {

// The machine installed as the platform and its tree read by discovery from a fresh root (the
// controller's drive limit is what it reports, 1,024).
struct ShowMachine {
    std::string error;
    Platform::FakeClock clock;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    Common::shared_ptr<Core::Device> root, controller;
};

ShowMachine& LoadShowMachine() {
    static ShowMachine* made = [] {
        auto* m = new ShowMachine();
        sim::LoadResult loaded = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) +
                                                        "/sim/tests/configs/report-1000.json");
        m->error = loaded.error;
        m->machine = std::move(loaded.machine);
        if (!m->machine) return m;
        Platform::ServiceSet services = m->machine->Services();
        services.clock = &m->clock;
        m->scope = std::make_unique<Platform::ScopedServices>(services);
        STORAGEMOD::RegisterOperations();
        // The command line's own root: its first creation reads the whole tree.
        m->root = Core::DeviceFactory().CreateRoot();
        Core::DeviceFinder finder(m->root);
        finder.AddAttribute("ATTR_NAME_TYPE",
                            Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
        m->controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
        if (!m->controller) m->error = "no controller found";
        return m;
    }();
    return *made;
}

void RunShow(benchmark::State& state, bool detail) {
    ShowMachine& machine = LoadShowMachine();
    if (!machine.error.empty()) return state.SkipWithError(machine.error.c_str());
    Common::OutputStreamToBuffer out;
    const CLIPrinter printer(&out, true);
    const StorageUTILS utils(printer);
    double drives = 0, bytes = 0;
    for (auto _ : state) {
        out.Clear();
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        TargetResolver resolver(printer);
        resolver.MutableTargets().PushBack(KVTSCL_PRIVATE::TargetEntry(machine.controller, false));
        if (!resolver.SelectPhysicalDrives("all", std::string(), false))
            return state.SkipWithError("no drives selected");
        KVTSCL_PRIVATE::TargetList targets = resolver.Targets();
        utils.SortTargetList(targets, false);
        CShowOp show(printer, {.detail = detail});
        show.RunOnTargets(targets);
        drives = static_cast<double>(targets.Size());
        bytes = static_cast<double>(out.GetSize());
    }
    if (drives < 1000) return state.SkipWithError("fewer than 1,000 drives shown");
    state.counters["drives"] = drives;
    state.counters["output_kib"] = bytes / 1024.0;
}

void RunShowConfig(benchmark::State& state, const char* line) {
    ShowMachine& machine = LoadShowMachine();
    if (!machine.error.empty()) return state.SkipWithError(machine.error.c_str());
    Common::OutputStreamToBuffer out;
    const CLIPrinter printer(&out, true);
    double bytes = 0;
    for (auto _ : state) {
        out.Clear();
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        StorageCLI parser(printer, nullptr);
        bool diagnostics = false;
        parser.ParseCommandLine(line, diagnostics);
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0)
            return state.SkipWithError(out.GetString().c_str());
        bytes = static_cast<double>(out.GetSize());
    }
    state.counters["output_kib"] = bytes / 1024.0;
}

void BM_CommandLineShowConfig(benchmark::State& state) {
    RunShowConfig(state, "controller slot=2 show config");
}
void BM_CommandLineShowConfigDetail(benchmark::State& state) {
    RunShowConfig(state, "controller slot=2 show config detail");
}

void BM_CommandLineShowAll(benchmark::State& state) {
    RunShow(state, false);
}
void BM_CommandLineShowAllDetail(benchmark::State& state) {
    RunShow(state, true);
}

BENCHMARK(BM_CommandLineShowAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineShowAllDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineShowConfig)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineShowConfigDetail)->Unit(benchmark::kMillisecond);

}  // namespace
