// Every kind of reuse goes through the verify mode's one check, and the check finds a stale value
// in each field of what it keeps: a row per kind plants one behind it (Common::Reuse::PlantStale:
// each field of the kept value changed where the reuse takes it, behind whatever its validity
// watched) and has the page or the console reach a reuse of that kind, whose own fresh
// computation, comparison and rendering must count each field planted as a difference of its
// own. Each row names the fields of its kind's lists: a field left out of a list (or out of its
// comparison or rendering) is never planted or never counted, and a field the row does not name
// is planted beyond the count. The rows run in order on one console, each after the ones above
// it, on a machine the console and the page both work on. KVT_REUSE_BLIND (kind/field/how, ';'
// between) blinds fields as their one-line mutants would (scripts/blind-reuse-checks.py): the
// rows must then fail at each, "[field kind/field]" in the failure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "COMMON/src/ReuseCheck.h"
#include "COMMON/tests/StaleValues.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "platform/src/FakeClock.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using Common::Reuse::Kind;

constexpr char kKindsMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep.json";
constexpr char kKindsController[] = "AC:3134319683";
constexpr char kKindsSettingsOperation[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";

// The fields of the kinds' lists.
const std::vector<std::string> kAnswerFields = {"data", "sense", "SCSI status", "command status"};
const std::vector<std::string> kAttributeFields = {"attribute values", "attribute names"};
const std::vector<std::string> kSubtreeFields = {"attributes", "offers", "refusals", "associations",
                                                 "devices"};
const std::vector<std::string> kPageTreeFields = {"attributes", "devices"};

// The blindings KVT_REUSE_BLIND asks for: kind/field/how (dropped, never-differs,
// rendered-alike), ';' between.
void BlindAsAsked() {
    const char* asked = std::getenv("KVT_REUSE_BLIND");
    if (asked == nullptr) return;
    const std::regex blinding("([^/;]+)/([^/;]+)/([a-z-]+)");
    const std::string text(asked);
    for (std::sregex_iterator it(text.begin(), text.end(), blinding), end; it != end; ++it) {
        const std::string how = (*it)[3];
        const Common::Reuse::Blinding as = how == "dropped" ? Common::Reuse::Blinding::Dropped
                                           : how == "never-differs"
                                               ? Common::Reuse::Blinding::NeverDiffers
                                               : Common::Reuse::Blinding::RenderedAlike;
        for (std::size_t k = 0; k < static_cast<std::size_t>(Kind::kCount); ++k)
            if (Common::Reuse::KindName(static_cast<Kind>(k)) == (*it)[1].str())
                Common::Reuse::Blind(static_cast<Kind>(k), (*it)[2].str(), as);
    }
}

TEST(ReuseKindsOverHttp, AStaleValuePlantedBehindEachKindIsCounted) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder working;
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        BlindAsAsked();
        const commontest::StaleValues stale;
        kvt_test::ConsoleOverHttp console(kKindsMachine);
        const auto lines = [&](std::vector<const char*> typed) {
            return [&console, typed] {
                for (const char* line : typed) console.Type(line);
            };
        };
        const auto pages = [&](std::vector<std::vector<std::string>> requests) {
            return [&console, requests] {
                for (const auto& request : requests)
                    console.Request(request[0],
                                    std::vector<std::string>(request.begin() + 1, request.end()));
            };
        };
        // Each write of the rows changes the rebuild priority: one that finds the value in place
        // sends nothing, rereads nothing and so reaches no reuse of its row.
        const auto sends = [&console](const std::function<void()>& write) {
            const std::uint64_t mark = console.Machine().Log().Mark();
            write();
            EXPECT_NE(kvt_test::StateChangesText(console.Machine(), mark), "")
                << "a write of the row changed nothing";
        };
        // The controller parameters page opened and submitted with the rebuild priority (the
        // submission alone in the verify mode when submitted is).
        const auto pageSetting = [&console, &sends](const char* priority, bool submitted = false) {
            const std::string opened =
                console.Request("GetOperationDetails", {kKindsSettingsOperation, kKindsController});
            std::smatch pageId;
            ASSERT_TRUE(std::regex_search(opened, pageId, std::regex("\"PageId\" : \"([^\"]+)\"")));
            if (submitted) Common::Reuse::SetVerifying(true);
            sends([&] {
                console.RequestNamed("ExecuteOperation",
                                     {{"PageId", pageId[1].str()},
                                      {"Button", "Execute"},
                                      {"ATTR_NAME_REBUILD_PRIORITY", priority}});
            });
        };
        // The page's rebuild-priority write, twice: nothing below the controller changes between
        // them, so the second keeps the first's walk for a running task. The mode's own full reads
        // (after a write's read alone, of a selection) give the drives new stamps: only the second
        // submission runs in it. The lines above leave the priority low.
        const auto pageSettings = [&] {
            Common::Reuse::SetVerifying(false);
            pageSetting("ATTR_VALUE_REBUILD_PRIORITY_MEDIUM");
            pageSetting("ATTR_VALUE_REBUILD_PRIORITY_HIGH", true);
        };
        // The console writes the page's master's own settings: the settings page then reads the
        // master alone (the console's note), and its submission keeps the owed subtree (the
        // operation's note of what its runs wrote).
        const auto consoleThenPage = [&](const char* typed, bool submit) {
            return [&, typed, submit] {
                sends([&] { console.Type(typed); });
                if (submit)
                    pageSetting("ATTR_VALUE_REBUILD_PRIORITY_LOW");
                else
                    console.Request("GetOperationDetails",
                                    {kKindsSettingsOperation, kKindsController});
            };
        };
        const auto report = [&console] {
            console.Answer("kinds.zip");
            console.Type("ctrl slot=3 diag file=kinds.zip");
        };
        const struct {
            Kind kind;
            const char* what;
            std::function<void()> reaches;
            // The fields of the kind's lists the row plants in.
            std::vector<std::string> fields;
            // The places of the kind the row reaches, each planted once in each of its fields.
            std::uint64_t places = 1;
        } rows[] = {
            {Kind::CommandAnswer, "the first line", lines({"ctrl slot=3 show config detail"}),
             kAnswerFields},
            {Kind::TypeWalk,
             "a line",
             lines({"ctrl slot=3 show config detail"}),
             {"devices reached"}},
            {Kind::ControllerReadAlone, "a write of the controller's settings",
             lines({"ctrl slot=3 modify rebuildpriority=low"}), kSubtreeFields},
            {Kind::ControllerReread, "a line after it", lines({"ctrl slot=3 show config detail"}),
             kSubtreeFields},
            {Kind::ControllerShownAlone,
             "the controllers shown",
             lines({"ctrl all show"}),
             {"printout"}},
            // A write's full reread decodes afresh; the next one takes what the drives kept.
            {Kind::DriveRead, "a line after a write and its reread",
             lines({"ctrl slot=3 modify rebuildpriority=high", "ctrl slot=3 show config detail"}),
             kAttributeFields},
            {Kind::Phys,
             "a line after a write and its reread",
             lines({"ctrl slot=3 modify rebuildpriority=low", "ctrl slot=3 show config detail"}),
             {"PHY attribute values", "PHY attribute names"}},
            {Kind::DriveMerge, "a line after a write and its reread",
             lines({"ctrl slot=3 modify rebuildpriority=high", "ctrl slot=3 show config detail"}),
             kAttributeFields},
            {Kind::LogicalDriveDecoding,
             "a line after a write and its reread",
             lines({"ctrl slot=3 modify rebuildpriority=low", "ctrl slot=3 show config detail"}),
             {"member", "data drives", "spare drives", "logical drives", "array data drives",
              "transient drives", "array spares", "active spares", "failed drives",
              "spare activation", "acceleration"}},
            // The type of each array held, and the attributes of the arrays found again.
            {Kind::HeldArray,
             "a quick configuration",
             lines({"ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"}),
             {"array type", "attributes"}},
            {Kind::HeldAnswer, "a quick configuration",
             lines({"ctrl slot=3 array c delete forced", "ctrl slot=3 array b delete forced",
                    "ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"}),
             kAnswerFields},
            {Kind::SummaryShare,
             "a quick configuration",
             lines({"ctrl slot=3 array c delete forced", "ctrl slot=3 array b delete forced",
                    "ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"}),
             {"kind", "encrypted", "flag"}},
            {Kind::DriveText,
             "the drives shown twice",
             lines({"ctrl slot=3 pd all show", "ctrl slot=3 pd all show"}),
             {"text"}},
            {Kind::VisitedDevice,
             "the page's selection",
             pages({{"SelectDevice", kKindsController}}),
             {"handle", "master"}},
            {Kind::TaskWalk, "the page's settings written twice", pageSettings, {"task"}},
            {Kind::PageReply,
             "the status page twice",
             pages({{"GetDeviceDetails", kKindsController, "0"},
                    {"GetDeviceDetails", kKindsController, "0"}}),
             {"reply"}},
            {Kind::RegisteredSubtree,
             "the status page twice",
             pages({{"GetDeviceDetails", kKindsController, "0"},
                    {"GetDeviceDetails", kKindsController, "0"}}),
             {"handles", "masters"}},
            {Kind::MissingFile,
             "a page's missing file twice",
             pages({{"GetDeviceDetails", kKindsController, "0"}}),
             {"kind", "error", "content", "modified time"}},
            {Kind::ManufacturingRecord, "the details page twice",
             pages({{"GetDeviceDetails", kKindsController, "3"},
                    {"GetDeviceDetails", kKindsController, "3"}}),
             kAttributeFields},
            // The master's tree and the root's top level within their intervals, each judged
            // against a copy read afresh (one place: the master's, taken first).
            {Kind::PageTreeInterval, "the page's selections again",
             pages({{"SelectDevice", kKindsController},
                    {"SelectDevice", "MR:0"},
                    {"SelectDevice", "MR:0"},
                    {"SelectDevice", kKindsController}}),
             kPageTreeFields},
            // The page's writes above leave the priority high.
            {Kind::ConsoleWriteNote, "the settings page after the console's write",
             consoleThenPage("ctrl slot=3 modify rebuildpriority=medium", false), kSubtreeFields},
            {Kind::OperationReach, "the settings page submitted after the console's write",
             consoleThenPage("ctrl slot=3 modify rebuildpriority=high", true), kPageTreeFields},
            {Kind::AssociationIndex, "a report", report, {"device found"}},
            {Kind::ReportDeviceCount, "a report", report, {"count"}},
            // The logical-drive maps and the physical device table of the discovery and the array
            // drives by map index of the arrays' reads in the lines, the spare and unassigned
            // drives of the spare filters of the report's two redundant arrays.
            {Kind::PassMemo,
             "the lines and a report",
             [&] {
                 lines({"ctrl slot=3 array c delete forced", "ctrl slot=3 array b delete forced",
                        "ctrl slot=3 create type=ld drives=1I:1:5,1I:1:6 raid=1"})();
                 report();
             },
             {"data drives", "spare drives", "active spares", "drives before the transformation",
              "reported devices", "array drives by index", "spare and unassigned drives"}},
        };
        std::vector<bool> seen(static_cast<std::size_t>(Kind::kCount));
        for (const auto& row : rows) {
            const std::string kind(Common::Reuse::KindName(row.kind));
            SCOPED_TRACE(kind + ": " + row.what);
            // The row's fields, for the blindings to choose from.
            std::string listed;
            for (const std::string& field : row.fields)
                listed += (listed.empty() ? "" : "|") + field;
            std::printf("[fields %s: %s]\n", kind.c_str(), listed.c_str());
            std::vector<std::uint64_t> counted, spoiled;
            for (const std::string& field : row.fields) {
                counted.push_back(Common::Reuse::Differences(row.kind, field));
                spoiled.push_back(Common::Reuse::Spoiled(row.kind, field));
            }
            const std::uint64_t spoiledAll = Common::Reuse::Spoiled(row.kind);
            Common::Reuse::PlantStale(row.kind, stale);
            row.reaches();
            Common::Reuse::ClearPlants();
            for (std::size_t f = 0; f < row.fields.size(); ++f) {
                const std::string named = "[field " + kind + "/" + row.fields[f] + "]";
                EXPECT_EQ(spoiled[f] + row.places, Common::Reuse::Spoiled(row.kind, row.fields[f]))
                    << "places that took a stale value " << named;
                EXPECT_EQ(counted[f] + row.places,
                          Common::Reuse::Differences(row.kind, row.fields[f]))
                    << "stale values counted " << named;
            }
            EXPECT_EQ(spoiledAll + row.places * row.fields.size(), Common::Reuse::Spoiled(row.kind))
                << "fields planted that the row does not name";
            seen[static_cast<std::size_t>(row.kind)] = true;
        }
        for (std::size_t k = 0; k < seen.size(); ++k)
            EXPECT_TRUE(seen[k]) << Common::Reuse::KindName(static_cast<Kind>(k)) << " has no row";
        // Nothing but the planted values differed.
        std::uint64_t spoiledAll = 0;
        for (std::size_t k = 0; k < seen.size(); ++k)
            spoiledAll += Common::Reuse::Spoiled(static_cast<Kind>(k));
        EXPECT_EQ(spoiledAll, Common::Reuse::Differences());
        Common::Reuse::ClearBlinds();
    });
}

// A line that shows controllers alone judges each on its own record: a planted fault's answer in
// one controller's read alone excuses a difference in that controller's printout, never in
// another's. The first controller (slot 3) takes the stale value in each line; the fault acts on
// its own read alone in the first line, on the second controller's in the second.
TEST(ReuseKindsOverHttp, AFaultOnOneControllerExcusesNoStaleValueOnAnother) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder working;
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        const commontest::StaleValues stale;
        kvt_test::ConsoleOverHttp console;
        console.Type("ctrl all show");
        for (const char* faulted : {"ctl1", "ctl2"}) {
            SCOPED_TRACE(faulted);
            // The controller's identity read alone is busy once, then answers.
            console.Machine().Inject(sim::Fault::Busy(1).OnAdapter(faulted).OnBmic(0x11));
            const std::uint64_t counted = Common::Reuse::Differences(Kind::ControllerShownAlone);
            const std::uint64_t spoiled = Common::Reuse::Spoiled(Kind::ControllerShownAlone);
            Common::Reuse::PlantStale(Kind::ControllerShownAlone, stale);
            EXPECT_EQ(0, console.Type("ctrl all show"));
            Common::Reuse::ClearPlants();
            console.Machine().ClearFaults();
            EXPECT_EQ(spoiled + 1, Common::Reuse::Spoiled(Kind::ControllerShownAlone));
            EXPECT_EQ(counted + (faulted == std::string("ctl1") ? 0 : 1),
                      Common::Reuse::Differences(Kind::ControllerShownAlone));
        }
    });
}

// The root's top level within its interval judges each controller on its own record: a planted
// fault's answer to one controller's commands in the top-level read excuses a difference in that
// controller's entries, never in another's. The first controller (slot 3) takes the stale value
// each time; the fault acts on its own identity read in the first top-level read, on the second
// controller's in the second.
TEST(ReuseKindsOverHttp, AFaultInTheTopLevelReadExcusesNoStaleValueOnAnotherController) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder working;
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
        const commontest::StaleValues stale;
        kvt_test::ConsoleOverHttp console;
        for (const char* faulted : {"ctl1", "ctl2"}) {
            SCOPED_TRACE(faulted);
            // Past the top level's interval: the selection reads the top level again.
            console.Clock().Advance(std::chrono::minutes(1));
            console.Machine().Inject(sim::Fault::Busy(1).OnAdapter(faulted).OnBmic(0x11));
            const std::uint64_t mark = console.Machine().Log().Mark();
            console.Request("SelectDevice", {"MR:0"});
            console.Machine().ClearFaults();
            bool acted = false;
            for (const sim::CommandRecord& record : console.Machine().Log().Since(mark))
                acted = acted || (!record.fault.empty() && record.adapter == faulted);
            ASSERT_TRUE(acted) << "the fault did not act in the top-level read";
            const std::uint64_t counted = Common::Reuse::Differences(Kind::PageTreeInterval);
            const std::uint64_t spoiled = Common::Reuse::Spoiled(Kind::PageTreeInterval);
            Common::Reuse::PlantStale(Kind::PageTreeInterval, stale);
            console.Request("SelectDevice", {"MR:0"});
            Common::Reuse::ClearPlants();
            EXPECT_EQ(spoiled + 1, Common::Reuse::Spoiled(Kind::PageTreeInterval));
            EXPECT_EQ(counted + (faulted == std::string("ctl1") ? 0 : 1),
                      Common::Reuse::Differences(Kind::PageTreeInterval));
        }
    });
}

sim::Controller& ControllerInSlot(sim::Hardware& hw, int slot) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == slot) return *controller;
    throw std::runtime_error("no controller in slot " + std::to_string(slot));
}

// A task one controller runs excuses a difference in that controller's printout alone: while the
// controller in slot `running` expands its first logical drive a block for each second of the
// platform clock (a change by itself at its first command after the clock moved), the first
// controller (slot 3) takes the stale value of a line that shows the controllers alone. Excused
// when that controller runs the task, counted when the other does.
TEST(ReuseKindsOverHttp, ATaskOnOneControllerExcusesNoStaleValueOnAnother) {
    kvt::test::InFreshProcess([] {
        for (const int running : {3, 4}) {
            SCOPED_TRACE(running);
            kvt::test::InForkedProcess([running] {
                kvt_test::WorkingFolder working;
                Common::Reuse::SetVerifying(true);
                Common::Reuse::SetFatal(false);
                const commontest::StaleValues stale;
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine, [running](sim::Hardware& hw) {
                        sim::Controller& controller = ControllerInSlot(hw, running);
                        auto& [number, drive] = *controller.logicalDrives.begin();
                        drive.unitStatus = 10;  // expanding
                        drive.blocksLeft = drive.geometry.blocks;
                        controller.transformBlocksPerSecond = 1;
                        controller.transformQueue.push_back(number);
                    });
                console.Type("ctrl all show");
                const std::uint64_t counted =
                    Common::Reuse::Differences(Kind::ControllerShownAlone);
                const std::uint64_t spoiled = Common::Reuse::Spoiled(Kind::ControllerShownAlone);
                console.Clock().Advance(std::chrono::seconds(1));
                Common::Reuse::PlantStale(Kind::ControllerShownAlone, stale);
                EXPECT_EQ(0, console.Type("ctrl all show"));
                Common::Reuse::ClearPlants();
                EXPECT_EQ(spoiled + 1, Common::Reuse::Spoiled(Kind::ControllerShownAlone));
                EXPECT_EQ(counted + (running == 3 ? 0 : 1),
                          Common::Reuse::Differences(Kind::ControllerShownAlone));
            });
        }
    });
}

}  // namespace
