// The verify mode's own reads leave a planted fault's count alone: a rule that lets K matching
// commands pass meets the same command with the mode on as off, so a fault sweep run in the mode
// faults what it faults without it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "COMMON/src/ReuseCheck.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/WinErrors.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

// The unit of the sense-logical-drive-status command (12h) to ctl1 the rule hit, with the mode on
// or off, in two reads of the whole configuration on a console of its own (a child of this
// process); -1 when it hit none. The rule names its controller: the console reads the two
// controllers side by side, so the order of their commands together is not the same from run to
// run, while each one's own order is.
int FaultedUnit(std::uint32_t after, bool verifying) {
    const std::string file = ::testing::TempDir() + "kvt-fault-count-" + std::to_string(after) +
                             (verifying ? "-on" : "-off");
    std::remove(file.c_str());
    kvt::test::InForkedProcess([&] {
        Common::Reuse::SetVerifying(verifying);
        kvt_test::ConsoleOverHttp console;
        console.Machine().Inject(sim::Fault::IoError(Platform::kErrorGenFailure)
                                     .OnAdapter("ctl1")
                                     .OnBmic(0x12)
                                     .After(after));
        console.Type("ctrl all show config detail");
        console.Type("ctrl all show config detail");
        int unit = -1;
        for (const sim::CommandRecord& record : console.Machine().Log().Records())
            if (!record.fault.empty()) unit = record.bmicUnit;
        std::ofstream(file) << unit;
    });
    std::ifstream in(file);
    int unit = -2;
    in >> unit;
    return unit;
}

TEST(VerifyModeFaultCount, ARuleMeetsTheSameCommandWithTheModeOnAsOff) {
    kvt::test::InFreshProcess([] {
        for (const std::uint32_t after : {20u, 66u, 80u, 100u}) {
            SCOPED_TRACE("after " + std::to_string(after));
            const int off = FaultedUnit(after, false);
            EXPECT_LE(0, off) << "the rule hit a command";
            EXPECT_EQ(off, FaultedUnit(after, true));
        }
    });
}

}  // namespace
