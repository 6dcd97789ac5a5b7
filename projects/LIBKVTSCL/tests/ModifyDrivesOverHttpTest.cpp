// The modify command's drive settings as a user types them at the console page, over HTTP to the
// real server on a simulated machine: the identify LED, logical drive labels and numbers, spares,
// RAID migration, extension and re-enabling of logical drives and disabling physical drives.
// Refusals, "?" answers and declined questions send nothing; the golden transcripts end with the
// commands that changed the machine.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/NothingSent.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::ExpectNothingSent;

// The opcodes of the state-changing BMIC commands since mark, in order ("C2h F1h C2h").
std::string BmicOpcodesSince(sim::Machine& machine, std::uint64_t mark) {
    std::string text;
    for (const sim::CommandRecord& record : machine.Log().StateChangesSince(mark)) {
        if (!record.bmicOpcode) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02Xh", *record.bmicOpcode);
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text;
}

// The blink duration slot 3's controller was last given and the number of its drives blinking.
std::pair<std::uint32_t, std::uint32_t> Blink(sim::Machine& machine) {
    std::pair<std::uint32_t, std::uint32_t> state;
    machine.Inspect([&](const sim::Hardware& hw) {
        const sim::Controller& c = *hw.controllers.at(0);
        state.first = c.blinkDuration;
        for (const std::uint8_t flags : c.maintenanceFlags) state.second += flags & 0x01;
    });
    return state;
}

// Changes the simulated controller in slot 3 between two lines, as the firmware would report it
// from then on, and rescans, as a user would, so that nothing read before is kept.
void ChangeSlotThree(kvt_test::ConsoleOverHttp& console,
                     const std::function<void(sim::Controller&)>& change) {
    console.Machine().Modify([&](sim::Hardware& hw) { change(*hw.controllers.at(0)); });
    EXPECT_EQ(console.Type("rescan"), 0);
}

// The extended flags (valid, expansion supported) the simulated controller reports itself.
constexpr std::uint32_t kYetMoreControllerFlags = 0x00500000;

}  // namespace

// The LED, the label, the logical drive number, spares and migration words on the default
// machine, one transcript.
TEST(ModifyDrivesOverHttp, LedLabelNumberSparesAndMigration) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();

        // The label is set, then the details show it.
        EXPECT_EQ(
            console.Type("controller slot=3 logicaldrive 4 modify logicaldrivelabel=scratch2"), 0);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).at(3), "scratch2");
        EXPECT_EQ(console.Type("controller slot=3 logicaldrive 4 show"), 0);
        ExpectNothingSent(console, "ctrl slot=3 array A modify logicaldrivelabel=abc", 1);

        // The LED: 3600 s by default; off sends 0 whatever the duration.
        std::uint64_t at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify led=on"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x16, at), 1u);
        // In tenths of a second and one more, as the controller takes it.
        EXPECT_EQ(Blink(console.Machine()), std::make_pair(36001u, 1u));
        for (const char* line : {
                 "ctrl slot=3 pd 1I:1:1 modify led=on duration=86401",
                 "ctrl slot=3 pd 1I:1:1 modify led=on duration=0",
                 "ctrl slot=3 pd 1I:1:1 modify led=on duration=1h",
                 "ctrl slot=3 pd 1I:1:1 modify led=blink",
                 "ctrl slot=3 pd 1I:1:1 modify led=on raid=5",
             })
            ExpectNothingSent(console, line, 1);
        ExpectNothingSent(console, "ctrl slot=3 pd 1I:1:1 modify led=? duration=5", 0);
        ExpectNothingSent(console, "ctrl slot=3 pd 1I:1:1 modify led=on duration=?", 0);
        at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify led=on duration=86400"), 0);
        EXPECT_EQ(Blink(console.Machine()), std::make_pair(864001u, 1u));
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify led=off duration=5"), 0);
        EXPECT_EQ(Blink(console.Machine()).second, 0u);
        // Every target blinks, each named by its own id.
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1,1I:1:2 modify led=on"), 0);
        EXPECT_EQ(Blink(console.Machine()).second, 2u);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x16, at), 4u);

        // Spares: none removes them all, a list adds.
        EXPECT_EQ(console.Type("ctrl slot=3 array A modify spares=none forced"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 array A modify spares=1I:1:4"), 0);

        // Migration: the options and refusals first, then stripesize= with its warning.
        for (const char* line : {
                 "ctrl slot=3 ld 1 modify raid=?",
                 "ctrl slot=3 ld 1 modify raid=5 stripsize=?",
             })
            ExpectNothingSent(console, line, 0);
        for (const char* line : {
                 "ctrl slot=3 ld 1 modify raid=7",
                 "ctrl slot=3 ld 1 modify stripsize=3",
                 "ctrl slot=3 ld 1 modify stripesize=128 stripsize=64",
                 "ctrl slot=3 array A modify raid=5",
             })
            ExpectNothingSent(console, line, 1);
        at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify stripesize=128"), 0);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), at), 1u);

        // drives= on a logical drive needs one destination.
        ExpectNothingSent(console, "ctrl slot=3 ld 4 modify drives=1I:1:4 newarray=B", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 4 modify drivetype=sas", 1);

        // The number: one-based on the line, zero-based in the attribute, within the
        // controller's largest logical drive count.
        for (const char* line : {
                 "ctrl slot=4 ld 2 modify number=0",
                 "ctrl slot=4 ld 2 modify number=65",
                 "ctrl slot=4 ld 2 modify number=4294967297",
                 "ctrl slot=4 ld 2 modify number=-1",
                 "ctrl slot=4 ld 2 modify number=1 size=max",
                 "ctrl slot=4 ld all modify number=2",
                 "ctrl slot=3 ld 4 modify number=1",
             })
            ExpectNothingSent(console, line, 1);
        kvt::test::ExpectGolden("console/modify-drives-settings.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// disablepd/failpd: refusals before the question; with the write cache in use the cache is
// flushed and disabled before the drive and enabled again after it, also when the drive is
// refused; a failed flush disables no drive.
TEST(ModifyDrivesOverHttp, DisablePhysicalDriveAroundTheCache) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 ld 1 modify disablepd",
                 "ctrl slot=3 pd 1I:1:1 modify disablepd=yes",
                 "ctrl slot=4 pd CN1:1:1 modify disablepd",
             })
            ExpectNothingSent(console, line, 1);
        ExpectNothingSent(console, "ctrl slot=3 pd 1I:1:1 modify disablepd", 0, "n");
        // A password left on the line is refused and shows nowhere.
        ExpectNothingSent(console,
                          "ctrl slot=3 pd 1I:1:1 modify disablepd password=Disable-Secret9", 1);
        console.ExpectSecretNowhere("Disable-Secret9");

        // The flush refused: no drive is failed, the cache goes back on.
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xC2).Times(1));
        std::uint64_t at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify disablepd forced"), 1);
        EXPECT_EQ(BmicOpcodesSince(console.Machine(), at), "C2h C2h");

        // The drive refused: the cache goes back on.
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xF1).Times(1));
        at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:2 modify failpd forced"), 1);
        EXPECT_EQ(BmicOpcodesSince(console.Machine(), at), "C2h F1h C2h");
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_CACHE_DISABLED"),
                  "ATTR_VALUE_CACHE_DISABLED_FALSE");

        // Both words are flags of one command.
        console.Answer("y");
        at = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify failpd disablepd"), 0);
        EXPECT_EQ(BmicOpcodesSince(console.Machine(), at), "C2h F1h C2h");
        kvt::test::ExpectGolden("console/modify-drives-disable.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// Extension, re-enabling, renumbering, the migration questions and the LED in HBA mode, on states
// the machine reports between the lines: SSD caching with its cacheable limit in both makers'
// wordings, a logical drive that is not OK, firmware that renumbers and an HBA mode set for the
// next boot. A logical drive in interim recovery is refused by the extension itself; its
// migration by the command line's own check.
TEST(ModifyDrivesOverHttp, ExtendReenableAndMigrationQuestions) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            // ld 4 failed, its drives exchanged: it may be re-enabled.
            sim::LogicalDrive& failed = hw.controllers.at(0)->logicalDrives.at(3);
            failed.unitStatus = 1;
            failed.mediaExchanged = 1;
        });
        const std::uint64_t mark = console.Machine().Log().Mark();

        // The cacheable size (SSD caching offered, 4 TiB cacheable), in the maker's wording and
        // the other one; then the operating systems' question; "?" asks nothing.
        ChangeSlotThree(console, [](sim::Controller& c) {
            c.ssdCaching = sim::SsdCachingSupport{};
            c.ssdCaching->algorithms.at(0).dataVolumeBits = 26;
            c.overrides.SetText("IDENTIFY_CONTROLLER", "sVendorID", "Vantor");
        });
        ExpectNothingSent(console, "ctrl slot=3 ld 5 modify size=max", 0, "n");
        ExpectNothingSent(console, "ctrl slot=3 ld 5 modify size=?", 0);
        ChangeSlotThree(console, [](sim::Controller& c) { c.overrides.fields.clear(); });
        console.Answer("y");
        ExpectNothingSent(console, "ctrl slot=3 ld 5 modify size=max", 0, "n");
        // Within the limit only the operating systems' question.
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify size=1000", 0, "n");
        ChangeSlotThree(console, [](sim::Controller& c) { c.ssdCaching.reset(); });
        ExpectNothingSent(console, "ctrl slot=3 array A modify size=max", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify size=max raid=5", 1);

        // Not OK: refused before any question, also when the operation is offered.
        ExpectNothingSent(console, "ctrl slot=3 ld 4 modify size=max", 1);
        ChangeSlotThree(console, [](sim::Controller& c) {
            c.logicalDrives.at(1).unitStatus = 3;  // interim recovery
        });
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify size=max", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify raid=0", 1);
        ChangeSlotThree(console, [](sim::Controller& c) { c.logicalDrives.at(1).unitStatus = 0; });

        // The number on a controller whose firmware renumbers: 1 is attribute value 0 (before
        // the extension, whose job keeps the numbers).
        ChangeSlotThree(console, [](sim::Controller& c) {
            // The RAID page's bFlags: large volumes (bit 5), the reorder command (4), MPG (0).
            sim::FeaturePageOverride& page = c.overrides.Page(0x02, 0x01);
            page.structure = "SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1";
            page.SetField("bFlags", 0x31);
        });
        EXPECT_EQ(console.Type("ctrl slot=3 ld 5 modify number=1"), 0);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).at(0), "archive");
        ChangeSlotThree(console, [](sim::Controller& c) { c.overrides.featurePages.clear(); });

        // Extension forced: no question.
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify size=max forced"), 0);

        // Re-enabling: the question, then each target on its own.
        ExpectNothingSent(console, "ctrl slot=3 ld 4 modify reenable", 0, "n");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 4 modify reenable forced"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 modify reenable forced"), 1);

        // No LED behind a controller whose HBA mode (supported, bit 25) is set for the next boot.
        ChangeSlotThree(console, [](sim::Controller& c) {
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwYetMoreControllerFlags",
                                 kYetMoreControllerFlags | 0x02000000);
            c.overrides.SetField("CONTROLLER_PARAMETERS", "bNVRAMFlags", 0x08);
        });
        ExpectNothingSent(console, "ctrl slot=3 pd 1I:1:1 modify led=on", 1);
        kvt::test::ExpectGolden("console/modify-drives-extend.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// The array's only redundant logical drive to RAID 0 without predictive spare rebuild
// (configs/spare-release.json) would release the array's spare: asked, declined, nothing sent.
TEST(ModifyDrivesOverHttp, MigratingTheOnlyRedundantDriveAsksAboutTheSpares) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/spare-release.json");
        ExpectNothingSent(console, "ctrl slot=3 ld 1 modify raid=0", 0, "n");
        console.ExpectTranscript("modify-drives-spare-release");
    });
}

// Extension and migration at the console take only what changes the drive: its "Min" is the
// least size that grows it and is taken; the size it has is refused before anything is sent; its
// own RAID level and strip size say nothing changed and send nothing.
TEST(ModifyDrivesOverHttp, ExtendAndMigrateTakeOnlyWhatChangesTheDrive) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        const auto blocks = [&] {
            std::uint64_t count = 0;
            console.Machine().Inspect([&](const sim::Hardware& hw) {
                count = hw.controllers.at(0)->logicalDrives.at(1).geometry.blocks;
            });
            return count;
        };
        const std::uint64_t before = blocks();
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify size=?", 0);
        // 200 GB is 190,734.9 MiB: 190734, the drive's size in whole MiB, changes nothing and
        // says so; one MiB less is refused.
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify size=190734 forced", 0);
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify size=190733 forced", 1);
        ExpectNothingSent(console, "ctrl slot=3 ld 2 modify raid=5 stripsize=256", 0);
        // The "Min" offered, typed as it is listed (the whole MiB that cover the cylinder above
        // the drive's size), grows the drive to the whole cylinders that cover it.
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify size=190737 forced"), 0);
        EXPECT_GT((before / 8160 + 1) * 8160, before);
        EXPECT_EQ(blocks(), (190737ull * 2048 + 8159) / 8160 * 8160);
        console.Machine().Inspect([](const sim::Hardware& hw) {
            EXPECT_TRUE(hw.controllers.at(0)->transformRefusals.empty());
        });
        kvt::test::ExpectGolden("console/modify-drives-extend-least.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}
