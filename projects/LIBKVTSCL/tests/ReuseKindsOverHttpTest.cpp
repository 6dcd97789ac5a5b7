// Every kind of reuse goes through the verify mode's one check: a stale value planted behind each
// kind (Common::Reuse::PlantStale) is counted as a difference when the page or the console next
// reuses a value of that kind, on a machine the console and the page both work on. Over HTTP the
// console and the page reach every kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "COMMON/src/ReuseCheck.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "tests/support/FreshProcess.h"

namespace {

using Common::Reuse::Kind;

constexpr char kKindsMachine[] = "projects/LIBKVTSCL/tests/configs/write-sweep.json";
constexpr char kKindsController[] = "AC:3134319683";

// Each row: what the console or the page is asked, and the kinds of reuse that makes happen; the
// rows run in order on one console, each after the ones above it.
TEST(ReuseKindsOverHttp, AStaleValuePlantedBehindEachKindIsCounted) {
    kvt::test::InFreshProcess([] {
        kvt_test::WorkingFolder working;
        Common::Reuse::SetVerifying(true);
        Common::Reuse::SetFatal(false);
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
        // The page's rebuild-priority write, twice: nothing below the controller changes between
        // them, so the second keeps the first's walk for a running task. The mode's own full read
        // after a write's read alone gives the drives new stamps: the first write runs without it.
        const auto pageSettings = [&console] {
            for (const bool second : {false, true}) {
                Common::Reuse::SetVerifying(second);
                const char* priority =
                    second ? "ATTR_VALUE_REBUILD_PRIORITY_HIGH" : "ATTR_VALUE_REBUILD_PRIORITY_LOW";
                const std::string opened = console.Request(
                    "GetOperationDetails",
                    {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", kKindsController});
                std::smatch pageId;
                ASSERT_TRUE(
                    std::regex_search(opened, pageId, std::regex("\"PageId\" : \"([^\"]+)\"")));
                console.RequestNamed("ExecuteOperation",
                                     {{"PageId", pageId[1].str()},
                                      {"Button", "Execute"},
                                      {"ATTR_NAME_REBUILD_PRIORITY", priority}});
            }
        };
        const auto report = [&console] {
            console.Answer("kinds.zip");
            console.Type("ctrl slot=3 diag file=kinds.zip");
        };
        const struct {
            const char* what;
            std::function<void()> reaches;
            std::vector<Kind> kinds;
        } rows[] = {
            // The drives keep what they decoded at start-up for the controller's first reread.
            {"the first line",
             lines({"ctrl slot=3 show config detail"}),
             {Kind::CommandAnswer, Kind::PassMemo, Kind::TypeWalk}},
            {"a write of the controller's settings",
             lines({"ctrl slot=3 modify rebuildpriority=low"}),
             {Kind::ControllerReadAlone}},
            {"a line after it",
             lines({"ctrl slot=3 show config detail"}),
             {Kind::ControllerReread}},
            {"the controllers shown", lines({"ctrl all show"}), {Kind::ControllerShownAlone}},
            // A write's full reread decodes afresh; the next one takes what the drives kept.
            {"a line after a write and its reread",
             lines({"ctrl slot=3 modify rebuildpriority=high", "ctrl slot=3 show config detail"}),
             {Kind::DriveRead, Kind::Phys, Kind::DriveMerge, Kind::LogicalDriveDecoding}},
            {"a quick configuration",
             lines({"ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"}),
             {Kind::HeldAnswer, Kind::HeldArray, Kind::SummaryShare}},
            {"the drives shown twice",
             lines({"ctrl slot=3 pd all show", "ctrl slot=3 pd all show"}),
             {Kind::DriveText}},
            {"the page's selection",
             pages({{"SelectDevice", kKindsController}}),
             {Kind::VisitedDevice}},
            {"the page's settings written twice", pageSettings, {Kind::TaskWalk}},
            {"the status page twice",
             pages({{"GetDeviceDetails", kKindsController, "0"},
                    {"GetDeviceDetails", kKindsController, "0"}}),
             {Kind::PageReply, Kind::RegisteredSubtree, Kind::MissingFile}},
            {"the details page twice",
             pages({{"GetDeviceDetails", kKindsController, "3"},
                    {"GetDeviceDetails", kKindsController, "3"}}),
             {Kind::ManufacturingRecord}},
            {"a report", report, {Kind::AssociationIndex, Kind::ReportDeviceCount}},
        };
        std::vector<bool> seen(static_cast<std::size_t>(Kind::kCount));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            std::vector<std::uint64_t> before;
            for (const Kind kind : row.kinds) {
                before.push_back(Common::Reuse::Differences(kind));
                Common::Reuse::PlantStale(kind);
            }
            row.reaches();
            for (std::size_t k = 0; k < row.kinds.size(); ++k) {
                EXPECT_EQ(before[k] + 1, Common::Reuse::Differences(row.kinds[k]))
                    << Common::Reuse::KindName(row.kinds[k]);
                seen[static_cast<std::size_t>(row.kinds[k])] = true;
            }
        }
        for (std::size_t k = 0; k < seen.size(); ++k)
            EXPECT_TRUE(seen[k]) << Common::Reuse::KindName(static_cast<Kind>(k)) << " has no row";
    });
}

}  // namespace
