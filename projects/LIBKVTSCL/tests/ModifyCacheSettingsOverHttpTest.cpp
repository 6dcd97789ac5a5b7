// The modify command's cache settings as a user types them at the console page, over HTTP to the
// real server on a simulated machine: the cache ratio, the drive write cache, the controller
// cache of logical drives, write caching without backup power and the SSD caching write policy.
// Questions answered no, refusals and left-over words send nothing; what is sent shows in the
// device tree read again.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/modify/CacheRatio.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/NothingSent.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::ExpectNothingSent;

constexpr char kCacheVolumeMachine[] = "projects/LIBKVTSCL/tests/configs/cache-volume.json";

// The cache memory units of the default machine's slot 3 (4 GiB).
constexpr int kCacheUnits = 32768;

// Half of slot 3's cache is not battery backed: the backed half holds at most 50 % writes.
void HalfBacked(sim::Hardware& hw) {
    hw.controllers.at(0)->overrides.SetField("CACHE_CONFIG_STATUS", "wNonBatteryBackedMemorySize",
                                             kCacheUnits / 2);
}

std::string ControllerAttribute(const std::string& name) {
    const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
    return controller ? controller->GetAttributeString(name) : std::string();
}

// An attribute of the logical drive numbered number (zero-based) of slot 3, read again.
std::string LogicalDriveAttribute(int number, const std::string& name) {
    const Core::DevicePtr drive = kvt_test::FindBelow(
        kvt_test::ControllerInSlot("3"), {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                          {"ATTR_NAME_DRIVE_NUMBER", std::to_string(number)}});
    return drive ? drive->GetAttributeString(name) : std::string();
}

// A partly backed cache: a write share above the backed 50 % is asked about and lowered to it;
// one within it, a no-battery write cache, "?" and "default" go as typed.
TEST(ModifyCacheSettingsOverHttp, CacheRatioAboveTheBackedShareIsAskedAndLowered) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, HalfBacked);
        ASSERT_EQ(ControllerAttribute("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT"), "50.000000");
        ExpectNothingSent(console, "ctrl slot=3 modify cacheratio=25/75", 0, "n");
        // The question comes before the left-over word is reported.
        ExpectNothingSent(console, "ctrl slot=3 modify cacheratio=25/75 queuedepth=8", 1, "y");
        ExpectNothingSent(console, "ctrl slot=3 modify cacheratio=?", 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify cacheratio=25/75 forced"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_CACHE_RATIO"), "ATTR_VALUE_CACHE_RATIO_50_50");
        EXPECT_EQ(console.Type("ctrl slot=3 modify cacheratio=60/40"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_CACHE_RATIO"), "ATTR_VALUE_CACHE_RATIO_60_40");
        console.ExpectTranscript("modify-cache-ratio");

        // Write caching without a battery: the limit does not hold.
        console.Machine().Modify(
            [](sim::Hardware& hw) { hw.controllers.at(0)->cacheConfigurationFlags |= 0x02; });
        EXPECT_EQ(console.Type("ctrl slot=3 modify cacheratio=25/75"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_CACHE_RATIO"), "ATTR_VALUE_CACHE_RATIO_25_75");
    });
}

// The write share a ratio may give a partly backed cache: the maximum cut to a multiple of five
// (a maximum of 23 % is asked and set as 80/20) and held within 0..100, never wrapped.
TEST(ModifyCacheSettings, BackedWriteShareIsWhatTheRatioSets) {
    const std::pair<const char*, unsigned> cases[] = {
        {"50.000000", 50}, {"23", 20}, {"4.9", 0}, {"150", 100}, {"-5", 0}, {"", 0}, {"nan", 0}};
    for (const auto& [maximum, share] : cases) {
        SCOPED_TRACE(maximum);
        const Core::DevicePtr controller = kvt_test::NewPlainDevice();
        controller->SetAttributeFromString("ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT", maximum);
        EXPECT_EQ(KVTSCL_PRIVATE::BackedCacheWriteShare(controller), share);
    }
}

// A cache that cannot take a ratio, and a target that is no controller: refused, nothing sent.
TEST(ModifyCacheSettingsOverHttp, CacheRatioRefusals) {
    const struct {
        const char* what;
        std::function<void(sim::Hardware&)> prepare;
        const char* line;
        const char* golden;
    } cases[] = {
        {"no logical drive caches",
         [](sim::Hardware& hw) { hw.controllers.at(0)->cacheState = "not-configured"; },
         "ctrl slot=3 modify cacheratio=50/50", "cache-ratio-refused-no-caching"},
        {"not configured, in HBA mode: the not-configured text first",
         [](sim::Hardware& hw) {
             hw.controllers.at(0)->cacheState = "not-configured";
             hw.controllers.at(0)->mode = "hba";
         },
         "ctrl slot=3 modify cacheratio=50/50", "cache-ratio-refused-no-caching-hba"},
        {"a logical drive", nullptr, "ctrl slot=3 ld 1 modify cacheratio=50/50",
         "cache-ratio-refused-logical-drive"},
    };
    kvt::test::InFreshProcess([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, c.prepare);
                ExpectNothingSent(console, c.line, 1);
                console.ExpectTranscript(c.golden);
            });
        }
    });
}

// One drive write cache switch (no policy per usage): enabling asks the safety question, "n"
// sends nothing; disabling asks nothing; usage= belongs to the policy road only.
TEST(ModifyCacheSettingsOverHttp, DriveWriteCacheSwitch) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ExpectNothingSent(console, "ctrl slot=3 modify drivewritecache=enable", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 modify drivewritecache=enable usage=configured", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify drivewritecache=disable", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify drivewritecache=enable forced"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_DRIVE_WRITE_CACHE"),
                  "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED");
        EXPECT_EQ(console.Type("ctrl slot=3 modify drivewritecache=disable"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_DRIVE_WRITE_CACHE"),
                  "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED");
        console.ExpectTranscript("modify-drive-write-cache");
    });
}

// A controller with a drive write cache policy per usage: the value checks come before the
// usage is required; "?" answers list the options; "unchanged" is for configured drives only.
TEST(ModifyCacheSettingsOverHttp, DriveWriteCachePolicyPerUsage) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers.at(0);
            c.overrides.Page(0x06, 0x01).SetField("bFlags2", 0x08);
            c.overrides.Page(0x06, 0x01).SetField("bFlags3", 0x02);
        });
        ASSERT_TRUE(kvt_test::ControllerInSlot("3")->IsAttributeTrue(
            "ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT"));
        for (const char* line : {
                 "ctrl slot=3 modify drivewritecache=enable",
                 "ctrl slot=3 modify drivewritecache=? usage=?",
                 "ctrl slot=3 modify drivewritecache=on",
                 "ctrl slot=3 modify drivewritecache=unchanged usage=hba",
                 "ctrl slot=3 modify drivewritecache=enable usage=everything",
             })
            ExpectNothingSent(console, line, 1);
        for (const char* line : {
                 "ctrl slot=3 modify drivewritecache=?",
                 "ctrl slot=3 modify drivewritecache=unchanged usage=?",
             })
            ExpectNothingSent(console, line, 0);
        ExpectNothingSent(console, "ctrl slot=3 modify drivewritecache=enable usage=configured", 0,
                          "n");
        EXPECT_EQ(console.Type("ctrl slot=3 modify drivewritecache=enable usage=configured forced"),
                  0);
        console.ExpectTranscript("modify-drive-write-cache-policy");
        const std::string policy = ControllerAttribute("ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED");
        EXPECT_EQ(policy, "ATTR_VALUE_DWC_POLICY_DWC_ENABLE");
    });
}

// The controller cache of logical drives: turning it off on every drive that has it asks first
// ("n" sends nothing); one drive left out asks nothing.
TEST(ModifyCacheSettingsOverHttp, LogicalDriveCaching) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ExpectNothingSent(console, "ctrl slot=3 modify caching=enable", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify aa=enable caching=disable", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld all modify caching=disable", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify caching=?", 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify caching=disable"), 0);
        EXPECT_EQ(LogicalDriveAttribute(0, "ATTR_NAME_ARRAY_ACCELERATOR"),
                  "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED");
        EXPECT_EQ(LogicalDriveAttribute(1, "ATTR_NAME_ARRAY_ACCELERATOR"),
                  "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify arrayaccelerator=enable"), 0);
        EXPECT_EQ(LogicalDriveAttribute(0, "ATTR_NAME_ARRAY_ACCELERATOR"),
                  "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED");
        console.ExpectTranscript("modify-caching");
    });
}

// Write caching without backup power: enabling asks the data-loss question worded by the backup
// power there is; disabling with a write share above the backed maximum asks the ratio question.
TEST(ModifyCacheSettingsOverHttp, NoBatteryWriteCacheQuestions) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            HalfBacked(hw);
            sim::Controller& c = *hw.controllers.at(0);
            c.overrides.Page(0x03, 0x01).SetField("bFlags", 0x01);
        });
        ExpectNothingSent(console, "ctrl slot=3 modify nobatterywritecache=enable", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 modify nobatterywritecache=disable", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 modify nobatterywritecache=enable forced=no", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify nobatterywritecache=enable forced"), 0);
        EXPECT_EQ(ControllerAttribute("ATTR_NAME_NO_BATTERY_WRITE_CACHE"),
                  "ATTR_VALUE_NO_BATTERY_WRITE_CACHE_ENABLED");
        console.ExpectTranscript("modify-no-battery-write-cache");
    });
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers.at(0);
            c.cacheBackup = "none";
            c.overrides.Page(0x03, 0x01).SetField("bFlags", 0x01);
        });
        ExpectNothingSent(console, "ctrl slot=3 modify nobatterywritecache=enable", 0, "n");
        // Asked about a cache module without a backup power source.
        console.ExpectTranscript("modify-no-battery-write-cache-no-backup");
    });
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ExpectNothingSent(console, "ctrl slot=3 modify nobatterywritecache=enable", 1);
        console.ExpectTranscript("modify-no-battery-write-cache-unsupported");
    });
}

// The write policy of an SSD caching pair whose cache volume is RAID 0: write-back asks first,
// on the data drive and on the cache volume (which the other settings refuse); write-through
// never asks.
TEST(ModifyCacheSettingsOverHttp, CacheWritePolicyOfACachingPair) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kCacheVolumeMachine);
        ASSERT_EQ(LogicalDriveAttribute(1, "ATTR_NAME_CACHING_ASSOCIATION"),
                  "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN");
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify writepolicy=writeback", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify writepolicy=writeback", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify caching=enable", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify maxluwritecmds=8 writepolicy=?", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify writepolicy=?", 0);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify maxluwritecmds=?", 0);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify maxluwritecmds=65", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify writepolicy=writeback forced"), 0);
        EXPECT_EQ(LogicalDriveAttribute(0, "ATTR_NAME_CACHE_WRITE_POLICY"),
                  "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK");
        // Through the cache volume, with a command limit in the same write.
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify writepolicy=writethrough maxlureadcmds=16"),
                  0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 1u)
            << kvt_test::StateChangesText(console.Machine(), mark);
        EXPECT_EQ(LogicalDriveAttribute(0, "ATTR_NAME_CACHE_WRITE_POLICY"),
                  "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH");
        console.Machine().Inspect([](const sim::Hardware& hw) {
            const auto& unit = hw.controllers.at(0)->logicalDrives.at(1).ssdCache;
            ASSERT_TRUE(unit.has_value());
            EXPECT_EQ(unit->maxReadCommands, 16);
        });
        console.ExpectTranscript("modify-cache-write-policy");
    });
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify writepolicy=writeback", 1);
        console.ExpectTranscript("modify-cache-write-policy-no-cache-lun");
    });
}

}  // namespace
