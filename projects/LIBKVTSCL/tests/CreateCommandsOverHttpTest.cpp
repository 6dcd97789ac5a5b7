// The create command's kinds typed at the console page over HTTP on the simulated machine: the
// logical drive's own questions and answers, its encryption log-in, one RAID 0 array per drive
// (arrayr0) and the SSD-caching logical drive with its cache array (ldcache). The default
// machine's controller in slot 4 has the unassigned SATA drives CN1:1:1 and CN1:1:2 (the second
// made healthy here); the SSD-caching machine's controller in slot 3 has logical drive 1 on
// CN0:1:1-2 and the unassigned SSDs CN0:1:3 and CN0:1:4.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/tests/support/BootTargets.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/NothingSent.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::BmicWritesSince;
using kvt_test::FindBelow;

constexpr char kOfficer[] = "Officer#Pass1234";
constexpr char kWrong[] = "Wrong#Guess1234";
constexpr char kCachingMachine[] = "projects/CONFIGMOD/operations/tests/configs/ssd-caching.json";
constexpr char kGappedMachine[] = "projects/CONFIGMOD/operations/tests/configs/create-gapped.json";

sim::Controller& InSlot(sim::Hardware& hw, int slot) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == slot) return *controller;
    throw std::runtime_error("no controller in slot " + std::to_string(slot));
}

void SecondDriveHealthy(sim::Hardware& hw) {
    for (const auto& drive : InSlot(hw, 4).drives)
        if (drive->serial == "ZKH1G7000002") drive->failed = false;
}

// The output of the last typed line, its echo left out, with wrapped lines joined.
std::string LastOutputJoined(const kvt_test::ConsoleOverHttp& console) {
    std::string text = console.Transcript();
    text = text.substr(text.rfind("\n> ") + 1);
    text = text.substr(text.find('\n') + 1);
    for (std::size_t at; (at = text.find("\n       ")) != std::string::npos;)
        text.replace(at, 8, " ");
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

// The logical drives of the controller in slot (data drives of each, in number order).
std::vector<std::size_t> CreatedVolumesInSlot(sim::Machine& machine, int slot) {
    std::vector<std::size_t> volumes;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == slot)
                for (const auto& [number, ld] : c->logicalDrives)
                    volumes.push_back(ld.geometry.dataDrives.size());
    });
    return volumes;
}

std::size_t ArraysInSlot(kvt_test::ConsoleOverHttp& console, const std::string& slot) {
    std::size_t count = 0;
    KVTSCL::SetJobRunner(
        [&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&, int&, std::string&) {
            Core::DeviceList arrays;
            Core::DeviceFinder finder(kvt_test::ControllerInSlot(slot));
            finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_ARRAY"));
            finder.FindAll(arrays, Core::DeviceFinder::DIRECTION_DOWN);
            count = arrays.Size();
            return 0;
        });
    console.Send("BeginCLICommand", "count", "count");
    KVTSCL::SetJobRunner(nullptr);
    return count;
}

// The logical drive's checks and questions of the command line, answered as scripted; none of
// these lines writes.
TEST(CreateCommandsOverHttp, LogicalDriveQuestionsAndAnswers) {
    struct Case {
        const char* name;
        const char* vendor;  // the vendor id the controller's identify data names; null: as is
        bool managedSedOff;  // the controller supports managed SED and reports it off
        const char* words;   // after "ctrl slot=4 create type=ld "
        const char* answer;  // null: no question
        const char* golden;  // the transcript
        int code;
    };
    const std::vector<Case> cases = {
        {"rapid, maker's controller", "ZL", false,
         "drives=CN1:1:1,CN1:1:2 raid=1 parityinitializationmethod=rapid", "n",
         "create-question-rapid-parity", 0},
        {"rapid, other maker", "OTHER", false,
         "drives=CN1:1:1,CN1:1:2 raid=5 parityinitializationmethod=rapid", "n",
         "create-question-rapid-offline", 0},
        {"sed options without managed SED", nullptr, true, "sedencryption=?", nullptr,
         "create-sed-options-without-managed-sed", 0},
        {"sed on without managed SED", nullptr, true, "drives=CN1:1:1,CN1:1:2 sedencryption=on",
         nullptr, "create-sed-on-without-managed-sed", 1},
        {"volatile keys word", nullptr, false,
         "drives=CN1:1:1,CN1:1:2 raid=1 volatileencryptionkeys=maybe", nullptr,
         "create-volatile-keys-word", 1},
        {"volatile keys options", nullptr, false,
         "drives=CN1:1:1,CN1:1:2 raid=1 volatileencryptionkeys=?", nullptr,
         "create-volatile-keys-options", 1},
        {"physical drives on an array", nullptr, false, "drivetype=sata_hdd", nullptr,
         "create-drive-parameters-on-an-array", 1},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine, [&](sim::Hardware& hw) {
                        SecondDriveHealthy(hw);
                        sim::Controller& controller = InSlot(hw, 4);
                        if (c.vendor)
                            controller.overrides.SetText("IDENTIFY_CONTROLLER", "sVendorID",
                                                         c.vendor);
                        if (c.managedSedOff) controller.managedSed.features = 0x01;
                    });
                if (c.answer) console.Answer(c.answer);
                const std::uint64_t mark = console.Machine().Log().Mark();
                const std::string target = std::string(c.name) == "physical drives on an array"
                                               ? "ctrl slot=4 array A"
                                               : "ctrl slot=4";
                EXPECT_EQ(console.Type(target + " create type=ld " + c.words), c.code);
                console.ExpectTranscript(c.golden);
                EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
            });
        }
    });
}

// The crypto officer's password given with user=crypto logs in before the create (1Eh 14h), then
// one 51h; a wrong one is refused with the attempts left and nothing is created. The password is
// in no output, log or command log.
TEST(CreateCommandsOverHttp, UserCryptoLogsInAndKeepsThePasswordSecret) {
    kvt::test::InFreshProcess([&] {
        for (const char* password : {kOfficer, kWrong}) {
            SCOPED_TRACE(password);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
                    SecondDriveHealthy(hw);
                    sim::Controller& controller = InSlot(hw, 4);
                    controller.encryption.emplace();
                    controller.encryption->enabled = true;
                    controller.encryption->SetPassword(0, kOfficer);
                });
                const std::uint64_t mark = console.Machine().Log().Mark();
                const bool right = password == kOfficer;
                EXPECT_EQ(console.Type(std::string("ctrl slot=4 create type=ld "
                                                   "drives=CN1:1:1,CN1:1:2 raid=1 user=crypto "
                                                   "password=") +
                                       password),
                          right ? 0 : 1);
                std::size_t logins = 0;
                for (const auto& r : console.Machine().Log().BmicSince(0x1E, mark))
                    logins += r.bmicWrite && r.bmicParameter == 0x14 ? 1 : 0;
                EXPECT_EQ(logins, 1u);
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), right ? 1u : 0u);
                // The password shown as ********; a wrong one with the attempts left.
                console.ExpectTranscript(right ? "create-user-crypto" : "create-user-crypto-wrong");
                console.ExpectSecretNowhere(kOfficer);
                console.ExpectSecretNowhere(kWrong);
            });
        }
    });
}

// One RAID 0 array per drive; the boot-target question declined, a drive list the resolver
// refuses and a 51h the controller rejects each leave the arrays as they were.
TEST(CreateCommandsOverHttp, RaidZeroArrayPerDrive) {
    struct Case {
        const char* name;
        bool bootTarget;
        bool reject51;
        const char* words;
        const char* answer;
        const char* golden;  // the transcript
        int code;
        std::size_t newArrays;
    };
    const std::vector<Case> cases = {
        {"forced", false, false, "drives=CN1:1:1-CN1:1:2 forced", nullptr, "create-arrayr0", 0, 2},
        {"boot target declined", true, false, "drives=CN1:1:1-CN1:1:2", "n",
         "create-arrayr0-boot-target-declined", 1, 0},
        {"part of the list refused", false, false, "drives=CN1:1:1,CN1:1:9", nullptr,
         "create-arrayr0-invalid-drive", 1, 0},
        {"51h rejected", false, true, "drives=CN1:1:1-CN1:1:2 forced", nullptr,
         "create-arrayr0-rejected", 1, 0},
        {"drives query", false, false, "drives=?", nullptr, "create-arrayr0-drives-query", 0, 0},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine, [&](sim::Hardware& hw) {
                        SecondDriveHealthy(hw);
                        // CN1:1:2 the controller's boot volume.
                        if (c.bootTarget)
                            kvt_test::MakeBootTarget(InSlot(hw, 4), "ZKH1G7000002", false);
                    });
                if (c.reject51) console.Machine().Inject(sim::Fault::Reject().OnBmic(0x51));
                if (c.answer) console.Answer(c.answer);
                const std::size_t before = CreatedVolumesInSlot(console.Machine(), 4).size();
                EXPECT_EQ(console.Type(std::string("ctrl slot=4 create type=arrayr0 ") + c.words),
                          c.code);
                console.ExpectTranscript(c.golden);
                const std::vector<std::size_t> volumes = CreatedVolumesInSlot(console.Machine(), 4);
                ASSERT_EQ(volumes.size(), before + c.newArrays);
                for (std::size_t i = before; i < volumes.size(); ++i) EXPECT_EQ(volumes[i], 1u);
            });
        }
    });
}

// One RAID 0 array per free drive beside the user's arrays, whose numbers move: logical drive 1 is
// missing, so the first new logical drive takes it and the controller numbers its arrays again by
// their first logical drive after each step. The user's logical drives keep their drives and
// sizes, each free drive holds one RAID 0 logical drive of its own, and show config lists the
// arrays by their new numbers and labels.
TEST(CreateCommandsOverHttp, RaidZeroArrayPerDriveBesideArraysNumberedAgain) {
    kvt::test::InFreshProcess([&] {
        using Volumes =
            std::map<std::uint16_t, std::pair<std::vector<std::uint16_t>, std::uint64_t>>;
        kvt_test::ConsoleOverHttp console(kGappedMachine);
        const auto volumes = [&] {
            Volumes out;
            console.Machine().Inspect([&](const sim::Hardware& hw) {
                for (const auto& c : hw.controllers)
                    if (c->slot == 3)
                        for (const auto& [n, ld] : c->logicalDrives)
                            out[n] = {ld.geometry.dataDrives, ld.geometry.blocks};
            });
            return out;
        };
        const Volumes before = volumes();
        ASSERT_EQ(before.size(), 2u);
        EXPECT_EQ(console.Type("ctrl slot=3 create type=arrayr0 drives=allunassigned forced"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show config"), 0);
        console.ExpectTranscript("create-arrayr0-numbered-again");
        const Volumes after = volumes();
        ASSERT_EQ(after.size(), 5u);
        for (const auto& [n, volume] : before) EXPECT_EQ(after.at(n), volume) << n;
        std::set<std::uint16_t> drives;
        for (const auto& [n, volume] : after) {
            if (before.count(n) != 0) continue;
            ASSERT_EQ(volume.first.size(), 1u) << n;
            EXPECT_TRUE(drives.insert(volume.first.front()).second) << n;
        }
        EXPECT_EQ(drives, (std::set<std::uint16_t>{3, 4, 5}));
    });
}

// The SSD-caching logical drive: the cache array from the two SSDs, then the caching drive for
// data logical drive 1 of the maximum size offered; the answers and refusals before it leave no
// cache array behind that the line made, and never delete one it did not make.
TEST(CreateCommandsOverHttp, CachingLogicalDriveWithItsCacheArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kCachingMachine);
        const std::size_t arrays = ArraysInSlot(console, "3");
        const std::size_t start = console.Transcript().size();
        for (const char* line : {
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1a",
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=?",
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 raid=?",
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 size=?",
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 size=999999",
                 "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 writepolicy=?",
                 "ctrl slot=3 create type=ldcache",
             }) {
            console.Type(line);
            EXPECT_EQ(ArraysInSlot(console, "3"), arrays) << line;
        }
        EXPECT_EQ(CreatedVolumesInSlot(console.Machine(), 3).size(), 1u);

        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 "
                               "size=max forced"),
                  0);
        kvt::test::ExpectGolden("console/create-ldcache.txt", console.Transcript().substr(start));
        EXPECT_EQ(ArraysInSlot(console, "3"), arrays + 1);
        EXPECT_EQ(CreatedVolumesInSlot(console.Machine(), 3).size(), 2u);
        EXPECT_FALSE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// A cache array that was there before the line stays when the line stops; a cache drive the
// controller refuses is reported and fails the command, and the cache array the line made goes.
TEST(CreateCommandsOverHttp, CachingStopsTakeBackOnlyTheirOwnCacheArray) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kCachingMachine);
        const std::size_t arrays = ArraysInSlot(console, "3");
        // The controller rejects the caching pair (C0h unit 1).
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xC0).OnStateChanges());
        EXPECT_EQ(console.Type("ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 "
                               "size=max forced"),
                  1);
        EXPECT_EQ(ArraysInSlot(console, "3"), arrays);
        EXPECT_EQ(CreatedVolumesInSlot(console.Machine(), 3).size(), 1u);
        console.Machine().ClearFaults();

        // A cache array made by the page, without a drive yet.
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
            const auto create = controller->GetOperation("OPERATION_WRITE_CREATE_CACHING_ARRAY");
            for (const char* bay : {"3", "4"}) {
                const Core::DevicePtr ssd = FindBelow(
                    controller,
                    {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"}, {"ATTR_NAME_BAY", bay}});
                EXPECT_TRUE(ssd) << bay;
                if (ssd)
                    create->SetAttribute(
                        Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                        Core::AttributeValue(ssd->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
            }
            EXPECT_TRUE(KVTSCL_PRIVATE::PerformChosenOperation(controller, create).IsSuccess());
            return 0;
        });
        console.Send("BeginCLICommand", "page", "page");
        KVTSCL::SetJobRunner(nullptr);
        ASSERT_EQ(ArraysInSlot(console, "3"), arrays + 1);
        EXPECT_EQ(console.Type("ctrl slot=3 array B create type=ldcache datald=?"), 0);
        EXPECT_EQ(ArraysInSlot(console, "3"), arrays + 1);
        // The refused cache drive's error; logical drive 1 offered on the page's cache array.
        console.ExpectTranscript("create-ldcache-refused-and-page-array");
    });
}

// SSD caching of the second version offers write policies: RAID 0 with write-back asks first,
// and declining it leaves no cache array behind.
TEST(CreateCommandsOverHttp, RaidZeroWriteBackCacheAsks) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kCachingMachine, [](sim::Hardware& hw) {
            sim::SsdCachingSupport& caching = *InSlot(hw, 3).ssdCaching;
            caching.version = 2;
            for (sim::SsdCachingSupport::Algorithm& algorithm : caching.algorithms)
                algorithm.type = 2;
        });
        const std::size_t arrays = ArraysInSlot(console, "3");
        console.Answer("n");
        console.Type(
            "ctrl slot=3 create type=ldcache drives=CN0:1:3,CN0:1:4 datald=1 raid=0 "
            "writepolicy=writeback");
        console.ExpectTranscript("create-ldcache-raid0-writeback");
        EXPECT_EQ(ArraysInSlot(console, "3"), arrays);
        EXPECT_EQ(CreatedVolumesInSlot(console.Machine(), 3).size(), 1u);
    });
}

// A plain logical drive on a controller with SSD caching: created, its caching set after it,
// nothing printed.
TEST(CreateCommandsOverHttp, LogicalDriveOnAnSsdCachingController) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kCachingMachine);
        EXPECT_EQ(console.Type("ctrl slot=3 create type=ld drives=CN0:1:3,CN0:1:4 raid=1"), 0);
        EXPECT_EQ(LastOutputJoined(console), "[Result 0 ReturnCode 0 ParamOut ]\n")
            << console.Transcript();
        EXPECT_EQ(CreatedVolumesInSlot(console.Machine(), 3).size(), 2u);
    });
}

}  // namespace

namespace {

// An array of two logical drives and the unassigned drives 1I:1:5 and 1I:1:6 (the console sweep's
// machine).
constexpr char kTakeBackMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep.json";
constexpr char kNewMirror[] = "ctrl slot=3 create type=ld drives=1I:1:5,1I:1:6 raid=1 size=1024";

std::size_t HeldLogicalDrives(sim::Machine& machine) {
    std::size_t count = 0;
    machine.Inspect(
        [&](const sim::Hardware& hw) { count = hw.controllers.at(0)->logicalDrives.size(); });
    return count;
}

// A later step of the creation fails (the operation's label write, the console's own cache step
// after it, whose read of the cache settings is refused: the new drive has the cache it asks for,
// so it sends nothing): the new drive goes again with the array made for it, and the console says
// so; the same line typed again makes the one drive. A deletion the controller refuses too leaves
// the drive, named with its array. On a controller without logical drives, whose first one set its
// settings to their defaults (its whole-write cache to 10% read), the take-back says they stay
// so (deleting its last logical drive sets them again).
TEST(CreateCommandsOverHttp, ADriveWhoseLaterStepFailsIsTakenBackOrNamed) {
    const struct {
        const char* name;
        std::vector<sim::FaultRule> faults;
        const char* golden;  // what the console says
        std::size_t held;
        const char* machine = kTakeBackMachine;
    } cases[] = {
        {"label refused",
         {sim::Fault::Reject().OnBmic(0x57).Times(1)},
         "create-later-step-label-refused",
         2},
        {"cache step refused",
         {sim::Fault::Reject().OnBmic(0xC1).After(4).Times(1)},
         "create-later-step-cache-refused",
         2},
        {"deletion refused too",
         {sim::Fault::Reject().OnBmic(0x57).Times(1), sim::Fault::Reject().OnBmic(0x51).After(1)},
         "create-later-step-deletion-refused",
         3},
        {"cache step refused on a controller without logical drives",
         {sim::Fault::Reject().OnBmic(0xC1).After(7).Times(1)},
         "create-later-step-first-drive-defaults-left",
         0,
         "projects/LIBKVTSCL/tests/configs/write-sweep-cache.json"},
    };
    kvt::test::InFreshProcess([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(c.machine);
                // A label the pages refuse makes no array and sends nothing.
                if (&c == &cases[0]) {
                    kvt_test::ExpectNothingSent(console,
                                                std::string(kNewMirror) +
                                                    " ldl=donn\xC3\xA9"
                                                    "es",
                                                1);
                }
                for (const sim::FaultRule& fault : c.faults) console.Machine().Inject(fault);
                EXPECT_EQ(1, console.Type(kNewMirror));
                console.Machine().ClearFaults();
                EXPECT_EQ(c.held, HeldLogicalDrives(console.Machine()));
                if (c.held == 2) {
                    EXPECT_EQ(0, console.Type(kNewMirror)) << console.Transcript();
                    EXPECT_EQ(3u, HeldLogicalDrives(console.Machine()));
                }
                console.ExpectTranscript(c.golden);
            });
        }
    });
}

}  // namespace
