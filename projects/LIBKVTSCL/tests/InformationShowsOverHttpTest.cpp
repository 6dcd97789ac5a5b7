// The controller information shows as a user types them at the console page, over HTTP to the
// real server on a simulated machine: SSD information, online activation readiness, out-of-band
// settings, debug token, manufacturing data, NVMe slots and the failed drives a cage's detail
// ends with. None of them writes anything.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kFlashMachine[] = "projects/FLASHMOD/operations/tests/configs/flash.json";

// The SSDs of every controller and adapter with their totals; both flags, or a target that is
// no controller, are refused.
TEST(InformationShowsOverHttp, SolidStateDriveInformation) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl all show ssdinfo summary"), 0);
        console.ExpectTranscript("show-ssdinfo-summary");
        EXPECT_EQ(console.Type("ctrl all show ssdinfo"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show ssdinfo detail summary"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 show ssdinfo"), 1);
        console.ExpectTranscript("show-ssdinfo");
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
    });
}

// Readiness as the controller's validation answers it: two reasons joined, none, and the words
// the show dispatch refuses; nothing is flashed.
TEST(InformationShowsOverHttp, OnlineActivationReadiness) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFlashMachine, [](sim::Hardware& hw) {
            auto& activation = hw.controllers[0]->activation;
            activation.enabled = true;
            activation.validateCode = 1;
            activation.validateReasons1 = 0x04;  // the logical configuration
            activation.validateReasons2 = 0x04;  // an activation already running
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 show ofaready"), 0);
        console.Machine().Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->activation.validateCode = 0; });
        EXPECT_EQ(console.Type("ctrl slot=3 show ofaready"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show ofaready=yes"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 show ofaready detail"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 show ofaready"), 1);
        console.ExpectTranscript("show-ofaready");
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
    });
}

// The default machine's controllers: activation not switched on; out-of-band settings of each
// target; the first controller's debug token only; manufacturing data; the NVMe slots whatever
// target is written.
TEST(InformationShowsOverHttp, SingleControllerShows) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [](sim::Hardware& hw) {
            for (auto& controller : hw.controllers)
                controller->overrides.Page(0x0C, 0x01).SetField("bFlags3", 0x80);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 show ofaready",
                 "ctrl all show outofband",
                 "ctrl slot=3 ld 1 show outofband",
                 "ctrl all show debugtoken",
                 "ctrl slot=3 show debugtoken detail",
                 "ctrl slot=3 show manufacturingdata",
                 "show nvmeslots",
                 "ctrl slot=3 show nvmeslots detail",
                 "show nvmeslots summary",
             })
            console.Type(line);
        console.ExpectTranscript("show-controller-information");
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
    });
}

// A drive cage's detail ends with the failed drives of its controller's cages (the drive the
// controller cannot use in RAID is not among them); the brief listing has no such list.
TEST(InformationShowsOverHttp, FailedDrivesAcrossCages) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/enclosures.json");
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 3E:1 show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 3E:1 show detail"), 0);
        console.ExpectTranscript("show-enclosure-failed-drives");
    });
}

}  // namespace
