// A full reread of the controller of sim/tests/configs/report-1000.json (1,000 drives in 44 boxes,
// eight logical drives) as a write's refresh runs it (KVTCOMMON::RereadControllerAfterWrite): every
// discovery and read below the controller with the deferred predicate, the associations and the
// bottom-up pass, on a tree a first reenumeration read whole. Nothing changed in between, so each
// run reads what the last one found. The storage reads and write operations are registered as the
// library registers them; no server, no page.
//
// BM_ControllerFullReread. Counters: commands (device commands a reread sends), devices (nodes
// below the controller).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "LIBKVTCOMMON/src/services/ControllerRereads.h"
#include "bench/CommandLineMachine.h"

namespace {

std::size_t NodesBelow(Core::Device& device) {
    std::size_t nodes = 1;
    for (auto c = device.ChildrenBegin(); c != device.ChildrenEnd(); ++c) nodes += NodesBelow(**c);
    return nodes;
}

void BM_ControllerFullReread(benchmark::State& state) {
    static benchmachine::CommandLineMachine* machine = [] {
        auto* m = new benchmachine::CommandLineMachine();
        benchmachine::LoadCommandLineMachine(*m, nullptr);
        return m;
    }();
    if (!machine->error.empty()) return state.SkipWithError(machine->error.c_str());
    // The first reread keeps its record; every one after it is the one measured.
    KVTCOMMON::RereadControllerAfterWrite(machine->controller);
    std::uint64_t commands = 0;
    for (auto _ : state) {
        const std::uint64_t before = machine->machine->Log().Count();
        benchmark::DoNotOptimize(KVTCOMMON::RereadControllerAfterWrite(machine->controller));
        commands = machine->machine->Log().Count() - before;
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["devices"] = static_cast<double>(NodesBelow(*machine->controller));
}

BENCHMARK(BM_ControllerFullReread)->Unit(benchmark::kMillisecond);

}  // namespace
