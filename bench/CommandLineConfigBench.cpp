// The command line's "array A add drives=<200 drives> forced" on the controller of
// sim/tests/configs/report-1000.json (1,000 drives in 44 boxes, eight logical drives; here all
// SAS HDDs, with a cache module, as expansions need one): every named drive looked up by its
// location, checked against the array (interface, size, state, not named twice) and against the
// drives the array's expand operation offers, then the drive count held to the operation's limits.
// The controller's per-array drive limit stops the run before anything is sent, so every run checks
// the same 200 drives on the same tree (built once by a full reenumeration over the simulator).
//
// BM_CommandLineAddDrives. Counters: drives the drives named per run.
#include <benchmark/benchmark.h>

#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "bench/CommandLineMachine.h"
#include "sim/src/Model.h"

namespace {

constexpr int kNamedDrives = 200;
using Cap = Common::shared_ptr<Core::Capability>;

struct AddMachine : benchmachine::CommandLineMachine {
    Common::shared_ptr<Core::Device> array;
    std::string drives;  // the 200 unassigned drives of the array's interface, "P:B:B,..."
};

AddMachine& LoadAddMachine() {
    static AddMachine* made = [] {
        auto* m = new AddMachine();
        benchmachine::LoadCommandLineMachine(*m, [](sim::Hardware& hw) {
            hw.controllers[0]->cacheMib = 4096;
            hw.controllers[0]->cacheBackup = "battery";
            hw.controllers[0]->cacheState = "ok";
            // One kind of drive throughout, so that every unassigned drive may join the array.
            for (auto& drive : hw.controllers[0]->drives) {
                drive->kind = sim::DriveKind::SasHdd;
                if (drive->rpm == 0) drive->rpm = 10000;
            }
        });
        if (!m->error.empty()) return m;
        const Core::DeviceList arrays =
            benchmachine::DevicesBelow(m->root, "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY");
        if (arrays.Empty()) {
            m->error = "no array found";
            return m;
        }
        m->array = *arrays.Begin();
        // The drives of the array's interface its expand operation offers, in the order offered.
        const auto operation = m->array->GetOperation("OPERATION_WRITE_EXPAND_ARRAY");
        if (!operation) {
            m->error = "the array offers no expansion";
            return m;
        }
        const Cap types = KVTSCL_PRIVATE::FirstArgumentClass(operation->GetCapability(m->array),
                                                             "ATTR_NAME_EXPAND_TYPE");
        const Cap offered = KVTSCL_PRIVATE::FirstArgumentClass(
            KVTSCL_PRIVATE::FindMatchingInstance(types, "ATTR_NAME_EXPAND_TYPE", "default"),
            "ATTR_NAME_UNIQUE_ID");
        if (!offered) {
            m->error = "the expansion offers no drives";
            return m;
        }
        int named = 0;
        for (auto it = offered->ChildrenBegin();
             it != offered->ChildrenEnd() && named < kNamedDrives; ++it) {
            const auto drives = benchmachine::DevicesBelow(
                m->root, "ATTR_NAME_UNIQUE_ID", (*it)->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
            if (drives.Empty()) continue;
            const auto& drive = *drives.Begin();
            if (!KVTSCL_PRIVATE::HaveSameInterface(drive, m->array)) continue;
            if (!m->drives.empty()) m->drives += ",";
            m->drives += drive->GetAttributeString("ATTR_NAME_PORT") + ":" +
                         drive->GetAttributeString("ATTR_NAME_BOX") + ":" +
                         drive->GetAttributeString("ATTR_NAME_BAY");
            ++named;
        }
        if (named < kNamedDrives) m->error = "fewer than 200 drives offered";
        return m;
    }();
    return *made;
}

void BM_CommandLineAddDrives(benchmark::State& state) {
    AddMachine& machine = LoadAddMachine();
    if (!machine.error.empty()) return state.SkipWithError(machine.error.c_str());
    Common::OutputStreamToBuffer out;
    const std::string line = "controller slot=2 array A add drives=" + machine.drives + " forced";
    for (auto _ : state)
        benchmachine::RunHandlerOnce(out, machine.array,
                                     {{"drives", machine.drives}, {"forced", ""}}, line,
                                     &StorageCLI::HandleAdd);
    // The run must end at the drive limit, with every drive checked and nothing sent.
    const std::string output = out.GetString();
    if (output.find("You have selected") == std::string::npos &&
        output.find("The maximum allowed number of physical drives") == std::string::npos)
        return state.SkipWithError(("not stopped at the drive limit: " + output).c_str());
    state.counters["drives"] = kNamedDrives;
}

BENCHMARK(BM_CommandLineAddDrives)->Unit(benchmark::kMillisecond);

}  // namespace
