// A logical drive changes its RAID level over HTTP, as the page asks for it: the logical drive is
// selected, the migrate page opened and executed with the new level only (the offered default
// stripe is taken); once the controller's job has run its details show the new level.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// migrate.json with a controller the library supports by its PCI identity.
class MigrateOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("migrate.json"); }
};

// RunPage hands the test a client, and the body is a void lambda, so a failed ASSERT leaves the
// lambda there and then. The steps depend on each other: find the drive, select it, open its page,
// execute, let the job finish, read again.
TEST_F(MigrateOverHttp, ARaid5MigratedFromThePageShowsRaid6AfterTheJob) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
                    controllers[0])
                .body;
        std::string drive;
        // The size check keeps size() - 5 from wrapping round on a short id. Comparing the last
        // five characters with the comma included picks logical drive 5 alone: an id ending in
        // ",LD:15" has the tail "LD:15" and does not match.
        for (const std::string& id : kvt_test::ReplyDeviceIds(listed))
            if (id.size() > 5 && id.compare(id.size() - 5, 5, ",LD:5") == 0) drive = id;
        ASSERT_FALSE(drive.empty()) << listed;
        // Captures drive by reference, so it may be called only once the loop above has found it.
        // The request name is a parameter because the same query is used for the plain read before
        // and the refresh after.
        const auto details = [&](const char* request) {
            return app.Get(std::string(request) + "?PN0=a&PV0=" + drive + "&PN1=b&PV1=3").body;
        };
        // The starting level is pinned first; otherwise the last check could pass on a drive that
        // had been RAID 6 all along.
        EXPECT_NE(std::string::npos, details("/GetDeviceDetails.json").find("ATTR_VALUE_RAID_5"));

        const std::string selected = app.Get("/SelectDevice.json?PN0=a&PV0=" + drive).body;
        EXPECT_NE(std::string::npos, selected.find("\"SelectStatus\" : \"True\"")) << selected;
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE&PN1=b&PV1=" +
                                        drive)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("ATTR_VALUE_RAID_6")) << page;
        // Taken after the page is open, so the count below covers the execution alone.
        const std::uint64_t mark = machine_->Log().Mark();
        // The submission names no drive: it acts on the page opened just before, which is why the
        // order of the requests matters.
        const std::string done = app.Get(
                                        "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                                        "&PN1=ATTR_NAME_RAID&PV1=ATTR_VALUE_RAID_6")
                                     .body;
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x54, mark).size());

        // Moves the test's clock, without waiting, so that the job is over before the details are
        // refreshed.
        clock_.Advance(std::chrono::seconds(600));
        const std::string shown = details("/RefreshDeviceDetails.json");
        EXPECT_NE(std::string::npos, shown.find("ATTR_VALUE_RAID_6")) << shown;
    });
}

// The default machine's second controller: its RAID 6 migrated to RAID 5 and back, each within
// the controller's safe full-stripe size; the way back ends as RAID 6 like the way there.
class MigrateOnDefaultMachine : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadDefault(); }
};

TEST_F(MigrateOnDefaultMachine, ARaid6MigratedToRaid5AndBackToRaid6) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = app.Controllers();
        ASSERT_EQ(2u, controllers.size());
        std::string drive;
        // Each logical drive's details are searched for the level, and the last match is kept; if
        // none matches, drive stays empty and the assertion below stops the test.
        for (const std::string& id : app.List("TypeLogicalDrive", controllers[1]))
            if (app.Command("GetDeviceDetails", {id, "3"}).find("ATTR_VALUE_RAID_6") !=
                std::string::npos)
                drive = id;
        ASSERT_FALSE(drive.empty());
        // The order of the levels matters: the drive starts as RAID 6, so each pass asks for a
        // level it does not have, and the second pass starts from what the first one left.
        for (const char* level : {"ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_6"}) {
            SCOPED_TRACE(level);
            ASSERT_NE(std::string::npos,
                      app.Command("SelectDevice", {drive}).find("\"SelectStatus\" : \"True\""));
            const std::string page = app.Open("OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", drive);
            ASSERT_NE(std::string::npos, page.find(level)) << page;
            // A fresh mark in each pass keeps the expected count at one; a mark taken before the
            // loop would give two in the second pass.
            const std::uint64_t mark = machine_->Log().Mark();
            const std::string done = app.Execute({{"ATTR_NAME_RAID", level}});
            EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
            EXPECT_EQ(std::string::npos, done.find("UNKNOWN_ERROR")) << done;
            EXPECT_EQ(1u, machine_->Log().BmicSince(0x54, mark).size());
            // The job must be over before the next pass, which selects the same drive by the same
            // id and migrates it again.
            clock_.Advance(std::chrono::hours(3));
            const std::string shown = app.Command("RefreshDeviceDetails", {drive, "3"});
            EXPECT_NE(std::string::npos, shown.find(level)) << shown;
        }
    });
}

}  // namespace
