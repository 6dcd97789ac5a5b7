// The configuration commands as a user types them at the console page, over HTTP to the real
// server on a simulated machine: delete, the controller reset, drive requery and cache commands,
// the boot settings and auto-configuration. Every refusal is checked to send nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "SYSMOD/core/src/rom/SystemMemory.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/WinErrors.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kDeleteMachine[] = "projects/LIBKVTSCL/tests/configs/delete.json";
constexpr char kAutoConfigMachine[] = "projects/LIBKVTSCL/tests/configs/autoconfig-boot.json";

using kvt_test::StateChangesSince;

// The number of devices of type below the controller in slot 3, as the command line's tree has
// them after a reenumeration.
std::size_t CountBelowSlotThree(const char* type) {
    const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
    if (!controller) return 0;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found.Size();
}

// The number of arrays the page's device listing names for the controller.
std::size_t PageArrays(kvt_test::ConsoleOverHttp& console, const std::string& controllerId) {
    const std::string page =
        console.Request("EnumerateDevices", {"TypeLogicalArray", controllerId});
    std::size_t count = 0;
    for (std::size_t at = page.find(controllerId + ",A:"); at != std::string::npos;
         at = page.find(controllerId + ",A:", at + 1))
        ++count;
    return count;
}

// The last logical drive of array C goes with its array, after the renaming notice; the
// simulator, the command line's tree and the page all list one array fewer (the page had read
// the controller just before, so only following the console's write shows it).
TEST(ConfigCommandsOverHttp, DeletingTheLastLogicalDriveDeletesItsArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::string controllerId =
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_UNIQUE_ID");
        const std::size_t arrays = CountBelowSlotThree("ATTR_VALUE_TYPE_ARRAY");
        ASSERT_EQ(arrays, 4u);
        EXPECT_EQ(PageArrays(console, controllerId), 4u);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 4 delete forced"), 0);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3),
                  (std::vector<std::string>{"data", "logs", "boot", "archive"}));
        EXPECT_EQ(CountBelowSlotThree("ATTR_VALUE_TYPE_ARRAY"), arrays - 1);
        EXPECT_EQ(PageArrays(console, controllerId), 3u);
        // Its drives are free again.
        console.Type("ctrl slot=3 pd 2I:1:1,2I:1:2 show status");
        console.ExpectTranscript("config-delete");
    });
}

// A write the controller refuses: the outcome error, code 1, and the array stays.
TEST(ConfigCommandsOverHttp, ARefusedDeleteKeepsTheArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Machine().Inject(sim::Fault::Reject().OnStateChanges());
        EXPECT_EQ(console.Type("ctrl slot=3 ld 4 delete forced"), 1);
        console.ExpectTranscript("config-delete-refused");
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 5u);
    });
}

// A clear that fails halfway says what it did, as the pages say it: the settings at their
// defaults, not every logical drive deleted.
TEST(ConfigCommandsOverHttp, AClearThatFailsHalfwaySaysWhatItDid) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Times(1));
        EXPECT_EQ(console.Type("ctrl slot=4 delete forced"), 1);
        console.ExpectTranscript("config-clear-halfway");
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 4).size(), 1u);
    });
}

// A controller whose read fails when a write line reads it again is not written on what an
// earlier read left (a failed identify read as "no logical drives" before, a failed parameters
// read or enclosure discovery made the line do nothing, silently): the line says so and sends
// nothing.
TEST(ConfigCommandsOverHttp, AWriteToAControllerThatDidNotAnswerSendsNothing) {
    const struct {
        const char* name;
        sim::FaultRule fault;
    } cases[] = {
        {"identify", sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0x11).Times(1)},
        {"parameters", sim::Fault::CheckCondition(0x04, 0x44, 0x00).OnBmic(0x64).Times(1)},
        {"enclosures", sim::Fault::CommandStatus(4).OnBmic(0x15, 0x06000000).Times(1)},
    };
    kvt::test::InFreshProcess([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(
                    "projects/LIBKVTSCL/tests/configs/write-sweep.json");
                // A write first: the next line reads the controller again.
                ASSERT_EQ(console.Type("ctrl slot=3 ld 1 modify ldl=renamed"), 0);
                console.Machine().Inject(c.fault);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type("ctrl slot=3 delete forced"), 1);
                console.ExpectTranscript(std::string("config-delete-unread-") + c.name);
                EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
                EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 2u);
            });
        }
    });
}

// Lines the handlers refuse before anything is asked or sent: each with its message, code 1
// (queries code 0); under exitonerror the failure stops the session (result kind 4).
TEST(ConfigCommandsOverHttp, RefusalsAndQueriesSendNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Case {
            const char* line;
            int code;
        };
        for (const Case& c : {
                 Case{"ctrl slot=3 reset resettype=full resettype=iop forced", 1},
                 Case{"ctrl slot=3 setcache", 1},
                 Case{"ctrl slot=3 setcache forced action=flushenable", 1},
                 Case{"ctrl slot=3 setcache action=flushenable forced", 1},
                 Case{"ctrl slot=3 setcache action=?", 0},
                 Case{"ctrl slot=3 ld 1 setcache action=flushdisable", 1},
                 Case{"ctrl all reset resettype=full", 1},
                 Case{"ctrl slot=3 reenablecache forced", 1},
                 Case{"ctrl slot=3 pd all requery", 1},
                 Case{"ctrl slot=3 requery forced", 1},
                 Case{"ctrl slot=3 ld 1 delete override=yes", 1},
                 Case{"ctrl all delete forced", 1},
                 Case{"autoconfig", 1},
                 Case{"help requery", 0},
             }) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(console.Type(c.line), c.code);
        }
        console.ExpectTranscript("config-refusals");
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);

        console.Type("set exitonerror=enable");
        const kvt_test::ConsoleOverHttp::Reply reply = console.Send(
            "BeginCLICommand", "ctrl slot=3 reset resettype=full resettype=iop forced", "reset");
        EXPECT_EQ(reply.result, 4);
        EXPECT_EQ(reply.returnCode, 1);
    });
}

// A controller that can be reset answers "?" with its reset types without a question, and
// refuses a type it does not offer with the types as the detail; nothing is sent. A cache flush
// runs and prints nothing; a drive requery, asked first, is refused with the reason of a
// controller without the requery command.
TEST(ConfigCommandsOverHttp, ControllerCommandsQueryCheckAndRun) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kDeleteMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 reset resettype=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 reset resettype=warm forced"), 1);
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 setcache action=flushenable"), 0);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 requery"), 1);
        console.ExpectTranscript("config-reset-types");
        EXPECT_NE(StateChangesSince(console.Machine(), mark), 0u);
    });
}

// The delete questions: the data-loss question, then (a logical drive before the last of its
// array) the move question; a no to either sends nothing and keeps code 0.
TEST(ConfigCommandsOverHttp, DeleteAsksBeforeItDeletes) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 delete"), 0);
        console.Answer("y");
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 delete"), 0);
        console.ExpectTranscript("config-delete-questions");
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 5u);
    });
}

// Every logical drive of the controller named: each array goes in turn, without a renaming
// notice, though the second takes the first one's letter.
TEST(ConfigCommandsOverHttp, EveryLogicalDriveNamedDeletesEveryArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kDeleteMachine);
        EXPECT_EQ(console.Type("ctrl slot=3 ld all delete forced"), 0) << console.Transcript();
        EXPECT_TRUE(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).empty());
        console.ExpectTranscript("config-delete-every-ld");
    });
}

// A delete over several arrays that fails on the second names the first, gone with its three
// logical drives, whichever way the arrays were named; one that goes through says the settings
// were set to their defaults before the last array went.
TEST(ConfigCommandsOverHttp, ADeleteOverSeveralArraysNamesThoseDeletedBeforeItFailed) {
    kvt::test::InFreshProcess([] {
        const std::pair<const char*, const char*> lines[] = {
            {"ctrl slot=3 array all delete forced", "config-delete-arrays-halfway"},
            {"ctrl slot=3 ld all delete forced", "config-delete-every-ld-halfway"}};
        for (const auto& [line, golden] : lines) {
            SCOPED_TRACE(line);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kDeleteMachine);
                // Array A's three deletions go through; array B's is refused.
                console.Machine().Inject(sim::Fault::Reject().OnBmic(0x51).After(3).Times(1));
                EXPECT_EQ(console.Type(line), 1);
                EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3),
                          std::vector<std::string>{"mounted"});
                console.ExpectTranscript(golden);
            });
        }
        kvt::test::InForkedProcess([] {
            kvt_test::ConsoleOverHttp console(kDeleteMachine);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type("ctrl slot=3 array all delete forced"), 0);
            EXPECT_TRUE(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).empty());
            // The defaults (63h, 60h, C0h) go before the last array's deletion.
            kvt::test::ExpectGolden("console/config-delete-arrays.txt",
                                    kvt_test::TranscriptWithWrites(console, mark));
        });
    });
}

// Refusals that depend on the controller's state: several (not all) logical drives, an
// activation pending, HBA mode. Nothing is sent.
TEST(ConfigCommandsOverHttp, DeleteRefusesByTheControllersState) {
    struct Case {
        const char* name;
        std::function<void(sim::Hardware&)> prepare;
        const char* line;
        const char* golden;
    };
    const auto slotThree = [](const std::function<void(sim::Controller&)>& change) {
        return [change](sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->slot == 3) change(*c);
        };
    };
    const Case cases[] = {
        {"three of the four logical drives", nullptr, "ctrl slot=3 array a ld all delete forced",
         "config-delete-refused-not-all"},
        {"an activation pending", slotThree([](sim::Controller& c) {
             c.activation.enabled = true;
             c.activation.code = 0xFD;
         }),
         "ctrl slot=3 ld 4 delete forced", "config-delete-refused-activation"},
        {"HBA mode", slotThree([](sim::Controller& c) { c.mode = "hba"; }),
         "ctrl slot=3 delete forced", "config-delete-refused-hba"},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kDeleteMachine, c.prepare);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type(c.line), 1);
                console.ExpectTranscript(c.golden);
                EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
                EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 4u);
            });
        }
    });
}

// Boot volumes: logical drives 1 and 2 set as primary and secondary, then cleared by "none" on
// the controller: one write per precedence, primary first, each 32 "0"; the controller reads back
// none.
TEST(ConfigCommandsOverHttp, BootVolumesAreSetAndCleared) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kDeleteMachine);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify bootvolume=primary"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify bootvolume=secondary"), 0);
        const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
        for (const char* name :
             {"ATTR_NAME_BOOT_VOLUME_PRIMARY", "ATTR_NAME_BOOT_VOLUME_SECONDARY"})
            EXPECT_NE(controller->GetAttributeString(name), std::string(32, '0')) << name;
        console.Type("ctrl slot=3 show");

        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 modify bootvolume=none"), 0);
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 2u)
            << kvt_test::StateChangesText(console.Machine(), mark);
        const Core::DevicePtr after = kvt_test::ControllerInSlot("3");
        EXPECT_EQ(after->GetAttributeString("ATTR_NAME_BOOT_VOLUME_PRIMARY"), std::string(32, '0'));
        EXPECT_EQ(after->GetAttributeString("ATTR_NAME_BOOT_VOLUME_SECONDARY"),
                  std::string(32, '0'));
        // The show names both volumes, then neither.
        console.Type("ctrl slot=3 show");
        console.ExpectTranscript("config-boot-volumes");
    });
}

// Switching the no-battery write cache off on a controller whose cache writes 75 % against a
// maximum of 25 % (three quarters of its memory without the battery) moves the read share to 75 %
// in the same write.
TEST(ConfigCommandsOverHttp, NoBatteryWriteCacheOffKeepsTheWriteShareWithinItsMaximum) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(
            "projects/LIBKVTSCL/tests/configs/write-heavy-cache.json");
        ASSERT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_CACHE_RATIO"),
                  "ATTR_VALUE_CACHE_RATIO_25_75");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 modify nobatterywritecache=disable forced"), 0);
        console.ExpectTranscript("config-no-battery-write-cache");
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_CACHE_RATIO"),
                  "ATTR_VALUE_CACHE_RATIO_75_25");
        console.Machine().Inspect(
            [](const sim::Hardware& hw) { EXPECT_EQ(hw.controllers.at(0)->cacheReadPercent, 75); });
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 1u)
            << kvt_test::StateChangesText(console.Machine(), mark);
    });
}

// autoconfig online is refused; offline it builds a RAID 1 of the 1000 and 1050 MiB drives (the
// 1100 MiB drive is 10 % larger and stays out).
TEST(ConfigCommandsOverHttp, AutoConfigOfflineBuildsTheFirstLogicalDrive) {
    kvt::test::InFreshProcess([] {
        // The system ROM names the controller in slot 3 (subsystem 20000100h) the first boot
        // controller.
        Interface::SysMod::SetEVAccessSupportedForTest(true);
        const Interface::SysMod::ScopedTestVariableStore rom(
            {{"ZKHORD", {0x20, 0x00, 0x01, 0x00, 3, 0, 0, 0}}});
        kvt_test::ConsoleOverHttp console(kAutoConfigMachine, nullptr, true);
        // The creation asks its own question: the two drives differ in size.
        console.Answer("y");
        EXPECT_EQ(console.Type("autoconfig raid=6"), 0);
        console.Type("ctrl slot=3 ld all show status");
        console.ExpectTranscript("config-autoconfig");
        console.Machine().Inspect([](const sim::Hardware& hw) {
            ASSERT_EQ(hw.controllers.size(), 1u);
            ASSERT_EQ(hw.controllers[0]->logicalDrives.size(), 1u);
            const auto& ld = hw.controllers[0]->logicalDrives.begin()->second;
            EXPECT_EQ(ld.geometry.dataDrives.size(), 2u);
        });
        EXPECT_EQ(CountBelowSlotThree("ATTR_VALUE_TYPE_LOGICAL_DRIVE"), 1u);
        // A second run finds the logical drive.
        EXPECT_EQ(console.Type("ctrl slot=3 autoconfig"), 1);
    });
}

}  // namespace
