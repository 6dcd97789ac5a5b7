// The configuration module's operations as the browser asks for them over HTTP, with the library's
// own storage and configuration modules on the default simulated machine.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApplicationTestSupport.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using kvt_test::ApplicationFixture;
using servicestest::InFreshProcess;

class WriteOperationsOnDefaultMachine : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadDefaultMachine(&namedLock_); }

    Platform::MemoryNamedLock namedLock_;
};

// The storage and configuration modules and the browser's operations, as the library starts them.
void RegisterWriteModules() {
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

std::vector<std::string> Ids(const std::string& reply) {
    std::vector<std::string> ids;
    static const std::regex id("\"(AC:[^\"]+)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), id);
         it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

// The second controller has one unassigned drive that works (CN1:1:1; CN1:1:2 has failed): it is
// offered a new array until that drive joins one.
TEST_F(WriteOperationsOnDefaultMachine, CreateArrayIsOfferedWhileAnUnassignedDriveIsLeft) {
    InFreshProcess([this] {
        RegisterWriteModules();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body;
        const std::vector<std::string> controllers = Ids(listed);
        ASSERT_EQ(2u, controllers.size()) << listed;
        const std::string operations =
            "/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=TypeQuorvexController&PN1=b&PV1=" +
            controllers[1];
        const std::string offer = "\"Name\" : \"OPERATION_WRITE_CREATE_ARRAY\"";

        const std::string before = app.Get(operations).body;
        EXPECT_NE(std::string::npos, before.find(offer)) << before;

        machine_->Modify([](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[1];
            for (const auto& drive : c.drives) {
                if (drive->location != "CN1:1:1") continue;
                std::string why;
                ASSERT_TRUE(sim::PlaceLogicalDrive(c, 2, "0", {drive->index}, why)) << why;
            }
        });
        clock_.Advance(std::chrono::seconds(60));  // past the device manager's 10 s
        const std::string after = app.Get(operations).body;
        EXPECT_EQ(std::string::npos, after.find(offer)) << after;
    });
}

}  // namespace

namespace {

// A logical drive grows over HTTP on the transformation fixture (its degraded drive recovered, its
// gap closed): the change runs on the clock, and the details show the new size afterwards.
class ExtendOverHttp : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/CONFIGMOD/operations/tests/configs/xform.json");
        nlohmann::json config = nlohmann::json::parse(in);
        config["controllers"][0]["logicalDrives"][4].erase("status");
        config["controllers"][0]["logicalDrives"][1].erase("start");
        // A controller the library supports by its PCI identity.
        config["controllers"][0]["pci"] = {{"vendor", "0x1E2B"},
                                           {"device", "0x0400"},
                                           {"subvendor", "0x2000"},
                                           {"subdevice", "0x0100"}};
        std::unique_ptr<sim::Machine> machine = simtest::LoadJson(config.dump());
        ASSERT_TRUE(machine);
        Platform::ServiceSet services = machine->Services();
        services.clock = &clock_;
        services.namedLock = &namedLock_;
        Install(std::move(machine), &services);
    }

    Platform::MemoryNamedLock namedLock_;
};

TEST_F(ExtendOverHttp, ExecuteOperationExtendsAndTheDetailsShowTheNewSize) {
    InFreshProcess([this] {
        RegisterWriteModules();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(1u, controllers.size());
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeLogicalDrive&PN1=b&PV1=" +
                    controllers[0])
                .body;
        std::string drive;
        for (const std::string& id : Ids(listed))
            if (id.size() > 5 && id.compare(id.size() - 5, 5, ",LD:1") == 0) drive = id;
        ASSERT_FALSE(drive.empty()) << listed;
        const auto details = [&] {
            return app.Get("/GetDeviceDetails.json?PN0=a&PV0=" + drive + "&PN1=b&PV1=3").body;
        };
        // 995,520 blocks of 512 bytes: 122 cylinders of 255 heads and 32 sectors.
        const std::string grown = "\"122 / 255 / 32\"";
        EXPECT_EQ(std::string::npos, details().find(grown));
        // The page opens the operation on the drive; its parameter travels with Execute.
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0="
                                        "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE&PN1=b&PV1=" +
                                        drive)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("\"Action\" : \"Execute\"")) << page;
        const std::string done = app.Get(
                                        "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                                        "&PN1=ATTR_NAME_USEABLE_BLOCKS&PV1=1000000")
                                     .body;
        EXPECT_NE(std::string::npos, done.find("\"Status\" : \"Executed\"")) << done;
        clock_.Advance(std::chrono::seconds(60));
        const std::string shown = details();
        EXPECT_NE(std::string::npos, shown.find(grown)) << shown;
        EXPECT_NE(std::string::npos, shown.find("\"486 MiB (509 MB)\"")) << shown;
    });
}

}  // namespace
