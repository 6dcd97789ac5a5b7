// The command line's "controller slot=N modify expandpriority=low" on the controller of
// sim/tests/configs/report-1000.json (1,000 drives in 44 boxes, eight logical drives; here with a
// cache module, which the expand priority needs): the modify
// frame (forced, the unsupported-configuration check over every drive below the controller, the
// cache-volume check, the word table), the value checked against the controller parameters
// operation's argument description and the write performed over the simulator, its outcome read.
// The tree is built once by a full reenumeration; every run sends one write.
//
// BM_CommandLineModifyExpandPriority, BM_CommandLineModifyExpandPriorityQuery ("?": nothing sent).
// Counters: drives below the controller.
#include <benchmark/benchmark.h>

#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "bench/CommandLineMachine.h"
#include "sim/src/Model.h"

namespace {

struct ModifyMachine : benchmachine::CommandLineMachine {
    std::size_t drives = 0;
};

ModifyMachine& LoadModifyMachine() {
    static ModifyMachine* made = [] {
        auto* m = new ModifyMachine();
        // The expand priority is a setting of controllers with a cache module.
        benchmachine::LoadCommandLineMachine(*m, [](sim::Hardware& hw) {
            hw.controllers[0]->cacheMib = 4096;
            hw.controllers[0]->cacheBackup = "battery";
            hw.controllers[0]->cacheState = "ok";
        });
        if (!m->error.empty()) return m;
        m->drives = benchmachine::DevicesBelow(m->controller, "ATTR_NAME_TYPE",
                                               "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")
                        .Size();
        if (m->drives < 1000) m->error = "fewer than 1,000 drives below the controller";
        return m;
    }();
    return *made;
}

void BM_CommandLineModifyExpandPriority(benchmark::State& state) {
    ModifyMachine& machine = LoadModifyMachine();
    if (!machine.error.empty()) return state.SkipWithError(machine.error.c_str());
    Common::OutputStreamToBuffer out;
    for (auto _ : state)
        benchmachine::RunHandlerOnce(out, machine.controller, {{"expandpriority", "low"}},
                                     "controller slot=1 modify expandpriority=low",
                                     &StorageCLI::HandleModify);
    // A success prints nothing.
    if (KVTSCL_PRIVATE::g_cliErrorCode != 0 || !out.GetString().empty())
        return state.SkipWithError(("the write did not succeed: " + out.GetString()).c_str());
    state.counters["drives"] = static_cast<double>(machine.drives);
}

// The same line with "?": the frame and the operation's options, nothing sent; what the write
// and its refresh add is the difference.
void BM_CommandLineModifyExpandPriorityQuery(benchmark::State& state) {
    ModifyMachine& machine = LoadModifyMachine();
    if (!machine.error.empty()) return state.SkipWithError(machine.error.c_str());
    Common::OutputStreamToBuffer out;
    for (auto _ : state)
        benchmachine::RunHandlerOnce(out, machine.controller, {{"expandpriority", "?"}},
                                     "controller slot=1 modify expandpriority=?",
                                     &StorageCLI::HandleModify);
    if (out.GetString().find("Available options are:") == std::string::npos)
        return state.SkipWithError(("no options listed: " + out.GetString()).c_str());
    state.counters["drives"] = static_cast<double>(machine.drives);
}

BENCHMARK(BM_CommandLineModifyExpandPriority)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandLineModifyExpandPriorityQuery)->Unit(benchmark::kMillisecond);

}  // namespace
