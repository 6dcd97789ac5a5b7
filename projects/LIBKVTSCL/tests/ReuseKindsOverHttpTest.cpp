// Every kind of reuse goes through the verify mode's one check: a stale value planted behind each
// kind (Common::Reuse::PlantStale) is counted as a difference when the page or the console next
// reuses a value of that kind, on a machine the console and the page both work on.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
        const auto report = [&console] {
            console.Answer("kinds.zip");
            console.Type("ctrl slot=3 diag file=kinds.zip");
        };
        // Not reached by these requests yet: the kinds of a kept reread (drive read, PHYs, drive
        // merge, logical-drive decoding, held array, summary share, controller reread), the
        // manufacturing record, visited devices and the registered subtree (null rows below).
        const std::function<void()> reread;
        const struct {
            Kind kind;
            std::function<void()> reaches;
        } kinds[] = {
            {Kind::CommandAnswer, lines({"ctrl slot=3 show config detail"})},
            {Kind::HeldAnswer, lines({"ctrl slot=3 create type=arrayr0 drives=1I:1:5,1I:1:6"})},
            {Kind::DriveRead, reread},
            {Kind::Phys, reread},
            {Kind::DriveMerge, reread},
            {Kind::LogicalDriveDecoding, reread},
            {Kind::HeldArray, reread},
            {Kind::SummaryShare, reread},
            {Kind::PassMemo, lines({"ctrl slot=3 show config detail"})},
            {Kind::TypeWalk, lines({"ctrl slot=3 show config detail"})},
            {Kind::ControllerReadAlone, lines({"ctrl slot=3 modify rebuildpriority=low"})},
            {Kind::ControllerReread, reread},
            {Kind::PageReply, pages({{"GetDeviceDetails", kKindsController, "0"},
                                     {"GetDeviceDetails", kKindsController, "0"}})},
            {Kind::ManufacturingRecord, nullptr},
            {Kind::VisitedDevice, nullptr},
            {Kind::RegisteredSubtree, nullptr},
            {Kind::DriveText, lines({"ctrl slot=3 pd all show", "ctrl slot=3 pd all show"})},
            {Kind::AssociationIndex, report},
            {Kind::ReportDeviceCount, report},
        };
        ASSERT_EQ(static_cast<std::size_t>(Kind::kCount), std::size(kinds));
        for (const auto& row : kinds) {
            if (!row.reaches) continue;
            SCOPED_TRACE(std::string(Common::Reuse::KindName(row.kind)));
            const std::uint64_t before = Common::Reuse::Differences(row.kind);
            Common::Reuse::PlantStale(row.kind);
            row.reaches();
            EXPECT_EQ(before + 1, Common::Reuse::Differences(row.kind));
        }
    });
}

}  // namespace
