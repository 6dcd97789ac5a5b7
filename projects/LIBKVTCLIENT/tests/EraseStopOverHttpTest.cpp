// A running drive erase stopped over HTTP as the page asks for it: the drive's stop page executed,
// the erase table sent back with a stop for that drive alone, and the drive's details then no
// longer reporting an erase.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "browser/src/SALGlobals.h"

namespace {

// erase.json: CN0:1:8 (drive index 7) is free; the controller erases drives.
constexpr std::uint16_t kErasing = 7;

class EraseStopOverHttp : public kvt_test::PageOverHttp {
protected:
    void SetUp() override { LoadConfigModuleFixture("erase.json"); }
    // The erase progress read as the controller answers it now.
    std::vector<std::uint8_t> EraseProgress() {
        ConcreteBMICDevice ctl = Bmic("ctl");
        SenseControllerCommand<SenseDriveEraseProgressTrait> read;
        EXPECT_TRUE(read.Execute(ctl));
        return std::vector<std::uint8_t>(read.GetBytes(), read.GetBytes() + read.GetBufferSize());
    }
};

TEST_F(EraseStopOverHttp, StoppingAnErasingDriveSendsTwoForItAloneAndItsDetailsStopShowingIt) {
    // An erase running on drive 7 (overwrite, in progress), as the controller reports it.
    OnController("ctl", [](sim::Controller& c) { c.driveEraseCodes[kErasing] = 0x3222; });
    const std::vector<std::uint8_t> asRead = EraseProgress();
    RunPage([&](kvt_test::PageClient& app) {
        const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        std::string drive;
        for (const std::string& id : kvt_test::ReplyDeviceIds(
                 app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeUnassignedDrive&PN1=b&"
                         "PV1=" +
                         controllers[0])
                     .body)) {
            const auto* found = dynamic_cast<const Schema::PhysicalDrive*>(
                KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id).Get());
            if (found && found->GetDriveMapIndex() == kErasing) drive = id;
        }
        ASSERT_FALSE(drive.empty());
        const std::string details =
            "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + drive + "&PN1=b&PV1=3";
        const std::string before = app.Get(details).body;
        EXPECT_NE(std::string::npos, before.find("ATTR_VALUE_ERASE_STATUS_ERASING")) << before;

        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_STOP_DRIVE_ERASE&PN1=b&PV1=" +
                                        drive)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("STR_WARNING_ERASE_STOP_DRIVE_QUESTION")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done = app.Get("/ExecuteOperation.json?PN0=Button&PV0=Execute").body;
        EXPECT_EQ("ExecutedWithMessage", kvt_test::PageStatus(done)) << done;
        ASSERT_EQ(1u, machine_->Log().BmicSince(0xE4, mark).size()) << done;

        std::vector<std::uint8_t> table;
        OnController("ctl", [&](sim::Controller& c) { table = c.lastEraseTable; });
        ASSERT_EQ(asRead.size(), table.size());
        const std::span<const std::uint8_t> bytes(table);
        const std::size_t physical = Common::GetLe32(bytes, 0);
        const std::size_t logical = Common::GetLe32(bytes, 4);
        // The fixed part goes back as read; the entries ask a stop of drive 7 and nothing else.
        EXPECT_EQ(std::vector<std::uint8_t>(asRead.begin(), asRead.begin() + physical),
                  std::vector<std::uint8_t>(table.begin(), table.begin() + physical));
        for (std::uint16_t i = 0; i < Common::GetLe16(bytes, 8); ++i)
            EXPECT_EQ(i == kErasing ? 2 : 0, Common::GetLe16(bytes, physical + 2u * i)) << i;
        for (std::uint16_t i = 0; i < Common::GetLe16(bytes, 10); ++i)
            EXPECT_EQ(0, Common::GetLe16(bytes, logical + 2u * i)) << i;

        const std::string after = app.Get(details).body;
        EXPECT_EQ(std::string::npos, after.find("ATTR_VALUE_ERASE_STATUS_ERASING")) << after;
    });
}

}  // namespace
