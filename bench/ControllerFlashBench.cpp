// The controller firmware flash of a 5,242,880-byte image (320 segments of 16 KiB) on the flash
// fixture machine (projects/FLASHMOD/operations/tests/configs/flash.json), the image lent from
// memory: pause, free, the segments, the security query, the flash and the resume, as the
// command line sends them. Counter: segments per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FLASHMOD/operations/src/RegisterOperations.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/controller/WriteFlashArrayControllerFirmware.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "bench/BenchMachine.h"
#include "sim/src/Machine.h"
#include "sim/src/controller/FirmwareImage.h"

namespace {

void BM_ControllerFlashFromMemory(benchmark::State& state) {
    STORAGEMOD::RegisterOperations();
    FLASHMOD::RegisterOperations();
    std::ifstream in(std::string(KVT_ROOT_DIR) +
                     "/projects/FLASHMOD/operations/tests/configs/flash.json");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json config = nlohmann::json::parse(text.str());
    config["controllers"][0]["id"] = "big";
    benchmachine::ControllerMachine sim(sim::Machine::FromJson(config.dump()));
    if (!sim.error.empty()) return state.SkipWithError(sim.error.c_str());
    sim.controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME,
                                           "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001");
    Core::Device::ReenumeratePredicate everything;
    sim.controller->Reenumerate(everything);

    sim::FirmwareImage header;
    header.model = config["controllers"][0]["model"].get<std::string>();
    header.version = "9.00";
    const std::vector<std::uint8_t> image =
        sim::BuildFirmwareImage(header, 5242880 - sim::kFirmwareImageHeader - 4);
    Operations::FirmwareImageRegistry::Lease lease = Operations::FirmwareImageRegistry::Lend(image);
    std::int64_t segments = 0;
    for (auto _ : state) {
        Common::shared_ptr<Core::DeviceOperation> flash(
            new Operations::WriteFlashArrayControllerFirmware());
        flash->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_ADDRESS,
                            Core::AttributeValue(lease.Handle()));
        const Core::OperationReturn result = sim.controller->PerformOperation(flash);
        if (!result.IsSuccess()) return state.SkipWithError("the flash failed");
        segments += 320;
        state.PauseTiming();
        sim.machine->Log().Clear();
        state.ResumeTiming();
    }
    state.counters["segments"] =
        benchmark::Counter(static_cast<double>(segments), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ControllerFlashFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace
