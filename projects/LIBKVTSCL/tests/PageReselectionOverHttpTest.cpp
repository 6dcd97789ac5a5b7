// The page selects a controller, then the root, then the controller again, within the 10 s a
// selection keeps a controller's last read: the root's top-level read leaves the controllers with
// nothing below them, so the controller is read again and its drives listed as before.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/FakeClock.h"
#include "tests/support/FreshProcess.h"

namespace {

TEST(PageReselectionOverHttp, AControllerSelectedAgainAfterTheRootShowsItsDrives) {
    kvt::test::InFreshProcess([] {
        constexpr char kController[] = "AC:3134319683";
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/write-sweep.json");
        console.Request("EnumerateDevices", {"TypeQuorvexController"});
        ASSERT_NE(console.Request("SelectDevice", {kController}).find("True"), std::string::npos);
        const std::string drives = console.Request("EnumerateDevices", {"TypePhysicalDrive"});
        ASSERT_NE(drives.find("PD:"), std::string::npos) << drives;
        console.Clock().Advance(std::chrono::seconds(1));
        ASSERT_NE(console.Request("SelectDevice", {"MR:0"}).find("True"), std::string::npos);
        console.Clock().Advance(std::chrono::seconds(1));
        ASSERT_NE(console.Request("SelectDevice", {kController}).find("True"), std::string::npos);
        EXPECT_EQ(drives, console.Request("EnumerateDevices", {"TypePhysicalDrive"}));
    });
}

}  // namespace
