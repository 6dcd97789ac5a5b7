// Command-line targets at the console page, over HTTP on the simulated machine: how targets are
// refused, a controller in a refused state, and the controller locks of a modifying command.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/NamedLock.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kRefusedMachine[] = "projects/LIBKVTSCL/tests/configs/refused-controllers.json";

TEST(TargetsOverHttp, RefusedTargetsAndTheirMessages) {
    kvt::test::InFreshProcess([] {
        // The first controller's stored serial number carries trailing blanks.
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [](sim::Hardware& hardware) {
            hardware.controllers.at(0)->serial = "ZK7310A0C1  ";
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=9 create type=?",
                 "ctrl slot=03 create type=?",
                 "ctrl all array A create type=?",
                 "ctrl slot=3 array create type=?",
                 "ctrl slot=3 ld 1 2 create type=?",
                 "ctrl slot=3 ld x create type=?",
                 "ctrl slot=3 pd 1:9-1:5 create type=?",
                 "ctrl slot=3 pd 5-9 create type=?",
                 "ctrl slot=3 pd 9:1-9:5 create type=?",
                 "ctrl slot=3 enclosure serialnumber= create type=?",
                 "ctrl slot=3 physicaldrive create type=?",
                 "ctrl slot=3 array A port 1I create type=?",
                 "ctrl serialnumber=zk7310a0c1 create type=?",
                 "ctrl slot=3 create type=?",
                 "ctrl index=99999999999999999999 create type=?",
                 "ctrl first create type=?",
             })
            console.Type(line);
        console.ExpectTranscript("targets");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// The short forms of the drive wildcards select after a device keyword: "pd as" is the spares
// (slot 3's 1I:1:4), "pd ad" the data drives.
TEST(TargetsOverHttp, ShortWildcardsAfterADeviceKeywordSelect) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 pd as show status"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd ad show status"), 0);
        console.ExpectTranscript("targets-short-wildcards");
    });
}

// A controller whose dirty cache needs a firmware downgrade is no target, unless the line only
// shows its configuration.
TEST(TargetsOverHttp, DirtyCacheControllerIsRefusedUnlessTheConfigurationIsShown) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kRefusedMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 create type=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show config detail"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
        console.ExpectTranscript("target-checks");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// Each refusal shows the controller as the plain show does (its name and serial number), then
// its explanation: the firmware and application refusals as a line, the cache-module refusal as
// it stands. The refused controller is no target: nothing more of it is shown.
TEST(TargetsOverHttp, RefusedControllersAreShownAsThePlainShowShowsThem) {
    struct Case {
        const char* line;
        const char* golden;
    };
    const Case cases[] = {
        // A logical drive stored by a newer configuration module.
        {"ctrl slot=4 show", "console/target-refusal-application.txt"},
        {"ctrl slot=5 show", "console/target-refusal-cache.txt"},
    };
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kRefusedMachine);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            const std::size_t start = console.Transcript().size();
            EXPECT_EQ(console.Type(c.line), 0);
            kvt::test::ExpectGolden(c.golden, console.Transcript().substr(start));
        }
    });
}

// A modifying command holds its controller's lock from its targets on, through its question, and
// frees it when it ends; one another process holds is refused during resolution, sending nothing;
// the browser's selection keeps its own hold through a command.
TEST(TargetsOverHttp, ControllerLocksOfAModifyingCommand) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
        ASSERT_TRUE(controller);
        const std::string lockName = KVTCOMMON::ControllerLockName(*controller);
        const std::uint64_t mark = console.Machine().Log().Mark();
        {
            const std::unique_ptr<Platform::NamedLock::Hold> other =
                console.NamedLocks().TryAcquire(lockName);
            ASSERT_TRUE(other);
            EXPECT_EQ(console.Type("ctrl slot=3 ld 1 delete forced"), 1);
        }
        // Held while the delete asks, free once it is declined; also for a controller chosen by
        // position.
        for (const std::string line : {"ctrl slot=3 ld 1 delete", "ctrl first ld 1 delete"}) {
            SCOPED_TRACE(line);
            EXPECT_EQ(console.Send("BeginCLICommand", line, line).result,
                      KVTSCL_PRIVATE::kQuestionYesNo);
            EXPECT_TRUE(console.NamedLocks().IsHeld(lockName));
            console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
            EXPECT_FALSE(console.NamedLocks().IsHeld(lockName));
        }
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        // The browser's selection keeps its lock through a command.
        ASSERT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify logicaldrivelabel=selected"), 0);
        EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller));
        EXPECT_TRUE(console.NamedLocks().IsHeld(lockName));
        KVTCOMMON::ReleaseControllerLock(controller);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).at(0), "selected");
        console.ExpectTranscript("target-locks");
    });
}

}  // namespace
