// A mirrored array split over HTTP in the offline environment, as the page asks for it: the array
// is selected, the split page opened and executed with the drive that stays, and the controller
// then lists the split-off half as an array of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "browser/src/SALGlobals.h"

namespace {

class SplitOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("mirror-one.json"); }
};

TEST_F(SplitOverHttp, ARaid1ArraySplitFromThePageBecomesTwoArrays) {
    RunPage([&](kvt_test::PageClient& app) {
        // Offline: the controller splits mirrors (its RAID feature flags say so) but not while the
        // host runs.
        Operations::WriteSetCapabilityMask::Offline = true;
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string arrays =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
            controllers[0];
        const std::vector<std::string> before = kvt_test::ReplyDeviceIds(app.Get(arrays).body);
        ASSERT_EQ(1u, before.size());
        const std::string array = before[0];

        const std::string selected = app.Get("/SelectDevice.json?PN0=a&PV0=" + array).body;
        EXPECT_NE(std::string::npos, selected.find("\"SelectStatus\" : \"True\"")) << selected;
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_SPLIT_ARRAY&PN1=b&PV1=" +
                                        array)
                                     .body;
        // A yes/no page: the drives that stay are the page's defaults, sent by a bare Execute.
        EXPECT_NE(std::string::npos, page.find("STR_WARNING_SPLIT_MIRROR_1_10")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done = app.Get("/ExecuteOperation.json?PN0=Button&PV0=Execute").body;
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x5E, mark).size()) << done;
        // The default stays: logical drive 0 keeps CN0:1:1, the split-off half holds CN0:1:2.
        machine_->Inspect([](const sim::Hardware& hw) {
            const auto& drives = hw.controllers[0]->logicalDrives;
            ASSERT_EQ(2u, drives.size());
            EXPECT_EQ(std::vector<std::uint16_t>{0}, drives.at(0).geometry.dataDrives);
            EXPECT_EQ(std::vector<std::uint16_t>{1}, drives.rbegin()->second.geometry.dataDrives);
        });
        EXPECT_EQ(2u, kvt_test::ReplyDeviceIds(app.Get(arrays).body).size())
            << app.Get(arrays).body;
    });
}

}  // namespace
