// Healing and splitting arrays at the console page, over HTTP on a simulated machine
// (configs/transform.json): the lines as a user types them, the answers to their questions, the
// transcript against its golden file, and the simulated controller read back afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

constexpr char kTransformMachine[] = "projects/LIBKVTSCL/tests/configs/transform.json";

sim::Controller& TransformSlot(sim::Hardware& hw, int slot) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == slot) return *controller;
    throw std::runtime_error("no controller in slot " + std::to_string(slot));
}

// The locations of the data drives the simulated controller in slot keeps for its first logical
// drive.
std::vector<std::string> TransformSimulatedDataDrives(sim::Machine& machine, int slot) {
    std::vector<std::string> locations;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers) {
            if (controller->slot != slot || controller->logicalDrives.empty()) continue;
            for (std::uint16_t index :
                 controller->logicalDrives.begin()->second.geometry.dataDrives)
                for (const auto& drive : controller->drives)
                    if (drive->index == index) locations.push_back(drive->location);
        }
    });
    std::sort(locations.begin(), locations.end());
    return locations;
}

std::size_t SimulatedLogicalDrives(sim::Machine& machine, int slot) {
    std::size_t count = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers)
            if (controller->slot == slot) count = controller->logicalDrives.size();
    });
    return count;
}

// The page's name of the simulated drive at location in slot: "PD:" and its drive index.
std::string PageDriveName(sim::Machine& machine, int slot, const std::string& location) {
    std::string name;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers)
            if (controller->slot == slot)
                for (const auto& drive : controller->drives)
                    if (drive->location == location)
                        name = "PD:" + std::to_string(drive->index) + ".";
    });
    return name;
}

// The page's listing of the unassigned drives of the controller in slot.
std::string TransformPageUnassignedDrives(kvt_test::ConsoleOverHttp& console,
                                          const std::string& slot) {
    const std::string controllerId =
        kvt_test::ControllerInSlot(slot)->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    return console.Request("EnumerateDevices", {"TypeUnassignedDrive", controllerId});
}

TEST(TransformCommandsOverHttp, HealRebuildsTheArrayOntoTheNamedDrive) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kTransformMachine);
        const std::string pageBefore = TransformPageUnassignedDrives(console, "1");
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=1 array A heal drives=1I:1:7 forced"), 0);
        EXPECT_EQ(TransformSimulatedDataDrives(console.Machine(), 1),
                  (std::vector<std::string>{"1I:1:1", "1I:1:2", "1I:1:7"}));
        console.Type("ctrl slot=1 array A show detail");
        // The page, which read the controller before the line, no longer lists the drive as
        // unassigned; the other free drive stays.
        const std::string healed = PageDriveName(console.Machine(), 1, "1I:1:7");
        const std::string free = PageDriveName(console.Machine(), 1, "1I:1:8");
        ASSERT_FALSE(healed.empty());
        EXPECT_NE(pageBefore.find(healed), std::string::npos) << pageBefore;
        const std::string pageAfter = TransformPageUnassignedDrives(console, "1");
        EXPECT_EQ(pageAfter.find(healed), std::string::npos) << pageAfter;
        EXPECT_NE(pageAfter.find(free), std::string::npos) << pageAfter;
        kvt::test::ExpectGolden("console/heal.txt", TranscriptWithWrites(console, mark));
    });
}

// Every refusal and a declined question send nothing; the query lists the drives heal may use.
TEST(TransformCommandsOverHttp, HealChecksItsRequestBeforeAnythingIsSent) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kTransformMachine, [](sim::Hardware& hw) {
            for (const auto& drive : TransformSlot(hw, 1).drives)
                if (drive->location == "1I:1:8") drive->predictiveFailure = true;
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        const struct {
            const char* line;
            int code;
        } cases[] = {
            {"ctrl slot=1 array A heal drives=1I:1:7,1I:1:8", 1},
            {"ctrl slot=1 array A heal forced drives=1I:1:7", 1},
            {"ctrl slot=1 ld 1 heal drives=1I:1:7", 1},
            {"ctrl slot=1 array A heal", 1},
            {"ctrl slot=1 array A heal drives=1I:1:9", 1},
            {"ctrl slot=1 array A heal drives=?", 0},
            {"help heal", 0},
        };
        // The drive in predictive failure is asked about before the count is checked.
        console.Answer("y");
        for (const auto& c : cases) EXPECT_EQ(console.Type(c.line), c.code) << c.line;
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=1 array A heal drives=1I:1:8"), 0);
        kvt::test::ExpectGolden("console/heal-refusals.txt", TranscriptWithWrites(console, mark));
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
    });
}

// On a controller with encryption enabled the log-in runs before the heal is even checked.
TEST(TransformCommandsOverHttp, HealLogsInFirstOnAnEncryptingController) {
    constexpr char kHealPassword[] = "Heal#Officer42";
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kTransformMachine, [&](sim::Hardware& hw) {
            sim::Controller& controller = TransformSlot(hw, 1);
            controller.encryption.emplace();
            controller.encryption->enabled = true;
            controller.encryption->SetPassword(0, kHealPassword);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type(std::string("ctrl slot=1 array A heal user=crypto password=") +
                               kHealPassword),
                  1);
        std::size_t logins = 0;
        for (const auto& r : console.Machine().Log().BmicSince(0x1E, mark))
            logins += r.bmicWrite && r.bmicParameter == 0x14 ? 1 : 0;
        EXPECT_EQ(logins, 1u);
        // The password shows as ********; the heal's own check answers after the log-in.
        console.ExpectTranscript("heal-encrypting");
        console.ExpectSecretNowhere(kHealPassword);
    });
}

// Without rollback support split and join are the actions; with it the backup family, whose
// rollback and activation ask first. Refusals send nothing.
TEST(TransformCommandsOverHttp, SplitMirrorOffersTheActionsOfItsController) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kTransformMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        const struct {
            const char* line;
            int code;
        } cases[] = {
            {"ctrl slot=5 array A splitmirror action=?", 0},
            {"ctrl slot=5 array A splitmirror action=activatebackup", 1},
            {"ctrl slot=5 array A splitmirror", 1},
            {"ctrl slot=5 array A splitmirror action=split", 1},
            {"ctrl slot=5 ld 1 splitmirror action=remirror", 1},
            {"help splitmirror", 0},
        };
        for (const auto& c : cases) EXPECT_EQ(console.Type(c.line), c.code) << c.line;
        // Both questions of the split, the second about the SED; declining sends nothing.
        console.Answer("y");
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=5 array A splitmirror action=splitwithbackup"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        kvt::test::ExpectGolden("console/splitmirror-options.txt", console.Transcript());
    });
}

// The backup array a split leaves is listed; a rollback asks first, a re-mirror joins the halves
// again, and a backup left without its mirror offers only its activation.
TEST(TransformCommandsOverHttp, SplitWithBackupLeavesTheBackupArrayWhichRollbackAsksFor) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kTransformMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=5 array A splitmirror action=splitwithbackup forced"), 0);
        EXPECT_EQ(SimulatedLogicalDrives(console.Machine(), 5), 2u);
        console.Type("ctrl slot=5 array all show");
        console.Type("ctrl slot=5 array A splitmirror action=?");
        // A rollback drops every write since the split: declined, nothing is sent.
        const std::uint64_t beforeRollback = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=5 array A splitmirror action=rollback"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), beforeRollback), 0u);
        // The backup array itself offers no activation while its mirror half is there.
        EXPECT_EQ(console.Type("ctrl slot=5 array B splitmirror action=activatebackup"), 1);
        EXPECT_EQ(console.Type("ctrl slot=5 array A splitmirror action=remirror"), 0);
        EXPECT_EQ(SimulatedLogicalDrives(console.Machine(), 5), 1u);
        // Split again and delete the mirror half: the backup left alone can only be activated.
        EXPECT_EQ(console.Type("ctrl slot=5 array A splitmirror action=splitwithbackup forced"), 0);
        EXPECT_EQ(console.Type("ctrl slot=5 array A delete forced"), 0);
        console.Type("ctrl slot=5 array all splitmirror action=?");
        EXPECT_EQ(console.Type("ctrl slot=5 array all splitmirror action=rollback"), 1);
        kvt::test::ExpectGolden("console/splitmirror-backup.txt",
                                TranscriptWithWrites(console, mark));
    });
}

// Without rollback support the plain split and join serve, in the offline environment only; a
// join the controller refuses is reported and keeps both arrays.
TEST(TransformCommandsOverHttp, SplitAndRemirrorWithoutRollbackSupport) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kTransformMachine, nullptr, true);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=4 array A splitmirror action=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=4 array A splitmirror action=splitwithbackup"), 0);
        EXPECT_EQ(SimulatedLogicalDrives(console.Machine(), 4), 2u);
        console.Type("ctrl slot=4 array all show");
        EXPECT_EQ(console.Type("ctrl slot=4 array A splitmirror action=rollback"), 1);
        console.Machine().Inject(sim::Fault::Reject().OnStateChanges());
        EXPECT_EQ(console.Type("ctrl slot=4 array A splitmirror action=remirror"), 1);
        EXPECT_EQ(SimulatedLogicalDrives(console.Machine(), 4), 2u);
        kvt::test::ExpectGolden("console/splitmirror-plain.txt",
                                TranscriptWithWrites(console, mark));
    });
}

}  // namespace
