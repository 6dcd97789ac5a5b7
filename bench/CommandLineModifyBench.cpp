// The command line's "controller slot=N modify expandpriority=low" on the controller of
// sim/tests/configs/report-1000.json (1,000 drives in 44 boxes, eight logical drives): the modify
// frame (forced, the unsupported-configuration check over every drive below the controller, the
// cache-volume check, the word table), the value checked against the controller parameters
// operation's argument description and the write performed over the simulator, its outcome read.
// The tree is built once by a full reenumeration; every run sends one write.
//
// BM_CommandLineModifyExpandPriority. Counters: drives below the controller.
#include <benchmark/benchmark.h>

#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "bench/CommandLineMachine.h"

namespace {

struct ModifyMachine : benchmachine::CommandLineMachine {
    std::size_t drives = 0;
};

ModifyMachine& LoadModifyMachine() {
    static ModifyMachine* made = [] {
        auto* m = new ModifyMachine();
        benchmachine::LoadCommandLineMachine(*m, nullptr);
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

BENCHMARK(BM_CommandLineModifyExpandPriority)->Unit(benchmark::kMillisecond);

}  // namespace
