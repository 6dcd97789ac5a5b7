// The create command's checks typed at the console page, over HTTP on a simulated controller
// that letters its arrays by their lowest logical drive (configs/array-letters.json: array A
// holds logical drive 5, array B logical drive 6; 1I:1:3 and 1I:1:5 are free 600 GB drives, 1I:1:4
// a free 900 GB one): a second name of one parameter beside the first, a drive in use, a value a
// new array's create refuses, and the warning when a new logical drive renames array letters.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kArrayLettersMachine[] = "projects/LIBKVTSCL/tests/configs/array-letters.json";

// Refused before anything is written: a parameter named twice (the second name is reported as
// left over), a drive in use (refused without the same-size question, which only the drives of
// a new array are asked), a question declined; a value the new array's create refuses names the
// controller typed, not the letter of the array made and taken back for the check.
TEST(CreateChecksOverHttp, RefusalsBeforeTheLogicalDrive) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayLettersMachine);
        sim::Machine& machine = console.Machine();
        const std::uint64_t mark = machine.Log().Mark();
        for (const char* line : {
                 "ctrl slot=1 create type=ld drives=1i:1:5 ssdiobypass=disable ssdbrisklane=enable",
                 "ctrl slot=1 create type=ld drives=1i:1:5 arrayaccelerator=enable caching=disable",
                 "ctrl slot=1 create type=ld drives=1i:1:1,1i:1:4 raid=1",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 create type=ld drives=1i:1:4,1i:1:5 raid=1"), 0);
        EXPECT_TRUE(machine.Log().StateChangesSince(mark).empty());
        EXPECT_EQ(console.Type("ctrl slot=1 create type=ld drives=1i:1:5 raid=7"), 1);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(machine, 1),
                  (std::vector<std::string>{"five", "six"}));
        EXPECT_EQ(console.Type("ctrl slot=1 array all show"), 0);
        console.ExpectTranscript("create-checks");
    });
}

// A new logical drive numbered below the logical drives of the earlier arrays takes letter A:
// the warning, once for the two arrays renamed; one numbered above theirs renames nothing.
TEST(CreateChecksOverHttp, ALogicalDriveThatRenamesArrayLettersSaysSo) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayLettersMachine);
        EXPECT_EQ(console.Type("ctrl slot=1 create type=ld drives=1i:1:3 raid=0 forced"), 0);
        // Logical drive 2 (number 1) on the array of logical drive 6, now B: after A's 1.
        EXPECT_EQ(console.Type("ctrl slot=1 array B create type=ld size=1000 forced"), 0);
        EXPECT_EQ(console.Type("ctrl slot=1 ld all show"), 0);
        console.ExpectTranscript("create-array-letters");
    });
}

}  // namespace
