// Enclosures, their SEPs and the scan-duration show at the console page, over HTTP on simulated
// machines: the one-line and full listings of the default machine's enclosures (the full one
// reads its SEPs on the spot and writes nothing), a machine with configurable SEPs, an expander,
// UBM backplanes and tape drives, with its SEP reads refused, and the refusals of the
// scan-duration show.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

// The SCSI commands of opcode op the machine took since mark.
std::size_t ScsiCommandsSince(sim::Machine& machine, std::uint8_t op, std::uint64_t mark) {
    std::size_t n = 0;
    for (const sim::CommandRecord& record : machine.Log().Since(mark))
        n += !record.bmicOpcode && !record.cdb.empty() && record.cdb[0] == op ? 1 : 0;
    return n;
}

TEST(EnclosuresOverHttp, TheDefaultMachinesEnclosures) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure all show"), 0);
        const std::uint64_t detail = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 3E:1 show detail"), 0);
        EXPECT_GT(ScsiCommandsSince(console.Machine(), 0x3C, detail), 0u);
        // This controller does not report the expander minimum spin-up time.
        EXPECT_EQ(console.Type("ctrl slot=3 show expanderminimumscanduration"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 show expanderminimumscanduration=5"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 array A show expanderminimumscanduration"), 1);
        EXPECT_EQ(ScsiCommandsSince(console.Machine(), 0x27, mark), 0u);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-enclosures");
    });
}

}  // namespace

namespace {

// The enclosures machine: the external box in full (its configurable SEPs read their modes,
// zoning and information on the spot), every enclosure of the controller, the backplanes, and the
// box again with the SEP reads refused.
TEST(EnclosuresOverHttp, BoxesSepsBackplanesAndTapes) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/enclosures.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 3E:1 show detail"), 0);
        EXPECT_GT(ScsiCommandsSince(console.Machine(), 0x26, mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 1I:1 show detail"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 sep all show"), 0);
        console.Type("ctrl slot=3 backplane all show detail");
        EXPECT_EQ(console.Type("ctrl slot=3 tapedrive all show"), 0);
        // This controller reports the expander minimum spin-up time.
        EXPECT_EQ(console.Type("ctrl slot=3 show expanderminimumscanduration"), 0);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        // A device text that looks like markup is printed as it is.
        EXPECT_EQ(console.Type("ctrl slot=4 enclosure all show detail"), 0);
        console.Machine().Inject(sim::Fault::Reject().OnScsi(0x26));
        EXPECT_EQ(console.Type("ctrl slot=3 enclosure 3E:1 show detail"), 0);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-enclosure-box");
    });
}

}  // namespace

namespace {

// The single shows that run a read of the controller on request, on the simulator's controller
// reporting debug tokens: its manufacturing record and its debug token, then (another process)
// the same with the 82h and 77h reads refused: no manufacturing lines at all, and the token's
// read unavailable.
void ExpectControllerReads(bool refused) {
    kvt::test::InFreshProcess([refused] {
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [](sim::Hardware& hw) {
            hw.controllers[0]->overrides.Page(0x0C, 0x01).SetField("bFlags3", 0x80);
        });
        if (refused) {
            console.Machine().Inject(sim::Fault::Reject().OnBmic(0x82));
            console.Machine().Inject(sim::Fault::Reject().OnBmic(0x77));
        }
        const Common::shared_ptr<Core::Device> controller = kvt_test::ControllerInSlot("3");
        ASSERT_TRUE(controller);
        Common::OutputStreamToBuffer out;
        CShowOp show(CLIPrinter(&out, true));
        show.ShowManufacturingData(controller);
        show.ShowDebugToken(controller);
        kvt::test::ExpectGolden(
            refused ? "show/controller-reads-refused.txt" : "show/controller-reads.txt",
            out.GetString());
    });
}

TEST(EnclosuresOverHttp, ManufacturingDataAndDebugToken) {
    ExpectControllerReads(false);
    ExpectControllerReads(true);
}

}  // namespace
