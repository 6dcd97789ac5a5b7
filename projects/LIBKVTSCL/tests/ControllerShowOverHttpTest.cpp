// Controllers shown at the console page, over HTTP on the default simulated machine: every
// controller as its one-line entry, one controller in full, and the controller words refused
// before anything is sent; nothing is written.

#include <gtest/gtest.h>

#include <cstdint>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

TEST(ControllerShowOverHttp, EntriesAndAFullListingOfTheDefaultMachine) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
        EXPECT_EQ(console.Type("ctrl slotx=3 show"), 1);
        EXPECT_EQ(console.Type("ctrl slot= show"), 1);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-controllers");
    });
}

}  // namespace
