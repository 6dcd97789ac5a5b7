// An array's expansion asked for by name over HTTP: the array's menus do not offer it (an array
// grows through its transformation page), so the request gets a refusal and the submission that
// follows sends nothing; the array keeps its drives.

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

// resize.json with a controller the library supports by its PCI identity.
class ResizeOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("resize.json"); }
};

TEST_F(ResizeOverHttp, AnExpansionTheMenusDoNotOfferIsRefusedAndSendsNothing) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::vector<std::string> arrays = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
                    controllers[0])
                .body);
        ASSERT_EQ(4u, arrays.size());
        const std::string array = arrays[0];
        const std::vector<std::string> free = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
                    controllers[0])
                .body);
        ASSERT_FALSE(free.empty());
        const std::string drive = free[0];
        const auto details = [&] {
            return app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + array + "&PN1=b&PV1=3").body;
        };
        // A drive of the array ends its label in the physical-drives section.
        const std::string listedDrive = "|" + drive + "\"";
        EXPECT_EQ(std::string::npos, details().find(listedDrive));

        const std::string selected = app.Get("/SelectDevice.json?PN0=a&PV0=" + array).body;
        EXPECT_NE(std::string::npos, selected.find("\"SelectStatus\" : \"True\"")) << selected;
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_EXPAND_ARRAY&PN1=b&PV1=" +
                                        array)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("STR_ERROR_OPERATION_NOT_OFFERED")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string submit =
            "/ExecuteOperation.json?PN0=Button&PV0=Execute"
            "&PN1=ATTR_NAME_EXPAND_TYPE&PV1=ATTR_VALUE_EXPAND_TYPE_ORIGINAL"
            "&PN2=ATTR_NAME_UNIQUE_ID&PV2=" +
            drive;
        app.Get(submit);
        app.Get(submit + "&PN3=Confirmed&PV3=Yes");
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        clock_.Advance(std::chrono::seconds(600));
        const std::string shown =
            app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + array + "&PN1=b&PV1=3").body;
        EXPECT_EQ(std::string::npos, shown.find(listedDrive)) << shown;
    });
}

}  // namespace
