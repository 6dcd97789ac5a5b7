// A full reenumeration of the controller of sim/tests/configs/large.json (one controller, 144
// drives, 40 logical drives) with the configuration module's write operations offered and not:
// the cost of evaluating every enabled write pair's filter on every device of the tree.
//
// BM_ReenumerateWithWriteOperations: argument writes 0 evaluates no write operation (the
// reenumeration predicate refuses them all; the pairs of the storage module's own sets are not
// enabled either), 1 the application's write set (KVTCOMMON::WriteSet(), the 119 pairs the
// browser enables) over the configuration module's 163 declared pairs. Enabling is process-wide
// and cannot be undone, so the comparison is by predicate once the set is in. Counters: offered
// the write operations the devices offer after the pass, refused those recorded as unavailable,
// bmic the BMIC commands of the pass (filters send none).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"

namespace {

class NoWriteOperations : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
};

void CountOffers(Core::Device& device, std::size_t& offered, std::size_t& refused) {
    for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it)
        if ((*it)->GetKind() == Core::DeviceOperation::KIND_ON_REQUEST) ++offered;
    for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd();
         ++it)
        ++refused;
    for (auto c = device.ChildrenBegin(); c != device.ChildrenEnd(); ++c)
        CountOffers(**c, offered, refused);
}

void BM_ReenumerateWithWriteOperations(benchmark::State& state) {
    STORAGEMOD::RegisterOperations();
    KVTCOMMON::RegisterWriteOperations();
    benchmachine::ControllerMachine sim(
        sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json"));
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                           "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
    Core::Device::ReenumeratePredicate everything;
    NoWriteOperations none;
    Core::Device::ReenumeratePredicate& policy =
        state.range(0) != 0 ? everything : static_cast<Core::Device::ReenumeratePredicate&>(none);
    sim.controller->Reenumerate(policy);  // builds the tree
    std::size_t bmic = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.machine->Log().Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sim.controller->Reenumerate(policy));
        state.PauseTiming();
        bmic = 0;
        for (const auto& r : sim.machine->Log().Records()) bmic += r.bmicOpcode ? 1 : 0;
        state.ResumeTiming();
    }
    std::size_t offered = 0, refused = 0;
    CountOffers(*sim.controller, offered, refused);
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["bmic"] = static_cast<double>(bmic);
}
BENCHMARK(BM_ReenumerateWithWriteOperations)
    ->ArgName("writes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
