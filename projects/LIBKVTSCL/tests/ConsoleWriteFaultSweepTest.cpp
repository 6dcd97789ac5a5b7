// Writes that fail halfway, swept through the console as a user types them, as the pages' sweep
// does for the pages' requests and with its machinery (sim/tests/FaultSweepSupport.h): on a small
// machine (one controller: an array of two logical drives with a spare, and two free drives; for
// the lines over several arrays a second array on those two, for a create with caching no
// logical drive and the whole cache writing; for managed SED one with it enabled, drives in
// factory state and two secured by another controller, or one in factory state), a clean run of
// each write line
// records the commands it sends to its controller, up to its last state-changing one; then commands
// of it fail in turn, once each, on the machine as its configuration describes it again. Every
// state-changing command gets a refusal (its kind rotating along the sequence), and busy to every
// retry on the lines that ask for it; the reads are sampled, one kind each, rotating: the line
// reads the whole controller first, and a read of another unit takes the same road (the first read,
// the first after each write, and others spread over the rest; KVT_SWEEP_EVERY_KIND=1 tries every
// distinct read with every kind, and KVT_SWEEP_VERBOSE=1 prints each trial). A busy answered once
// and a reply cut short take a success's road here, as the pages' sweep shows. Each trial must end
// with the configuration as it was (unchanged) or as the clean run left it (complete), or the line
// must say what was done (named); never a success over a state that is not the line's, never a
// failure over a finished write unnamed. The sweep prints trials / unchanged / complete /
// named-partial / wrong and fails on any wrong.
//
// One process per line: the machine is put back between the trials in place (its controller
// object stays, so the platform's handles stay good), and the clean run follows one run of the
// line as every trial does, so that each meets the console in the same state.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/src/controller/FirmwareImage.h"
#include "sim/tests/FaultSweepSupport.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kSweepMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep.json";
// The same controller with a second array: the lines over several arrays.
constexpr char kTwoArraysMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep-arrays.json";
// The same controller without logical drives, its whole cache writing: a create with caching
// (the first logical drive sets the controller's defaults, its cache split among them).
constexpr char kCacheSplitMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep-cache.json";
// Managed SED enabled: drives in factory state, two secured by another controller.
constexpr char kSweepSedMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep-sed.json";
// Managed SED not yet enabled, its drives in factory state.
constexpr char kSweepSedFactoryMachine[] =
    "projects/CONFIGMOD/operations/tests/configs/managedsed.json";
// Each line reads the whole controller first: its reads are sampled (SweepTrials).
constexpr std::size_t kReadBudget = 8;

struct ConsoleSweepLine {
    const char* name;
    const char* line;
    // Busy to every retry is tried on each of its state-changing commands too.
    bool persistentBusy = false;
    const char* machine = kSweepMachine;
};

const std::vector<ConsoleSweepLine>& ConsoleSweepLines() {
    static const std::vector<ConsoleSweepLine> lines = {
        {"create array and logical drive",
         "ctrl slot=3 create type=ld drives=1I:1:5,1I:1:6 raid=1 size=1024", true},
        {"create logical drive on an array", "ctrl slot=3 array a create type=ld raid=5 size=1024"},
        {"create one-drive RAID 0 arrays", "ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"},
        {"delete logical drive", "ctrl slot=3 ld 2 delete forced"},
        {"delete array", "ctrl slot=3 array a delete forced"},
        {"delete forced", "ctrl slot=3 delete forced", true},
        {"label", "ctrl slot=3 ld 1 modify ldl=renamed"},
        {"array accelerator", "ctrl slot=3 ld 1 modify arrayaccelerator=disable"},
        {"controller parameters", "ctrl slot=3 modify rebuildpriority=high"},
        {"cache ratio", "ctrl slot=3 modify cacheratio=50/50"},
        {"add spare", "ctrl slot=3 array a add spares=1I:1:5"},
        {"remove spare", "ctrl slot=3 array a remove spares=1I:1:4"},
        {"expand array", "ctrl slot=3 array a add drives=1I:1:5 forced"},
        {"extend logical drive", "ctrl slot=3 ld 2 modify size=max forced"},
        {"drive write cache", "ctrl slot=3 modify drivewritecache=enable forced"},
        {"controller flash", "ctrl slot=3 flash file=ra840.bin forced", true},
        {"drive flash", "ctrl slot=3 pd 1I:1:5 flash file=drive.bin mode=7 forced"},
        {"delete every array", "ctrl slot=3 array all delete forced", false, kTwoArraysMachine},
        {"delete every logical drive", "ctrl slot=3 ld all delete forced", false,
         kTwoArraysMachine},
        {"create with cache settings",
         "ctrl slot=3 create type=ld drives=1I:1:5,1I:1:6 raid=1 size=1024 caching=enable", false,
         kCacheSplitMachine},
        {"enable managed SED",
         "ctrl slot=3 enablesedencryption encryption=on masterkey=Sweep#Key2026 "
         "masterkeyidentifier=sweep01",
         false, kSweepSedFactoryMachine},
        {"take ownership of two SEDs", "ctrl slot=3 sedtakeownership drives=cn0:1:3,cn0:1:4", false,
         kSweepSedMachine},
        {"import two foreign SEDs",
         "ctrl slot=3 sedimport drives=cn0:1:5,cn0:1:6 foreignmasterkey=Old#Ctl-Key9", false,
         kSweepSedMachine},
        {"revert a SED with its PSID",
         "ctrl slot=3 pd cn0:1:5 sedreverttoofswithpsid psid=PSID-CN0-1-5-SW", false,
         kSweepSedMachine},
    };
    return lines;
}

// What the console says when it names what a failed write did (the catalogue's words for the
// pages' partly-done facts, the arrays a command deleted before it failed, what a flashed drive
// runs, the settings a take-back leaves).
const char* const kNamedTexts[] = {"The operation stopped halfway.",
                                   "could not be deleted again",
                                   "from one ROM bank",
                                   "Before this failure, array(s)",
                                   "The drive took the new image",
                                   "The drive did not take",
                                   "whether it took the image is not known",
                                   "The controller's cache stays at",
                                   "Before its last logical drive was deleted",
                                   "Before this failure, these drives were imported"};

// The images the flash lines write: another version of the controller's model, and of the
// drives' (two segments of the default size).
void WriteSweepImages() {
    sim::FirmwareImage image;
    image.model = "ZK RA-840";
    image.version = "2.20";
    kvt_test::WorkingFolder::Write("ra840.bin", sim::BuildFirmwareImage(image, 40000));
    image.model = "ZK SAS10K 600";
    image.version = "ZK02";
    kvt_test::WorkingFolder::Write("drive.bin", sim::BuildFirmwareImage(image, 60000));
}

// The machine as its configuration describes it again (the controller object stays, so the
// platform's handles to it stay good) and the operating system's disks read again; the console
// reads the controller again for the next line.
void RestoreSweepMachine(kvt_test::ConsoleOverHttp& console, const char* machine) {
    sim::LoadResult fresh = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/" + machine);
    ASSERT_TRUE(fresh.ok()) << fresh.error;
    std::unique_ptr<sim::Controller> controller;
    fresh.machine->Modify([&](sim::Hardware& hw) { controller = std::move(hw.controllers.at(0)); });
    console.Machine().ClearFaults();
    console.Machine().Modify(
        [&](sim::Hardware& hw) { *hw.controllers.at(0) = std::move(*controller); });
    console.Machine().Rescan();
}

class ConsoleWriteFaultSweep : public ::testing::TestWithParam<std::size_t> {};

// The line's clean run, then each trial, on one console: the machine is restored before each.
TEST_P(ConsoleWriteFaultSweep, EveryFailedCommandLeavesTheConfigurationWholeOrNamed) {
    const ConsoleSweepLine& write = ConsoleSweepLines().at(GetParam());
    kvt::test::InFreshProcess([&] {
        kvt_test::WorkingFolder working;
        WriteSweepImages();
        kvt_test::ConsoleOverHttp console(write.machine);
        // Once before the clean run, so that it meets the console as every trial does: after
        // a write of the same line (the console reads the controller again then).
        console.Type(write.line);
        RestoreSweepMachine(console, write.machine);
        const std::vector<std::string> start = simtest::SweepMachineState(console.Machine());
        const std::uint64_t mark = console.Machine().Log().Mark();
        ASSERT_EQ(0, console.Type(write.line)) << console.Transcript();
        const simtest::SweepCleanRun run = simtest::SweepRecordCleanRun(console.Machine(), mark);
        ASSERT_FALSE(run.adapter.empty()) << "the line sent nothing\n" << console.Transcript();
        ASSERT_NE(start, run.complete) << "the line changed nothing\n" << console.Transcript();

        simtest::SweepTally tally;
        simtest::SweepSampling sampling;
        sampling.persistentBusy = write.persistentBusy;
        sampling.refusalsOnly = true;
        sampling.readBudget = kReadBudget;
        for (const simtest::SweepTrial& trial : simtest::SweepTrials(run, sampling)) {
            RestoreSweepMachine(console, write.machine);
            const std::vector<std::string> before = simtest::SweepMachineState(console.Machine());
            console.Machine().Inject(simtest::SweepFault(run, trial));
            const std::size_t from = console.Transcript().size();
            const bool failed = console.Type(write.line) != 0;
            console.Machine().ClearFaults();
            const std::string said = console.Transcript().substr(from);
            // The texts as one line: wrapping may break them anywhere.
            std::string flat;
            for (const char c : said)
                if (c != '\n' && (c != ' ' || flat.empty() || flat.back() != ' '))
                    flat += c;
                else if (c == '\n' && !flat.empty() && flat.back() != ' ')
                    flat += ' ';
            bool names = false;
            for (const char* text : kNamedTexts)
                names = names || flat.find(text) != std::string::npos;
            const std::vector<std::string> after = simtest::SweepMachineState(console.Machine());
            simtest::SweepCount(
                run, trial,
                {simtest::SweepVerdict(before, after, run.complete, failed, names), said,
                 "against the clean run:\n" + simtest::SweepDifference(run.complete, after)},
                tally);
        }
        tally.Print(write.name);
        EXPECT_EQ(0u, tally.Wrong()) << write.name << ":\n" << tally.Wrongs();
    });
}

std::string ConsoleSweepName(const ::testing::TestParamInfo<std::size_t>& info) {
    return simtest::SweepTestName(ConsoleSweepLines().at(info.param).name);
}

INSTANTIATE_TEST_SUITE_P(SmallMachine, ConsoleWriteFaultSweep,
                         ::testing::Range<std::size_t>(0, ConsoleSweepLines().size()),
                         ConsoleSweepName);

}  // namespace
