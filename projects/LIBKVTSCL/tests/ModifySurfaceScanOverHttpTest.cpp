// The modify command's surface scan settings as a user types them at the console page, over HTTP
// to the real server on a simulated machine: the three words taken together, written in one run
// of the controller parameters operation, and the combinations refused without a write.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

// Slot 3 scans up to four drives at once.
constexpr char kSurfaceScanMachine[] = "projects/LIBKVTSCL/tests/configs/settings.json";

struct ScanState {
    std::uint16_t delay = 0;  // tenths of a second
    std::uint8_t parallel = 0;
};

ScanState SlotThreeScan(sim::Machine& machine) {
    ScanState state;
    machine.Inspect([&state](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == 3) state = {c->surfaceDelay, c->parallelScans};
    });
    return state;
}

TEST(ModifySurfaceScanOverHttp, SettingsAreWrittenTogether) {
    struct Row {
        const char* line;
        std::uint16_t delay;
        std::uint8_t parallel;
        const char* aggressive;
    };
    const std::vector<Row> rows = {
        {"ctrl slot=3 modify surfacescanmode=idle surfacescandelay=3", 30, 2,
         "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE"},
        {"ctrl slot=3 modify surfacescanmode=high", 1, 2,
         "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_TRUE"},
        // Any of the three words may come first.
        {"ctrl slot=3 modify parallelsurfacescancount=4 surfacescanmode=disable", 0, 4,
         "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE"},
    };
    kvt::test::InFreshProcess([&rows] {
        kvt_test::ConsoleOverHttp console(kSurfaceScanMachine);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(row.line), 0) << console.Transcript();
            EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 1u);
            const ScanState state = SlotThreeScan(console.Machine());
            EXPECT_EQ(state.delay, row.delay);
            EXPECT_EQ(state.parallel, row.parallel);
            EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString(
                          "ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE"),
                      row.aggressive);
        }
    });
}

// Combinations and values the handler refuses, on a controller with parallel scans (slot 3, at
// most four) and one without (slot 4): the message, code 1, nothing sent. A count of 257 is not
// read as 1.
TEST(ModifySurfaceScanOverHttp, RefusalsSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kSurfaceScanMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 modify surfacescanmode=high surfacescandelay=5",
                 "ctrl slot=3 modify surfacescanmode=idle",
                 "ctrl slot=3 modify surfacescandelay=31",
                 "ctrl slot=3 modify parallelsurfacescancount=257",
                 "ctrl slot=3 modify surfacescandelay=5 elevatorsort=enable",
                 "ctrl slot=3 ld 1 modify surfacescanmode=high",
                 "ctrl slot=4 modify parallelsurfacescancount=2",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("modify-surface-scan-refusals");
    });
}

}  // namespace
