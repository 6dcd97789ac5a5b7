// Giving an array new drives and moving a logical drive to another array, as the modify command
// hands them over, at the console page over HTTP on a simulated machine
// (configs/transform.json, slot 2): the lines are typed as a user types them, and the transcript
// and the simulated controller are read back afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kMovesMachine[] = "projects/LIBKVTSCL/tests/configs/transform.json";

using Drives = std::vector<std::string>;

// The data drives of the simulated logical drive number (0 based) in slot 2, sorted.
std::vector<std::string> SimulatedDataDrives(sim::Machine& machine, std::uint16_t number) {
    std::vector<std::string> locations;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers) {
            if (controller->slot != 2) continue;
            const auto ld = controller->logicalDrives.find(number);
            if (ld == controller->logicalDrives.end()) continue;
            for (std::uint16_t index : ld->second.geometry.dataDrives)
                for (const auto& drive : controller->drives)
                    if (drive->index == index) locations.push_back(drive->location);
        }
    });
    std::sort(locations.begin(), locations.end());
    return locations;
}

// The destination's free space against the logical drive's size, at the boundary
// (configs/move-room.json): one kilobyte short is refused and sends nothing, exactly as much moves
// the logical drive.
TEST(ArrayMovesOverHttp, ALogicalDriveMovesToAnArrayWithRoomForIt) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/move-room.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=2 ld 1 modify newarray=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=2 ld 1 modify newarray=c forced"), 1);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=2 ld 1 modify newarray=b forced"), 0);
        EXPECT_EQ(SimulatedDataDrives(console.Machine(), 0), (Drives{"1I:1:2"}));
        kvt::test::ExpectGolden("console/move-logical-drive.txt",
                                TranscriptWithWrites(console, mark));
    });
}

struct MoveLine {
    const char* line;
    int code;
};

// Types the refused and answered lines (none may change the machine), then the move, which leaves
// volume on the drives given; the transcript with its writes equals the golden file.
void RefusalsThenMove(std::initializer_list<MoveLine> refusals, const std::string& move,
                      std::size_t volume, const Drives& drives, const std::string& golden) {
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kMovesMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const MoveLine& c : refusals) EXPECT_EQ(console.Type(c.line), c.code) << c.line;
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type(move), 0);
        EXPECT_EQ(SimulatedDataDrives(console.Machine(), volume), drives);
        kvt::test::ExpectGolden(golden, TranscriptWithWrites(console, mark));
    });
}

// A new array for the logical drive: the queries, the drive count the logical drive allows, the
// kinds of port, a drive type beside a drive list; then the move itself.
TEST(ArrayMovesOverHttp, ALogicalDriveMovesOntoNewDrives) {
    RefusalsThenMove(
        {
            {"ctrl slot=2 ld 2 modify drives=?", 0},
            {"ctrl slot=2 ld 2 modify drivetype=?", 0},
            {"ctrl slot=2 ld 2 modify drives=1I:1:5,1I:1:6,1I:1:7", 1},
            {"ctrl slot=2 ld 2 modify drives=1I:1:5,2I:1:1", 1},
            {"ctrl slot=2 ld 2 modify drives=1I:1:5,1I:1:6 drivetype=sas_hdd", 1},
            {"ctrl slot=2 ld 2 modify newarray=b drives=1I:1:5", 1},
            {"ctrl slot=2 array A modify newarray=b", 1},
        },
        "ctrl slot=2 ld 2 modify drives=1I:1:5,1I:1:6 forced", 1, Drives{"1I:1:5", "1I:1:6"},
        "console/move-logical-drive-new.txt");
}

// The same drives change nothing (the move finds the array on them, read in the write, and says
// so), fewer are handed to the shrink and more to the expansion, drives on both kinds of port are
// refused; as many on the boot port move the array across.
TEST(ArrayMovesOverHttp, AnArrayTakesTheDrivesNamed) {
    RefusalsThenMove(
        {
            {"ctrl slot=2 array A modify drives=1I:1:2,1I:1:1", 0},
            {"ctrl slot=2 array A modify drives=1I:1:5,2I:1:1", 1},
            {"ctrl slot=2 array A modify drives=1I:1:1", 1},
            {"ctrl slot=2 array A modify drives=?", 0},
        },
        "ctrl slot=2 array A modify drives=2I:1:1,2I:1:2 forced", 0, Drives{"2I:1:1", "2I:1:2"},
        "console/array-drive-change.txt");
}

// A drive list that keeps the array's drives and names more hands those to the expansion.
TEST(ArrayMovesOverHttp, MoreDrivesGoToTheExpansion) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kMovesMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        // The expansion's own count check answers for the one drive it was handed.
        EXPECT_EQ(console.Type("ctrl slot=2 array B modify drives=1I:1:3,1I:1:4,1I:1:5 forced"), 1);
        kvt::test::ExpectGolden("console/array-drive-expand.txt",
                                TranscriptWithWrites(console, mark));
    });
}

// A move the controller refuses is tried once more as a replacement with a new array; refused
// too, it is reported and the array keeps its drives.
TEST(ArrayMovesOverHttp, ARefusedMoveIsTriedOnceAsAReplacement) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kMovesMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Machine().Inject(sim::Fault::Reject().OnStateChanges());
        EXPECT_EQ(console.Type("ctrl slot=2 array B modify drives=1I:1:5,1I:1:6 forced"), 1);
        EXPECT_EQ(SimulatedDataDrives(console.Machine(), 1), (Drives{"1I:1:3", "1I:1:4"}));
        kvt::test::ExpectGolden("console/array-move-refused.txt",
                                TranscriptWithWrites(console, mark));
    });
}

}  // namespace
