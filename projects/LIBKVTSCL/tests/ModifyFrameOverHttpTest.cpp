// The modify command's frame as a user types it at the console page, over HTTP to the real
// server on a simulated machine: the forced flag, the lines refused before any handler runs, the
// unsupported-configuration question, the cache-volume refusal and a single-attribute write on
// every target. A refused line sends nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kModifyArrayMachine[] = "projects/LIBKVTSCL/tests/configs/array-drives.json";

std::vector<std::uint8_t> ParametersInSlot(sim::Machine& machine, int slot) {
    std::vector<std::uint8_t> parameters;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == slot) parameters = c->parameters;
    });
    return parameters;
}

TEST(ModifyFrameOverHttp, RefusedLinesSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "controller slot=3 modify forced",
                 "controller slot=3 modify forced=yes",
                 "controller slot=3 modify sectors=32",
                 "controller slot=3 modify elevatorsort=enable queuedepth=8",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        EXPECT_EQ(console.Type("controller slot=3 modify expandpriority=?"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("modify-frame-refusals");
    });
}

// A success prints nothing; forced may stand anywhere on the line; the reread controller shows
// the new value.
TEST(ModifyFrameOverHttp, ExpandPriorityReachesTheController) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("controller slot=3 modify expandpriority=high"), 0);
        EXPECT_EQ(console.Transcript(),
                  "> controller slot=3 modify expandpriority=high\n"
                  "[Result 0 ReturnCode 0 ParamOut ]\n");
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_EXPAND_PRIORITY"),
                  "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
        // Every target in turn.
        EXPECT_EQ(console.Type("controller all modify forced expandpriority=low"), 0);
        for (const char* slot : {"3", "4"})
            EXPECT_EQ(
                kvt_test::ControllerInSlot(slot)->GetAttributeString("ATTR_NAME_EXPAND_PRIORITY"),
                "ATTR_VALUE_EXPAND_PRIORITY_LOW")
                << slot;
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x63, 0), 3u);
    });
}

// The controller refuses the parameters write: the outcome error, code 1, the parameters as they
// were. With two targets the second is not tried after the first failed.
TEST(ModifyFrameOverHttp, ARejectedWriteKeepsTheParameters) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::vector<std::uint8_t> before = ParametersInSlot(console.Machine(), 3);
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x63));
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("controller all modify expandpriority=low"), 1);
        console.ExpectTranscript("modify-frame-rejected-write");
        EXPECT_EQ(ParametersInSlot(console.Machine(), 3), before);
        EXPECT_EQ(console.Machine().Log().BmicSince(0x63, mark).size(), 1u);
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_EXPAND_PRIORITY"),
                  "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM");
    });
}

// A password typed on a modify line is masked in the echo and reaches no log.
TEST(ModifyFrameOverHttp, APasswordOnTheLineIsNeverShown) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("controller slot=3 modify elevatorsort=enable password=Zq7!x9Ab"),
                  1);
        console.ExpectTranscript("modify-frame-password-masked");
        console.ExpectSecretNowhere("Zq7!x9Ab");
    });
}

// A controller running a configuration it refuses: the data-loss question comes first; no
// sends nothing, forced skips it.
TEST(ModifyFrameOverHttp, AnUnsupportedConfigurationIsAskedAboutFirst) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            hw.controllers[0]->overrides.SetField("IDENTIFY_CONTROLLER", "bSwappedCableFlags",
                                                  0x04);
        });
        console.Answer("n");
        EXPECT_EQ(console.Type("controller slot=3 modify expandpriority=high"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x63, 0), 0u);
        EXPECT_EQ(console.Type("controller slot=3 modify expandpriority=high forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x63, 0), 1u);
        console.ExpectTranscript("modify-frame-unsupported");
    });
}

// An SSD cache volume and the array holding it are refused before the handler; the words whose
// handlers judge cache volumes themselves pass on.
TEST(ModifyFrameOverHttp, CacheVolumesAreRefusedBeforeTheHandler) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kModifyArrayMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=2 ld 2 modify elevatorsort=enable",
                 "ctrl slot=2 array B modify expandpriority=high",
                 "ctrl slot=2 ld 2 modify logicaldrivelabel=cache",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("modify-frame-cache-volumes");
    });
}

}  // namespace
