// Adding drives and spares to arrays and taking them out again at the console page, over HTTP on
// a simulated machine (configs/array-drives.json): the lines as a user types them, the answers
// to their questions, the transcript against its golden file, and the simulated controller read
// back afterwards (its arrays' data drives and spares, and the writes it took).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/NothingSent.h"
#include "platform/src/FakeClock.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kArrayMachine[] = "projects/LIBKVTSCL/tests/configs/array-drives.json";

// The data drives and spares the simulated controller in slot keeps for its index-th logical
// drive (in number order).
std::pair<std::size_t, std::size_t> SimulatedArrayDrives(sim::Machine& machine, int slot,
                                                         std::size_t index) {
    std::pair<std::size_t, std::size_t> counts{0, 0};
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers) {
            if (controller->slot != slot || controller->logicalDrives.size() <= index) continue;
            auto it = controller->logicalDrives.begin();
            std::advance(it, static_cast<std::ptrdiff_t>(index));
            counts = {it->second.geometry.dataDrives.size(),
                      it->second.geometry.spareDrives.size()};
        }
    });
    return counts;
}

std::uint64_t LogMark(kvt_test::ConsoleOverHttp& console) {
    return console.Machine().Log().Mark();
}

// The unassigned drives the page's device listing names for the controller in slot 1.
std::size_t PageUnassignedDrives(kvt_test::ConsoleOverHttp& console) {
    const std::string controllerId =
        kvt_test::ControllerInSlot("1")->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    const std::string page =
        console.Request("EnumerateDevices", {"TypeUnassignedDrive", controllerId});
    std::size_t count = 0;
    for (std::size_t at = page.find(",PD:"); at != std::string::npos;
         at = page.find(",PD:", at + 1))
        ++count;
    return count;
}

TEST(ArrayDrivesOverHttp, AddExpandsTheArrayWithTheNamedDrives) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        const std::size_t pageBefore = PageUnassignedDrives(console);
        const std::uint64_t mark = LogMark(console);
        EXPECT_EQ(console.Type("ctrl slot=1 array A add drives=1I:1:4,1I:1:5 forced"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).first, 5u);
        // The reread tree lists both drives in the array, and the page, which had read the
        // controller before the line, no longer lists them as unassigned.
        console.Type("ctrl slot=1 array A show detail");
        console.Type("ctrl slot=1 show config");
        ASSERT_GE(pageBefore, 2u);
        EXPECT_EQ(PageUnassignedDrives(console), pageBefore - 2);
        kvt::test::ExpectGolden("console/array-add.txt", TranscriptWithWrites(console, mark));
    });
}

TEST(ArrayDrivesOverHttp, ARefusedExpansionIsReportedAndKeepsTheArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        console.Machine().Inject(sim::Fault::Reject().OnStateChanges());
        EXPECT_EQ(console.Type("ctrl slot=1 array A add drives=1I:1:4,1I:1:5 forced"), 1);
        console.ExpectTranscript("array-add-rejected");
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).first, 3u);
    });
}

// Each refusal and each declined question sends nothing; the queries list what may be chosen.
TEST(ArrayDrivesOverHttp, AddChecksEveryDriveBeforeAnythingIsSent) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        const std::uint64_t mark = LogMark(console);
        for (const char* line : {
                 "ctrl slot=1 array A add drives=1I:1:4,1I:1:4",
                 "ctrl slot=1 array A add drives=1I:1:9",
                 "ctrl slot=1 array all add drives=1I:1:4",
                 "ctrl slot=1 array A add drives=1I:1:6",
                 "ctrl slot=1 array A add drives=2I:1:1",
                 "ctrl slot=1 array A add forced",
                 "ctrl slot=1 array A add drives=1I:1:4 modifyparitygroups=maybe",
                 "ctrl slot=1 array A add drivetype=? drives=1I:1:4",
                 "ctrl slot=1 array A add drives=?",
             })
            EXPECT_EQ(console.Type(line) == 0, std::string(line).find('?') != std::string::npos)
                << line;
        // A larger drive asks about the wasted capacity; a drive in predictive failure asks too.
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 array A add drives=1I:1:4,1I:1:5"), 0);
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 array A add drives=1I:1:7"), 1);
        kvt::test::ExpectGolden("console/array-add-refusals.txt",
                                TranscriptWithWrites(console, mark));
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).first, 3u);
    });
}

// An SSD cache volume and the array holding it are never changed by these commands.
TEST(ArrayDrivesOverHttp, CacheVolumesAreRefused) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        const std::uint64_t mark = LogMark(console);
        for (const char* line : {
                 "ctrl slot=2 array B add drives=1I:1:9",
                 "ctrl slot=2 ld 2 add spares=1I:1:9",
                 "ctrl slot=2 array B remove drives=1I:1:4",
                 "ctrl slot=2 ld 2 remove spares=all",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        EXPECT_EQ(console.Type("help lumbrel"), 0);
        kvt::test::ExpectGolden("console/array-cache-volumes.txt",
                                TranscriptWithWrites(console, mark));
    });
}

TEST(ArrayDrivesOverHttp, SparesAreAddedWithTheirTypeAndRemoved) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        const std::uint64_t mark = LogMark(console);
        for (const char* line : {
                 "ctrl slot=1 array A add spares=1I:1:4 sparetype=?",
                 "ctrl slot=1 array A add spares=? sparetype=dedicated",
                 "ctrl slot=1 array A add spares=1I:1:4 spareactivationmode=?",
                 "ctrl slot=1 array A add spares=1I:1:4 sparetype=roaming",
                 "ctrl slot=1 array A add spares=1I:1:6",
                 "ctrl slot=1 array A add spares=2I:1:3",
                 "ctrl slot=1 array A add spares=,,",
                 "ctrl slot=1 array A remove spares=all",
             })
            console.Type(line);
        // One block larger than the data drives: the autoreplace question names the size.
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 array A add spares=1I:1:5 sparetype=autoreplace"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).second, 0u);
        EXPECT_EQ(console.Type("ctrl slot=1 array A add spares=1I:1:4"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).second, 1u);
        // The spare it has already: nothing sent, and the console says so.
        kvt_test::ExpectNothingSent(console, "ctrl slot=1 array A add spares=1I:1:4", 0);
        // Array B holds a failed spare: removing a spare asks first; forced, every spare goes.
        console.Type("ctrl slot=1 array B remove spares=?");
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 array B remove spares=2I:1:4"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 1).second, 2u);
        EXPECT_EQ(console.Type("ctrl slot=1 ld 2 remove spares=all forced"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 1),
                  std::make_pair(std::size_t{2}, std::size_t{0}));
        // A self-encrypting spare asks about locking; the spare already there stays.
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=1 array A add spares=1I:1:8"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 1, 0).second, 2u);
        kvt::test::ExpectGolden("console/array-spares.txt", TranscriptWithWrites(console, mark));
    });
}

// A transforming array is reread five times, 3000 ms apart, before its refusal is printed.
TEST(ArrayDrivesOverHttp, SparesWaitForATransformationBeforeTheyAreRefused) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        console.Clock().ClearSleeps();
        EXPECT_EQ(console.Type("ctrl slot=2 array C add spares=1I:1:9"), 1);
        // Five waits of 3 s on the platform clock (in slices, which the end would cut short).
        std::uint64_t waited = 0;
        for (const std::uint32_t sleep : console.Clock().Sleeps()) waited += sleep;
        EXPECT_EQ(waited, 5u * 3000u);
        console.ExpectTranscript("array-spares-transforming");
    });
}

// The logical drives of the controller in slot whose configuration the simulated controller keeps
// in the roaming spare rebuild mode (LOGICAL_DRIVE_CONFIG byte 26, bMoreUnitFlags, bit 0).
std::vector<std::uint16_t> RoamingLogicalDrives(sim::Machine& machine, int slot) {
    std::vector<std::uint16_t> roaming;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers)
            if (controller->slot == slot)
                for (const auto& [number, ld] : controller->logicalDrives)
                    if (ld.config.size() > 26 && (ld.config[26] & 0x01) != 0)
                        roaming.push_back(number);
    });
    return roaming;
}

// The demo machine's first controller keeps roaming spares: array A's spare becomes an autoreplace
// (roaming) spare and a dedicated one again, each time in both logical drives of the array, as the
// array's details read again show.
TEST(ArrayDrivesOverHttp, TheDemoArraysSpareTakesEitherType) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine);
        const std::uint64_t mark = LogMark(console);
        console.Type("ctrl slot=3 array A add spares=1I:1:4 sparetype=?");
        // The change of type asks first: spares of the other type would go.
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 array A add spares=1I:1:4 sparetype=autoreplace"), 0);
        EXPECT_EQ(RoamingLogicalDrives(console.Machine(), 3), (std::vector<std::uint16_t>{0, 1}));
        console.Type("ctrl slot=3 array A show");
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 array A add spares=1I:1:4 sparetype=dedicated"), 0);
        EXPECT_EQ(RoamingLogicalDrives(console.Machine(), 3), std::vector<std::uint16_t>{});
        console.Type("ctrl slot=3 array A show");
        kvt::test::ExpectGolden("console/array-spare-types.txt",
                                TranscriptWithWrites(console, mark));
    });
}

TEST(ArrayDrivesOverHttp, RemoveShrinksTheArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayMachine);
        const std::uint64_t mark = LogMark(console);
        for (const char* line : {
                 "ctrl slot=3 array A remove drives=?",
                 "ctrl slot=3 array A remove drives=? modifyparitygroups=?",
                 "ctrl slot=3 array A remove drives=1I:1:1 modifyparitygroups=?",
                 "ctrl slot=3 array A remove drives=1I:1:1 modifyparitygroups=maybe",
                 "ctrl slot=3 array A remove drives=1I:1:1,1I:1:2,1I:1:3",
                 "ctrl slot=3 array A remove drives=1I:1:9",
                 "ctrl slot=3 ld 1 remove drives=1I:1:1",
                 "ctrl slot=3 array A remove spares=1I:1:2",
             })
            console.Type(line);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 3, 0).first, 5u);
        EXPECT_EQ(console.Type("ctrl slot=3 array A remove drives=1I:1:5,1I:1:8 forced"), 0);
        EXPECT_EQ(SimulatedArrayDrives(console.Machine(), 3, 0).first, 4u);
        kvt::test::ExpectGolden("console/array-remove.txt", TranscriptWithWrites(console, mark));
    });
}

}  // namespace
