// A repeat listing of one controller whose SPDM endpoint offers the three slot operations (the
// chain read, the import and the invalidation): a full reenumeration of the controller with the
// application's write set, after a first one built the tree. The slot filters ask the controller
// for slot states afresh every time (slot queries never come from the command cache).
//
// The endpoint: slot 0 holds the device's own chain, slots 1-6 are taken, slot 7 is free, so the
// chain read finds a valid slot at once, the invalidation at slot 1 and the import only at slot 7.
//
// BM_SpdmControllerRepeatListing/cache: 0 the command cache off, 1 on (emptied before the first
// listing). Counters: commands, every command the last listing sent; slot_reads, its EBh slot
// status reads; offered, whether all three slot operations were offered (1) after it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"

namespace {

constexpr char kSpdmListingMachine[] = R"({"controllers": [{"id": "big", "protocol": "ciss",
  "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0SPDMB01", "firmware": "4.00",
  "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100"},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 4}],
  "drives": [{"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600},
             {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600}],
  "logicalDrives": [{"raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 100}],
  "overrides": {"featurePages": [{"page": 14, "subPage": 13,
    "structure": "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM",
    "fields": [{"field": "bFlags", "value": 63}]}]},
  "spdm": {"version": 16, "slots": [{"status": 0, "chainBytes": 100},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32},
    {"status": 0, "chainBytes": 32}, {"status": 0, "chainBytes": 32}, {"status": 1}]}}]})";

bool Offers(Core::Device& device, const char* name) {
    for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it)
        if (std::string((*it)->GetName()) == name) return true;
    return false;
}

void BM_SpdmControllerRepeatListing(benchmark::State& state) {
    STORAGEMOD::RegisterOperations();
    KVTCOMMON::RegisterWriteOperations();
    benchmachine::ControllerMachine sim(sim::Machine::FromJson(kSpdmListingMachine));
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.SetCache(state.range(0) != 0);
    sim.controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                           "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
    Core::Device::ReenumeratePredicate everything;
    sim.controller->Reenumerate(everything);  // builds the tree
    std::size_t commands = 0, slotReads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.machine->Log().Clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sim.controller->Reenumerate(everything));
        state.PauseTiming();
        commands = 0;
        slotReads = 0;
        for (const auto& r : sim.machine->Log().Records()) {
            ++commands;
            if (r.bmicOpcode && *r.bmicOpcode == 0xEB && !r.bmicWrite &&
                (r.bmicParameter >> 24) == 0x01)
                ++slotReads;
        }
        state.ResumeTiming();
    }
    Core::Device& controller = *sim.controller;
    const bool offered = Offers(controller, OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN) &&
                         Offers(controller, OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE) &&
                         Offers(controller, OPERATION_WRITE_SPDM_INVALIDATE_SLOT);
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["slot_reads"] = static_cast<double>(slotReads);
    state.counters["offered"] = offered ? 1 : 0;
}
BENCHMARK(BM_SpdmControllerRepeatListing)
    ->ArgName("cache")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
