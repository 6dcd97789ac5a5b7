// The requests the server answers beside its main lane, over HTTP on the default simulated machine:
// the keep-alive, at once, and the console's lines, in their own lane, never reach the browser
// layer or a device tree (which the main lane changes under the server's lock), also when a
// console write is waiting for the page to follow it; the page's next request follows it. A reach
// beside the lane is seen (the guard itself): the fixture fails on any.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "COMMON/src/MainLane.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "browser/src/SALGlobals.h"
#include "tests/support/FreshProcess.h"

namespace {

using kvt_test::ConsoleOverHttp;

constexpr char kWindow[] = "0123456789abcdef";
constexpr char kSelectedController[] = "AC:3134319683";

// The first device id a listing names.
std::smatch FirstId(const std::string& reply) {
    static const std::regex id("\"(AC:[^\"]+)\"");
    std::smatch found;
    std::regex_search(reply, found, id);
    return found;
}

TEST(MainLane, NothingAnsweredBesideTheMainLaneReachesTheBrowserLayerOrATree) {
    kvt::test::InFreshProcess([] {
        ConsoleOverHttp console;
        ASSERT_TRUE(console.ClaimSession(kWindow));
        console.UseWindow(kWindow);
        console.RequestNamed("SelectDevice", {{"", kSelectedController}});
        const std::uint64_t before = Common::MainLaneFaults();

        // A console write the page has yet to follow, then everything a window sends beside.
        EXPECT_EQ(0, console.Type("ctrl slot=3 ld 1 modify logicaldrivelabel=beside"));
        for (int round = 0; round < 3; ++round) {
            const std::string kept = console.RequestNamed("KeepSession", {{"WN", kWindow}});
            EXPECT_NE(std::string::npos, kept.find("\"ValidSession\" : true")) << kept;
        }
        const ConsoleOverHttp::Reply asked =
            console.Send("BeginCLICommand", "ctrl slot=3 ld 1 delete", "ctrl slot=3 ld 1 delete");
        EXPECT_FALSE(asked.questionId.empty()) << asked.body;
        console.RequestNamed("KeepSession", {{"WN", kWindow}});
        console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
        EXPECT_EQ(before, Common::MainLaneFaults());

        // The page's own next request follows the console's write.
        const std::string drives = console.RequestNamed(
            "EnumerateDevices", {{"", "TypeLogicalDrive"}, {"", kSelectedController}});
        const std::smatch first = FirstId(drives);
        ASSERT_FALSE(first.empty()) << drives;
        const std::string details =
            console.RequestNamed("RefreshDeviceDetails", {{"", first[1].str()}, {"", "3"}});
        EXPECT_NE(std::string::npos, details.find("\"beside\"")) << details;
    });
}

// The guard itself: a reach from beside the lane is counted, one holding the lane's lock is not.
TEST(MainLane, TheGuardCountsAReachBesideTheLaneWithoutItsLock) {
    kvt::test::InFreshProcess([] {
        const std::uint64_t before = Common::MainLaneFaults();
        {
            const Common::BesideMainLane beside;
            const Common::MainLaneHeld held;
            KVTSAL::FollowWritesElsewhere();
        }
        KVTSAL::FollowWritesElsewhere();
        EXPECT_EQ(before, Common::MainLaneFaults());
        {
            const Common::BesideMainLane beside;
            KVTSAL::FollowWritesElsewhere();
        }
        EXPECT_EQ(before + 1, Common::MainLaneFaults());
    });
}

}  // namespace
