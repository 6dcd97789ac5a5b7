// SSD caching set up over HTTP as the pages ask for it: a caching array of an unassigned SSD,
// then a caching logical drive on it for the data volume; the device list then shows the cache
// array and the data volume it caches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"

namespace {

class SsdCachingOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("ssd-caching.json"); }
};

TEST_F(SsdCachingOverHttp, ACacheArrayAndItsVolumeCacheTheDataVolume) {
    RunPage([&](kvt_test::PageClient& app) {
        const auto list = [&](const std::string& type, const std::string& below) {
            return app
                .Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=" + type +
                     "&PN1=b&PV1=" + below)
                .body;
        };
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string controller = controllers[0];
        const std::vector<std::string> ssds =
            kvt_test::ReplyDeviceIds(list("TypeUnassignedDrive", controller));
        ASSERT_EQ(2u, ssds.size());
        std::string data;
        for (const std::string& id : kvt_test::ReplyDeviceIds(list("TypeLogicalDrive", controller)))
            if (id.size() > 5 && id.compare(id.size() - 5, 5, ",LD:0") == 0) data = id;
        ASSERT_FALSE(data.empty());

        // The caching array (the cache manager's, listed in the tree below the controller): one
        // SSD, nothing sent.
        app.Get("/SelectDevice.json?PN0=a&PV0=" + controller);
        app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeCacheManager");
        const std::string arrayPage =
            app.Get(
                   "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_CREATE_CACHING_ARRAY&"
                   "PN1=b&PV1=" +
                   controller + ":CM")
                .body;
        ASSERT_NE(std::string::npos, arrayPage.find("\"" + ssds[0] + "\"")) << arrayPage;
        std::uint64_t mark = machine_->Log().Mark();
        const std::string submit =
            "/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1="
            "ATTR_NAME_UNIQUE_ID&PV1=" +
            ssds[0];
        // The page warns of what a caching array switches off and asks first.
        const std::string asked = app.Get(submit).body;
        EXPECT_EQ("ConfirmNeeded", kvt_test::PageStatus(asked)) << asked;
        // Confirmed, it goes on to the caching logical drive page of the new array.
        const std::string made = app.Get(submit + "&PN2=Confirmed&PV2=Yes").body;
        EXPECT_EQ("OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", kvt_test::PageName(made)) << made;
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        const std::string cacheArray = KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue;
        ASSERT_FALSE(cacheArray.empty()) << made;

        // Its caching logical drive for the data volume.
        const std::string volumePage =
            app.Get(
                   "/GetOperationDetails.json?PN0=a&PV0="
                   "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE&PN1=b&PV1=" +
                   cacheArray)
                .body;
        EXPECT_TRUE(kvt_test::HasButton(volumePage, "Execute")) << volumePage;
        mark = machine_->Log().Mark();
        const std::string done = app.Get(
                                        "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                                        "&PN1=ATTR_NAME_PRIMARY_LUN_TO_CACHE&PV1=" +
                                        data +
                                        "&PN2=ATTR_NAME_RAID&PV2=ATTR_VALUE_RAID_0"
                                        "&PN3=ATTR_NAME_CACHE_LINE_SIZE_KB&PV3=64"
                                        "&PN4=ATTR_NAME_VOLUME_SIZE_KB&PV4=16777216")
                                     .body;
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_NE(std::string::npos, done.find("STR_SPARE_CREATE_CACHE_LUN_SUCCESSFUL")) << done;
        std::size_t creates = 0;
        for (const auto& r : machine_->Log().BmicSince(0xC0, mark))
            if ((r.bmicUnit & 0xFF) == 1) ++creates;
        EXPECT_EQ(1u, creates);
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& volumes = hw.controllers[0]->logicalDrives;
            ASSERT_EQ(volumes.size(), 2u);
            ASSERT_TRUE(volumes.at(1).ssdCache);
            EXPECT_EQ(volumes.at(1).ssdCache->primary, 0u);
        });

        // The device list: a cache array, and the data volume cached.
        const std::vector<std::string> cacheArrays =
            kvt_test::ReplyDeviceIds(list("TypeLumbrelArray", controller));
        EXPECT_EQ(1u, cacheArrays.size()) << list("TypeLumbrelArray", controller);
        EXPECT_EQ(1u, kvt_test::ReplyDeviceIds(list("TypeLogicalArray", controller)).size());
        const std::string details =
            app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + data + "&PN1=b&PV1=3").body;
        EXPECT_NE(std::string::npos, details.find("\"STR_CACHED_LDRIVE_NAME|1\"")) << details;
        EXPECT_NE(std::string::npos, details.find("ATTR_VALUE_LU_CACHE_STATE_GOOD")) << details;
    });
}

}  // namespace
