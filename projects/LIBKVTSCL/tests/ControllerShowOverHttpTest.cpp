// Controllers shown at the console page, over HTTP on simulated machines: every controller of the
// default machine as its one-line entry, one controller in full, the controller words refused
// before anything is sent; an encrypting controller's states, with no password anywhere. Nothing
// is written.

#include <gtest/gtest.h>

#include <cstdint>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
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

// Encryption on with local keys and both passwords set on the default machine's controller in
// slot 3: the listing says they are set, and neither password shows in any output, log or
// command log.
TEST(ControllerShowOverHttp, AnEncryptingControllerShowsStatesOnly) {
    constexpr char kOfficer[] = "Officer#Pass1234";
    constexpr char kUser[] = "User#Pass5678";
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [&](sim::Hardware& hw) {
            sim::EncryptionState& encryption = hw.controllers.front()->encryption.emplace();
            encryption.enabled = true;
            encryption.SetPassword(0, kOfficer);
            encryption.SetPassword(1, kUser);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-controller-encryption");
        console.ExpectSecretNowhere(kOfficer);
        console.ExpectSecretNowhere(kUser);
    });
}

}  // namespace
