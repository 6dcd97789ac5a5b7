// A controller's one-step auto-configuration asked for by name over HTTP: though the controller
// has the operation, its menus leave it out, so the request gets a refusal, the submission that
// follows makes no volume and the free drives stay unassigned.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "browser/src/SALGlobals.h"

namespace {

class AutoConfigureOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("autoconfig.json"); }
    std::size_t SimVolumeCount() {
        std::size_t count = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) count += c->logicalDrives.size();
        });
        return count;
    }
};

TEST_F(AutoConfigureOverHttp, AskedForByNameOnTheControllerIsRefusedAndMakesNothing) {
    RunPage([&](kvt_test::PageClient& app) {
        // The application's own sets leave the one-step operations out: enabled here as a caller
        // that offers them would.
        using Core::DeviceOperationRegistration;
        for (const char* name : {OPERATION_WRITE_AUTO_CONFIGURE_STORAGE,
                                 OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE})
            DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, name);
        DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY,
                                                     OPERATION_WRITE_CONFIGURE_UNUSED_SPACE);
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string unassigned =
            "/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&PV1=" +
            controllers[0];
        EXPECT_EQ(5u, kvt_test::ReplyDeviceIds(app.Get(unassigned).body).size());
        ASSERT_EQ(1u, SimVolumeCount());

        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE&PN1=b&PV1=" +
                                        controllers[0])
                                     .body;
        EXPECT_NE(std::string::npos, page.find("STR_ERROR_OPERATION_NOT_OFFERED")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        app.Get(
            "/ExecuteOperation.json?PN0=Button&PV0=Execute&PN1=ATTR_NAME_RAID&PV1=ATTR_VALUE_RAID_5"
            "&PN2=ATTR_NAME_ASSIGN_SPARE&PV2=ATTR_VALUE_ASSIGN_SPARE_TRUE");
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        EXPECT_EQ(1u, SimVolumeCount());
        clock_.Advance(std::chrono::seconds(60));  // past the device manager's 10 s
        EXPECT_EQ(5u, kvt_test::ReplyDeviceIds(app.Get(unassigned).body).size());
    });
}

}  // namespace
