// Command-line targets at the console page, over HTTP on the simulated machine: how targets are
// refused, a controller in a refused state, and the controller locks of a modifying command.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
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

// What the test verb's handler saw: its target count and whether this process held the first
// target's lock.
std::atomic<int> g_handledTargets{-1};
std::atomic<bool> g_lockHeldInHandler{false};

void RecordTargets(StorageCLI& parser) {
    const KVTSCL_PRIVATE::TargetList& targets = parser.Context().targets;
    g_handledTargets = static_cast<int>(targets.Size());
    g_lockHeldInHandler = !targets.Empty() && KVTCOMMON::IsControllerLockHeld(targets[0].first);
}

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

TEST(TargetsOverHttp, DirtyCacheControllerIsRefusedUnlessTheConfigurationIsShown) {
    kvt::test::InFreshProcess([] {
        KVTSCL_PRIVATE::AddVerbRow({.verb = "show", .handler = &RecordTargets, .modifying = false});
        // Bit 28 of the extra controller flags: a dirty cache that needs a firmware downgrade.
        kvt_test::ConsoleOverHttp console("sim/configs/default.json", [](sim::Hardware& hardware) {
            hardware.controllers.at(0)->overrides.SetField("IDENTIFY_CONTROLLER",
                                                           "dwExtraControllerFlags", 0x10000000);
        });
        EXPECT_EQ(console.Type("ctrl slot=3 create type=?"), 0);
        g_handledTargets = -1;
        EXPECT_EQ(console.Type("ctrl slot=3 show config detail"), 0);
        EXPECT_EQ(g_handledTargets.load(), 1);
        g_handledTargets = -1;
        EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
        EXPECT_EQ(g_handledTargets.load(), -1);
        console.ExpectTranscript("target-checks");
    });
}

// Each refusal shows the controller as the plain show does (its name and serial number), then
// its explanation: the firmware and application refusals as a line, the cache-module refusal as
// it stands. The refused controller is no target.
TEST(TargetsOverHttp, RefusedControllersAreShownAsThePlainShowShowsThem) {
    struct Case {
        const char* name;
        std::function<void(sim::ReplyOverrides&)> state;
    };
    const Case cases[] = {
        // A logical drive stored by a newer configuration module.
        {"application upgrade",
         [](sim::ReplyOverrides& o) {
             o.SetField("LOGICAL_DRIVE_CONFIG", "bKVTScratchPadConfigModMajorVer", 21);
         }},
        // dwEvenMoreControllerFlags bit 8 beside its feature pages and large drives.
        {"cache module detached",
         [](sim::ReplyOverrides& o) {
             o.SetField("IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags", 0x80000300);
         }},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                KVTSCL_PRIVATE::AddVerbRow(
                    {.verb = "show", .handler = &RecordTargets, .modifying = false});
                kvt_test::ConsoleOverHttp console(
                    "sim/configs/default.json",
                    [&](sim::Hardware& hw) { c.state(hw.controllers.at(0)->overrides); });
                g_handledTargets = -1;
                EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
                EXPECT_EQ(g_handledTargets.load(), -1);
                kvt::test::ExpectGolden(std::string("console/target-refusal-") +
                                            (c.name[0] == 'a' ? "application" : "cache") + ".txt",
                                        console.Transcript());
            });
        }
    });
}

TEST(TargetsOverHttp, ControllerLocksOfAModifyingCommand) {
    kvt::test::InFreshProcess([] {
        KVTSCL_PRIVATE::AddVerbRow({.verb = "create", .handler = &RecordTargets});
        kvt_test::ConsoleOverHttp console;
        const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
        ASSERT_TRUE(controller);
        const std::string lockName = KVTCOMMON::ControllerLockName(*controller);

        // Another process holds the lock: refused during resolution, no handler.
        {
            const std::unique_ptr<Platform::NamedLock::Hold> other =
                console.NamedLocks().TryAcquire(lockName);
            ASSERT_TRUE(other);
            g_handledTargets = -1;
            EXPECT_EQ(console.Type("ctrl slot=3 create"), 1);
            EXPECT_EQ(g_handledTargets.load(), -1);
        }
        // Held while the handler runs, free afterwards.
        EXPECT_EQ(console.Type("ctrl slot=3 create"), 0);
        EXPECT_EQ(g_handledTargets.load(), 1);
        EXPECT_TRUE(g_lockHeldInHandler.load());
        EXPECT_FALSE(console.NamedLocks().IsHeld(lockName));
        // A controller chosen by position is locked too.
        g_lockHeldInHandler = false;
        EXPECT_EQ(console.Type("ctrl first create"), 0);
        EXPECT_TRUE(g_lockHeldInHandler.load());
        EXPECT_FALSE(console.NamedLocks().IsHeld(lockName));
        // The browser's selection keeps its lock through a command.
        ASSERT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
        EXPECT_EQ(console.Type("ctrl slot=3 create"), 0);
        EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller));
        EXPECT_TRUE(console.NamedLocks().IsHeld(lockName));
        KVTCOMMON::ReleaseControllerLock(controller);
        console.ExpectTranscript("target-locks");
    });
}

}  // namespace
