// The modify command's frame as a user types it at the console page, over HTTP to the real
// server on sim/configs/default.json: the forced flag, the lines refused before any handler runs,
// and the dispatch to the handler of the first parameter word. A refused line sends nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

TEST(ModifyFrameOverHttp, RefusedLinesSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify forced"), 1);
        EXPECT_EQ(console.Type("controller slot=3 modify forced=yes"), 1);
        EXPECT_EQ(console.Type("controller slot=3 modify sectors=32"), 1);
        EXPECT_EQ(console.Type("controller slot=3 modify elevatorsort=enable queuedepth=8"), 1);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        console.ExpectTranscript("modify-frame-refusals");
    });
}

}  // namespace
