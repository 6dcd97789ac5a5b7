// The controller cache's flush-and-disable asked for by name over HTTP: no menu offers it, so the
// request gets a refusal, the submission that follows sends no flush, and the cache stays on.

#include <gtest/gtest.h>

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

namespace cachehttptest {

namespace {

std::vector<std::string> CachedControllerIds(const std::string& reply) {
    return kvt_test::ReplyDeviceIds(reply);
}

// cache.json with a controller the library supports by its PCI identity.
class CacheOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("cache.json"); }
};

TEST_F(CacheOverHttp, AFlushAndDisableNoMenuOffersIsRefusedAndSendsNothing) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = CachedControllerIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string controller = controllers[0];
        // The controller cache's node: its memory section names why the cache is off.
        const auto details = [&] {
            app.Get("/SelectDevice.json?PN0=a&PV0=" + controller);
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeCacheManager");
            return app
                .Get("/RefreshDeviceDetails.json?PROP=Details&PN0=a&PV0=" + controller +
                     ":CC&PN1=b&PV1=3")
                .body;
        };
        const std::string disabledRow = "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2";
        EXPECT_EQ(std::string::npos, details().find(disabledRow));

        const std::string selected = app.Get("/SelectDevice.json?PN0=a&PV0=" + controller).body;
        EXPECT_NE(std::string::npos, selected.find("\"SelectStatus\" : \"True\"")) << selected;
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_FLUSH_DISABLE_CACHE&PN1=b&PV1=" +
                                        controller)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("STR_ERROR_OPERATION_NOT_OFFERED")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        app.Get(
            "/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1=ATTR_NAME_CACHE_FLAG&PV1="
            "ATTR_VALUE_CACHE_FLAG_DISABLE");
        EXPECT_TRUE(machine_->Log().BmicSince(0xC2, mark).empty());
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        EXPECT_EQ(std::string::npos, details().find(disabledRow));
    });
}

}  // namespace

}  // namespace cachehttptest
