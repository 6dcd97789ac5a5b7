// The create command's checks typed at the console page, over HTTP on a simulated controller
// that letters its arrays by their lowest logical drive (configs/array-letters.json: array A
// holds logical drive 5, array B logical drive 6; 1I:1:3 and 1I:1:5 are free 600 GB drives, 1I:1:4
// a free 900 GB one): the warning when a new logical drive renames array letters.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kArrayLettersMachine[] = "projects/LIBKVTSCL/tests/configs/array-letters.json";

constexpr char kRenamed[] =
    "Warning: Creation of this logical drive has caused array letters to become\n"
    "         renamed.";

using kvt_test::Occurrences;

// A new logical drive numbered below the logical drives of the earlier arrays takes letter A:
// the warning, once for the two arrays renamed; one numbered above theirs renames nothing.
TEST(CreateChecksOverHttp, ALogicalDriveThatRenamesArrayLettersSaysSo) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kArrayLettersMachine);
        EXPECT_EQ(console.Type("ctrl slot=1 create type=ld drives=1i:1:3 raid=0 forced"), 0);
        EXPECT_EQ(Occurrences(console.Transcript(), kRenamed), 1u) << console.Transcript();
        const std::size_t before = console.Transcript().size();
        // Logical drive 2 (number 1) on the array of logical drive 6, now B: after A's 1.
        EXPECT_EQ(console.Type("ctrl slot=1 array B create type=ld size=1000 forced"), 0);
        EXPECT_EQ(Occurrences(console.Transcript().substr(before), kRenamed), 0u)
            << console.Transcript();
        EXPECT_EQ(console.Type("ctrl slot=1 ld all show"), 0);
        console.ExpectTranscript("create-array-letters");
    });
}

}  // namespace
