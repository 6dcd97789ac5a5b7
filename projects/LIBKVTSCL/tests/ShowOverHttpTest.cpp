// The show command at the console page, over HTTP on simulated machines: physical drives (the
// one-line entries under their headings, a drive's full listing, refused lines, a shared spare
// under the array the target names, the SSD information of controllers and an adapter read over
// the simulator), the views the dispatcher builds and their refusals, and a secret typed on a
// show line.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/ReuseCheck.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

// What the debug log writes of reenumerations from now on.
Common::shared_ptr<Common::OutputStreamToBuffer> ReenumerationLog() {
    const auto log =
        Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::CategoryReenumeration, log);
    return log;
}

TEST(ShowOverHttp, PhysicalDrivesOfTheDefaultMachine) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show status=x"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 bogus 1 show"), 1);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        console.ExpectTranscript("show-drives");
    });
}

// A drive's kept entry serves the next listing only while this process has sent its controller
// nothing but reads since the entry was made: after a write to the controller (one no entry shows)
// each is made again, and kept for the listing after. In the verify mode a kept entry is made again
// and compared, and the listing is the same.
TEST(ShowOverHttp, ADrivesKeptEntryServesOnlyUntilAWriteToItsController) {
    kvt::test::InFreshProcess([] {
        Common::Reuse::SetVerifying(false);
        kvt_test::ConsoleOverHttp console;
        const auto log = ReenumerationLog();
        // The entries a listing took as kept, and its output.
        const auto listed = [&](std::size_t& reused) {
            const std::string before = log->GetString();
            const std::size_t from = console.Transcript().size();
            EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
            reused = kvt_test::Occurrences(log->GetString().substr(before.size()),
                                           "Reused drive text: entry of ");
            const std::string output = console.Transcript().substr(from);
            return output.substr(output.find('\n'));
        };
        std::size_t reused = 0;
        const std::string first = listed(reused);
        EXPECT_EQ(listed(reused), first);
        EXPECT_LT(0u, reused) << "the second listing takes the entries kept";
        EXPECT_EQ(console.Type("ctrl slot=3 modify rebuildpriority=low"), 0);
        EXPECT_EQ(listed(reused), first);
        EXPECT_EQ(0u, reused) << "made again after the write";
        EXPECT_EQ(listed(reused), first);
        EXPECT_LT(0u, reused) << "and kept again";
        Common::Reuse::SetVerifying(true);
        EXPECT_EQ(listed(reused), first);
        EXPECT_LT(0u, reused);
        EXPECT_EQ(0u, Common::Reuse::Differences());
    });
}

TEST(ShowOverHttp, DriveGroupsOfArraysKindsAndASharedSpare) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/show.json");
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 array B pd all show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 2I:1:2 show"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:4 show"), 0);
        // The physical view lists the drives under their enclosures.
        EXPECT_EQ(console.Type("set view=physical"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        console.ExpectTranscript("show-drive-groups");
    });
}

// The output of the last line of a transcript.
std::string LastLineOutput(const std::string& transcript) {
    return transcript.substr(transcript.rfind("\n> ") + 1);
}

// A line reads the controller again each time, however little changed since the line before: a
// drive failing between two lines that change nothing shows at the next, as on a console started
// on the machine with the drive failed. Each line after the first (which reads the whole tree)
// sends the same commands, one reread of the controller, however the reread went; so does a show
// of the configuration.
TEST(ShowOverHttp, ALineShowsWhatChangedOnTheControllerSinceTheLast) {
    const auto failDrive = [](sim::Hardware& hw) {
        for (auto& controller : hw.controllers)
            for (auto& drive : controller->drives)
                if (controller->slot == 3 && drive->location == "1I:1:2") drive->failed = true;
    };
    // The first process's output reaches the second through a file named after the test process
    // that starts both.
    const std::string path =
        ::testing::TempDir() + "kvt-line-shows-" + std::to_string(::getppid()) + ".txt";
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        std::vector<std::uint64_t> sent;
        std::uint64_t mark = console.Machine().Log().Count();
        const auto line = [&](const std::string& text) {
            EXPECT_EQ(console.Type(text), 0);
            sent.push_back(console.Machine().Log().Count() - mark);
            mark = console.Machine().Log().Count();
            return LastLineOutput(console.Transcript());
        };
        const std::string before = line("ctrl slot=3 pd all show");
        EXPECT_EQ(line("ctrl slot=3 pd all show"), before);
        console.Machine().Modify(failDrive);
        const std::string changed = line("ctrl slot=3 pd all show");
        std::ofstream(path) << changed;
        EXPECT_NE(
            changed.find("physicaldrive 1I:1:2 (port 1I:box 1:bay 2, SAS HDD, 600 GB, Failed)"),
            std::string::npos)
            << changed;
        EXPECT_EQ(sent, std::vector<std::uint64_t>(3, sent[0]));
        // The configuration's views read little beside the one reread.
        line("ctrl slot=3 show config");
        EXPECT_LT(sent.back(), sent[0] + sent[0] / 4);
    });
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, failDrive);
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        std::stringstream changed;
        changed << std::ifstream(path).rdbuf();
        std::remove(path.c_str());
        EXPECT_EQ(LastLineOutput(console.Transcript()), changed.str());
    });
}

// The array controller in the slot, or the adapter of that marketing name, of a tree read
// from the machine.
Core::DevicePtr FindShownDevice(const Core::DevicePtr& root, const char* type, const char* name,
                                const char* value) {
    Core::DeviceFinder finder(root);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The first line reads the tree once: each drive of each controller is identified once (not by a
// discovery of the whole tree and again by the line's reread), and the second line replays what
// that read kept, asking the very commands a line asks once a write had the controller read in
// full again: no probe of the size of its boxes' bus parameters, which the controller in slot 4
// answers longer than a probe starts with, and which its own reads do not ask. A line that read
// the controllers alone and found them as they were leaves the next line replaying.
TEST(ShowOverHttp, TheFirstLineReadsTheTreeOnceAndTheSecondReplaysIt) {
    kvt::test::InFreshProcess([] {
        Common::Reuse::SetVerifying(false);
        kvt_test::ConsoleOverHttp console;
        const auto log = ReenumerationLog();
        std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=4 pd all show"), 0);
        // A drive's identify names it by the parameter's top byte and the unit's high byte.
        std::map<std::tuple<std::string, std::uint32_t, std::uint16_t>, int> identified;
        for (const sim::CommandRecord& record : console.Machine().Log().BmicSince(0x15, mark))
            ++identified[{record.adapter, record.bmicParameter, record.bmicUnit}];
        EXPECT_LT(10u, identified.size());
        for (const auto& [drive, times] : identified)
            EXPECT_EQ(1, times) << std::get<0>(drive) << " " << std::get<1>(drive);
        // What a line asks, each command as the log describes it without its number; and whether
        // it replayed the controller's kept reread.
        const auto asked = [&](bool& replayed) {
            mark = console.Machine().Log().Mark();
            const std::string before = log->GetString();
            EXPECT_EQ(console.Type("ctrl slot=4 pd all show"), 0);
            replayed = kvt_test::Occurrences(log->GetString().substr(before.size()),
                                             "Reused controller reread: ") == 1;
            std::vector<std::string> commands;
            for (const sim::CommandRecord& record : console.Machine().Log().Since(mark)) {
                const std::string described = record.Describe();
                commands.push_back(described.substr(described.find(' ')));
            }
            return commands;
        };
        bool replayed = false;
        const std::vector<std::string> second = asked(replayed);
        EXPECT_TRUE(replayed);
        EXPECT_EQ(asked(replayed), second);
        EXPECT_TRUE(replayed);
        // A read of the controllers alone that found each as it was leaves the record standing.
        EXPECT_EQ(console.Type("ctrl all show"), 0);
        EXPECT_EQ(asked(replayed), second);
        EXPECT_TRUE(replayed);
        // The settings write moves the controller's change counter: the next line reads in full
        // and keeps that reread, the one after replays it.
        EXPECT_EQ(console.Type("ctrl slot=4 modify rebuildpriority=low"), 0);
        asked(replayed);
        EXPECT_FALSE(replayed);
        EXPECT_EQ(asked(replayed), second);
        EXPECT_TRUE(replayed);
    });
}

// A group of controllers and their status show what each controller reads of itself: the lines
// ask each controller alone (no command reaches a drive or a disk, no logical drive's status is
// asked), and show its state as it is
// now (here a battery charging since the last line), as kvt started on the changed machine shows
// it and as a full refresh would (the verify mode reads in full and compares). The drives stay
// as the last reread left them only until a line shows them: a drive that failed before those
// lines shows in the next listing.
TEST(ShowOverHttp, ControllersAndTheirStatusShowWhatEachReadsOfItselfAlone) {
    const auto change = [](sim::Hardware& hw) {
        for (auto& controller : hw.controllers) {
            if (controller->slot != 3) continue;
            controller->cacheState = "charging";
            for (auto& drive : controller->drives)
                if (drive->location == "1I:1:2") drive->failed = true;
        }
    };
    const char* const lines[] = {"ctrl all show", "ctrl all show status"};
    const std::string path =
        ::testing::TempDir() + "kvt-controllers-alone-" + std::to_string(::getppid()) + ".txt";
    kvt::test::InFreshProcess([&] {
        Common::Reuse::SetVerifying(false);
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        console.Machine().Modify(change);
        const std::uint64_t mark = console.Machine().Log().Mark();
        std::string shown;
        for (const char* line : lines) {
            EXPECT_EQ(console.Type(line), 0);
            shown += LastLineOutput(console.Transcript());
        }
        for (const sim::CommandRecord& record : console.Machine().Log().Since(mark))
            EXPECT_EQ("controller", record.device) << record.Describe();
        EXPECT_TRUE(console.Machine().Log().BmicSince(0x12, mark).empty())
            << "no logical drive's status asked";
        std::ofstream(path) << shown;
        EXPECT_EQ(console.Type("ctrl slot=3 pd all show"), 0);
        EXPECT_NE(LastLineOutput(console.Transcript()).find("bay 2, SAS HDD, 600 GB, Failed)"),
                  std::string::npos);
        Common::Reuse::SetVerifying(true);
        for (const char* line : lines) EXPECT_EQ(console.Type(line), 0);
        EXPECT_EQ(0u, Common::Reuse::Differences());
    });
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, change);
        std::string shown;
        for (const char* line : lines) {
            EXPECT_EQ(console.Type(line), 0);
            shown += LastLineOutput(console.Transcript());
        }
        std::stringstream before;
        before << std::ifstream(path).rdbuf();
        std::remove(path.c_str());
        EXPECT_EQ(before.str(), shown);
    });
}

// What a status shows of a device below the controller (a paired controller's status) is kept by
// the read of the controller alone, and a full refresh drops it when the controller no longer
// reports the device: the verify mode, reading in full, finds the difference and prints the
// full read's status.
TEST(ShowOverHttp, TheVerifyModeFindsWhatAControllerReadAloneKept) {
    kvt::test::InFreshProcess([] {
        Common::Reuse::SetVerifying(false);
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 show"), 0);
        const Core::DevicePtr controller =
            FindShownDevice(Core::DeviceFactory().CreateRoot(), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                            "ATTR_NAME_SLOT", "3");
        ASSERT_TRUE(controller);
        const auto plant = [&] {
            kvt_test::NewPlainNode({{"ATTR_NAME_UNIQUE_ID", "PC:planted"},
                                    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PAIRED_CONTROLLER"},
                                    {"ATTR_NAME_PAIRING_STATUS", "planted pairing"}},
                                   controller);
        };
        plant();
        EXPECT_EQ(console.Type("ctrl all show status"), 0);
        EXPECT_NE(LastLineOutput(console.Transcript()).find("planted pairing"), std::string::npos);
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        EXPECT_EQ(console.Type("ctrl all show status"), 0);
        EXPECT_EQ(LastLineOutput(console.Transcript()).find("planted pairing"), std::string::npos);
        EXPECT_EQ(1u, Common::Reuse::Differences());
    });
}

TEST(ShowOverHttp, SolidStateDrivesCountedAndListed) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/show.json");
        const Core::DevicePtr root = Core::DeviceFactory().CreateRoot();
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
        const Core::DevicePtr first =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "3");
        const Core::DevicePtr second =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "4");
        const Core::DevicePtr third =
            FindShownDevice(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_NAME_SLOT", "5");
        const Core::DevicePtr adapter =
            FindShownDevice(root, "ATTR_VALUE_TYPE_HBA", "ATTR_NAME_SLOT", "6");
        ASSERT_TRUE(first && second && third && adapter);

        Common::OutputStreamToBuffer out;
        const CLIPrinter printer(&out, true);
        CShowOp ssdInfo(printer, {.ssdInfo = true});
        ssdInfo.Run(first);
        ssdInfo.Run(adapter);
        CShowOp detail(printer, {.detail = true, .ssdInfo = true});
        detail.Run(third);

        // Two summary runs over the same controllers count alike; a run that stopped before its
        // totals leaves nothing behind for the next.
        CShowOp stopped(printer, {.ssdInfo = true, .ssdSummary = true});
        stopped.Run(second);
        for (int run = 0; run < 2; ++run) {
            CShowOp summary(printer, {.ssdInfo = true, .ssdSummary = true});
            summary.Run(second);
            CShowOp(summary).Run(third);
            summary.PrintSSDTotals();
        }
        kvt::test::ExpectGolden("show/ssd-info.txt", out.GetString());
    });
}

}  // namespace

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
        // "detail" taken first, then "config": the configuration with full entries, as "config
        // detail" shows it (golden show-config-detail).
        const auto reply = [&console](const std::string& line) {
            const std::size_t before = console.Transcript().size();
            EXPECT_EQ(console.Type(line), 0) << line;
            const std::string said = console.Transcript().substr(before);
            return said.substr(said.find('\n') + 1);
        };
        EXPECT_EQ(reply("ctrl slot=3 show detail config"), reply("ctrl slot=3 show config detail"));
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

// The drives an erase pattern can erase: the unassigned ones whose erase offers the pattern (here
// the overwrites; none sanitizes, so block erase finds none), never the data drives, the spare or
// a failed drive; "unrestricted=on" keeps those that also sanitize without restriction. Then a
// controller's cache error handling.
TEST(ShowOverHttp, ErasableDrivesAndCacheErrorHandling) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/settings.json");
        for (const char* line : {
                 "ctrl slot=3 pd all show erasepattern=block",
                 "ctrl slot=3 pd all show erasepattern=zero",
                 "ctrl slot=3 pd all show erasepattern=overwrite unrestricted=on",
                 "ctrl slot=3 pd all show erasepattern=zero unrestricted=maybe",
                 "ctrl slot=3 pd 1I:1:1 show erasepattern=zero",
                 // Its controller handles data-cache errors, the instruction cache it leaves.
                 "ctrl slot=3 show cacheerrorhandling",
             })
            console.Type(line);
        console.ExpectTranscript("show-erase-cache");
    });
}

// A password typed on a show line (of the status or of the configuration) is named as left
// over, its value masked in the echo of the line and found nowhere else; nothing is sent.
TEST(ShowOverHttp, ALeftOverSecretIsMasked) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const std::string view : {"status", "config"}) {
            const std::size_t before = console.Transcript().size();
            EXPECT_EQ(console.Type("ctrl slot=3 show " + view + " password=Zq7!x"), 1);
            EXPECT_EQ(console.Transcript().substr(before),
                      "> ctrl slot=3 show " + view + " password=********\n" +
                          "\nCommand Line Entered: \n" + "   controller slot=3 show " + view +
                          " password=********\n" +
                          "\nError: \"password\"  See help for usage.\n\n" +
                          "[Result 3 ReturnCode 1 ParamOut ]\n");
        }
        console.ExpectSecretNowhere("Zq7!x");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

}  // namespace
