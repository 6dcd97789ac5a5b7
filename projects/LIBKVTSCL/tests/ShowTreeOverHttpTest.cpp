// The configuration tree and the logical-drive, array, remote-volume and port printers at the
// console page, over HTTP on simulated machines: "show config detail" and the logical drives of
// the default machine ("show config" itself is in ShowOverHttpTest), "show config" of a machine
// with transforming, rebuilding, caching, remote and RAID 50/60 logical drives and ports with
// pending changes; the NVMe slots of the storage model.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kLogicalMachine[] = "projects/LIBKVTSCL/tests/configs/show-logical.json";

TEST(ShowTreeOverHttp, DetailedConfigurationAndLogicalDrivesOfTheDefaultMachine) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 show config detail"), 0);
        console.ExpectTranscript("show-config-detail");
        const std::size_t before = console.Transcript().size();
        EXPECT_EQ(console.Type("ctrl slot=4 ld all show"), 0);
        kvt::test::ExpectGolden("console/show-ld-all.txt", console.Transcript().substr(before));
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// Transforming, rebuilding, caching and remote logical drives, their arrays and
// ports, one line each and in full; RAID 50 and 60 with their parity groups.
TEST(ShowTreeOverHttp, LogicalDrivesArraysAndPortsInTheTree) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kLogicalMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 show config",
                 "ctrl slot=3 ld all show",
                 "ctrl slot=3 show config detail",
                 "ctrl slot=4 show config detail",
             })
            EXPECT_EQ(console.Type(line), 0) << line;
        console.ExpectTranscript("show-tree");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// The NVMe slots after a fresh look at the whole model, by unique id, in both forms.
TEST(ShowTreeOverHttp, NvmeSlotsOfTheModel) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kLogicalMachine);
        Common::OutputStreamToBuffer out;
        const CLIPrinter printer(&out, true);
        CShowOp show(printer, {.detail = true});
        show.ShowNVMePCIInformation(false);
        show.ShowNVMePCIInformation(true);
        kvt::test::ExpectGolden("show/nvme-slots.txt", out.GetString());
    });
}

TEST(ShowTreeOverHttp, NoNvmeSlots) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/show.json");
        Common::OutputStreamToBuffer out;
        CShowOp show(CLIPrinter(&out, true), {.detail = true});
        show.ShowNVMePCIInformation(true);
        EXPECT_EQ(out.GetString(), "No NVMe slots found\n");
    });
}

}  // namespace
