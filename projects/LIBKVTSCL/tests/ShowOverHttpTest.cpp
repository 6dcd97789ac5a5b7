// The show command at the console page, over HTTP on the simulated machine: its views, their
// refusals, and a secret typed on a show line.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

// The views of the default machine's controller in slot 3, and the words they refuse; none
// writes anything.
TEST(ShowOverHttp, ViewsAndRefusals) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 show status",
                 "ctrl slot=3 show status=x",
                 "ctrl slot=3 pd all show status drivetype=sas_hdd",
                 "ctrl slot=3 ld 1 show config",
                 "ctrl slot=3 show config",
                 "ctrl slot=3 show detail config",
                 "ctrl slot=3 pd all show erasepattern",
                 "ctrl slot=3 pd all show erasepattern=?",
                 "ctrl slot=3 pd all show erasepattern=zero unrestricted=?",
                 "ctrl slot=3 pd all show erasepattern=zero",
                 "ctrl slot=3 show cacheerrorhandling",
                 "ctrl slot=3 ld 1 show cacheerrorhandling",
                 "ctrl slot=3 pd all show drivetype=sas",
                 "ctrl slot=3 pd all show drivetype=?",
                 "ctrl slot=3 pd all show drivetype=nvme_ssd",
                 "ctrl slot=3 show drivetype=sas_hdd",
                 "ctrl slot=3 show detail forced",
                 "ctrl slot=3 show detail drives=1",
                 "ctrl slot=3 show expanderminimumscanduration=5",
                 "ctrl slot=3 ld 1 show expanderminimumscanduration",
             })
            console.Type(line);
        console.ExpectTranscript("show");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// The drives an erase pattern can erase: unassigned ones whose erase offers the pattern (an SSD's
// block erase, the hard drives' overwrites), the data drives and spares never; "unrestricted=on"
// keeps those that also sanitize without restriction.
TEST(ShowOverHttp, ErasableDrives) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/settings.json");
        for (const char* line : {
                 "ctrl slot=3 pd all show erasepattern=block",
                 "ctrl slot=3 pd all show erasepattern=zero",
                 "ctrl slot=3 pd all show erasepattern=overwrite unrestricted=on",
                 "ctrl slot=3 pd all show erasepattern=zero unrestricted=maybe",
                 "ctrl slot=3 pd 1I:1:1 show erasepattern=zero",
             })
            console.Type(line);
        console.ExpectTranscript("show-erase");
    });
}

// A password typed on a show line is named as left over, its value masked in the echo of the
// line and found nowhere else.
TEST(ShowOverHttp, ALeftOverSecretIsMasked) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 show status password=Zq7!x"), 1);
        EXPECT_EQ(console.Transcript(),
                  "> ctrl slot=3 show status password=********\n"
                  "\nCommand Line Entered: \n"
                  "   controller slot=3 show status password=********\n"
                  "\nError: \"password\"  See help for usage.\n\n"
                  "[Result 3 ReturnCode 1 ParamOut ]\n");
        console.ExpectSecretNowhere("Zq7!x");
    });
}

}  // namespace
