// A spare is assigned over HTTP as the page asks for it: the array selected, the spare page
// opened and executed with an unassigned drive, and the array's details then list the drive as
// its spare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"

namespace {

// The devices the details' spare-drive section names (each label ends in "|<device id>").
std::vector<std::string> SparesListed(const std::string& details) {
    std::vector<std::string> ids;
    const nlohmann::json reply = nlohmann::json::parse(details, nullptr, false);
    if (!reply.contains("RequestResult")) return ids;
    for (const auto& section : reply["RequestResult"]) {
        if (section.value("SectionName", "") != "STR_SPARE_DRIVES") continue;
        for (const auto& label : section["SectionLabels"]) {
            const std::string text = label.get<std::string>();
            ids.push_back(text.substr(text.rfind('|') + 1));
        }
    }
    return ids;
}

// repair.json with a controller the library supports by its PCI identity.
class SparesOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("repair.json"); }
};

TEST_F(SparesOverHttp, AnUnassignedDriveAssignedFromThePageIsListedAsTheArraysSpare) {
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        // The mirror's array: the second array of the controller.
        const std::vector<std::string> arrays = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalArray&PN1=b&PV1=" +
                    controllers[0])
                .body);
        ASSERT_GE(arrays.size(), 2u);
        const std::string array = arrays[1];
        const std::vector<std::string> free = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
                    controllers[0])
                .body);
        ASSERT_FALSE(free.empty());
        const std::string drive = free.back();
        EXPECT_TRUE(
            SparesListed(app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + array + "&PN1=b&PV1=3").body)
                .empty());

        const std::string selected = app.Get("/SelectDevice.json?PN0=a&PV0=" + array).body;
        EXPECT_NE(std::string::npos, selected.find("\"SelectStatus\" : \"True\"")) << selected;
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_MANAGE_SPARE_DRIVE&PN1=b&PV1=" +
                                        array)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("\"" + drive + "\"")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done = app.Get(
                                        "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                                        "&PN1=ATTR_NAME_UNIQUE_ID&PV1=" +
                                        drive)
                                     .body;
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0x51, mark).size());

        const std::string shown =
            app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + array + "&PN1=b&PV1=3").body;
        EXPECT_EQ(std::vector<std::string>{drive}, SparesListed(shown)) << shown;
    });
}

}  // namespace
