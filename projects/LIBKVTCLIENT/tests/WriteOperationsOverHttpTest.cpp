// The configuration module's operations as the browser asks for them over HTTP, with the library's
// own storage and configuration modules on the default simulated machine.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "ApplicationTestSupport.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCLIENT/src/KVTClient.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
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
    // The library's storage and configuration operations, offered as the application offers them.
    static void UseStorageAndConfigurationModules() {
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTSAL::RegisterOperations("kvt", false, false, true);
    }

    Platform::MemoryNamedLock namedLock_;
};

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
        UseStorageAndConfigurationModules();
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

// The controller parameters from the page: the rebuild priority reaches the controller in the
// parameter block (byte 14) and the controller's details show it after the operation.
TEST_F(WriteOperationsOnDefaultMachine, ControllerParametersFromThePageReachTheController) {
    InFreshProcess([this] {
        // Every controller starts at the low priority, so the details must change to show it.
        machine_->Modify([](sim::Hardware& hw) {
            for (const auto& c : hw.controllers) c->parameters.at(14) = 0;
        });
        UseStorageAndConfigurationModules();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const std::string id = controllers[0];
        const std::string details =
            "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id + "&PN1=b&PV1=3";
        const Common::shared_ptr<Core::Device> device =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
        ASSERT_TRUE(device);
        const bool rapid = device->AttributeEquals("ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                                                   "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE");
        const std::string medium = rapid ? "\"ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM\""
                                         : "\"ATTR_VALUE_REBUILD_PRIORITY_MEDIUM\"";
        const std::string before = app.Get(details).body;
        EXPECT_EQ(std::string::npos, before.find(medium)) << before;

        // The page is opened (it becomes the current operation), then submitted.
        const std::string page = app.Get(
                                        "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_"
                                        "MANAGE_CONTROLLER_PARAMETERS"
                                        "&PN1=b&PV1=" +
                                        id)
                                     .body;
        EXPECT_NE(std::string::npos, page.find("\"Action\" : \"Execute\"")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done =
            app.Get(
                   "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                   "&PN1=ATTR_NAME_REBUILD_PRIORITY&PV1=ATTR_VALUE_REBUILD_PRIORITY_MEDIUM")
                .body;
        EXPECT_NE(std::string::npos, done.find("\"Status\" : \"Executed\"")) << done;
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
        ASSERT_EQ(1u, sets.size());
        std::uint8_t priority = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == sets[0].adapter) priority = c->parameters.at(14);
        });
        EXPECT_EQ(rapid ? 72 : 64, priority);
        const std::string after = app.Get(details).body;
        EXPECT_NE(std::string::npos, after.find(medium)) << after;
    });
}

// A port's SAS rate limit from the page: the controller offers 6, 12 and 24 Gb/s; the limit
// reaches the connector's byte of the parameter block and the port's details show it.
TEST_F(WriteOperationsOnDefaultMachine, APortRateLimitFromThePageReachesTheController) {
    InFreshProcess([this] {
        machine_->Modify([](sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                c->overrides.Page(0x05, 0x01)
                    .SetField("bFlags2", 0x02)
                    .SetField("bSupportedHighRateBitmap", 4 | 8 | 16);
        });
        UseStorageAndConfigurationModules();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        const Common::shared_ptr<Core::Device> controller =
            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(controllers[0]);
        ASSERT_TRUE(controller);
        const std::string listed =
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypePort&PN1=b&PV1=" +
                    controllers[0])
                .body;
        const auto ports = Schema::FindPorts(controller);
        ASSERT_FALSE(ports.Empty()) << listed;
        const Common::shared_ptr<Core::Device> port = *ports.Begin();
        const std::string id = port->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        const std::string connection = port->GetAttributeString(ATTR_NAME_PORT_CONNECTION_NUMBER);
        const std::string details =
            "/GetDeviceDetails.json?PROP=Details&PN0=a&PV0=" + id + "&PN1=b&PV1=3";
        const std::string limited = "\"ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_6GB\"";
        EXPECT_EQ(std::string::npos, app.Get(details).body.find(limited));

        const std::string page =
            app.Get(
                   "/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_SET_PORT_PHY_LIMIT"
                   "&PN1=b&PV1=" +
                   id)
                .body;
        EXPECT_NE(std::string::npos, page.find("\"Action\" : \"Execute\"")) << page;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done =
            app.Get(
                   "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                   "&PN1=ATTR_NAME_PORT_PHY_LIMIT&PV1=ATTR_VALUE_PORT_PHY_LIMIT_6GB")
                .body;
        EXPECT_NE(std::string::npos, done.find("\"Status\" : \"Executed\"")) << done;
        const std::vector<sim::CommandRecord> sets = machine_->Log().BmicSince(0x63, mark);
        ASSERT_EQ(1u, sets.size());
        std::uint8_t limit = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == sets[0].adapter)
                    limit = c->parameters.at(259 + std::stoul(connection));
        });
        EXPECT_EQ(10, limit);
        const std::string after = app.Get(details).body;
        EXPECT_NE(std::string::npos, after.find(limited)) << after;
    });
}

}  // namespace

namespace {

// The second controller's free drive is erased from the page: one erase request reaches the
// controller, and once the erase has run its details read completed. Drives in an array are not
// offered the erase.
TEST_F(WriteOperationsOnDefaultMachine, AFreeDriveIsErasedFromThePage) {
    InFreshProcess([this] {
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTSAL::RegisterOperations("kvt", false, false, true);
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_EQ(2u, controllers.size());
        const auto operationsOf = [&](const char* type, const std::string& id) {
            return app
                .Get(std::string("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=") + type +
                     "&PN1=b&PV1=" + id)
                .body;
        };
        const std::string erase = "\"Name\" : \"OPERATION_WRITE_ERASE_DRIVE\"";
        const std::vector<std::string> assigned = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeAssignedDrive&PN1=b&PV1=" +
                    controllers[1])
                .body);
        ASSERT_FALSE(assigned.empty());
        const std::string dataOffer = operationsOf("TypeAssignedDrive", assigned[0]);
        EXPECT_EQ(std::string::npos, dataOffer.find(erase)) << dataOffer;

        // CN1:1:1 is the one free drive that works.
        std::string free;
        for (const std::string& id : Ids(app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0="
                                                 "TypeUnassignedDrive&PN1=b&PV1=" +
                                                 controllers[1])
                                             .body))
            if (operationsOf("TypeUnassignedDrive", id).find(erase) != std::string::npos) free = id;
        ASSERT_FALSE(free.empty());
        const std::string details =
            app.Get("/GetOperationDetails.json?PN0=a&PV0=OPERATION_WRITE_ERASE_DRIVE&PN1=b&PV1=" +
                    free)
                .body;
        EXPECT_NE(std::string::npos, details.find("\"Action\" : \"Execute\"")) << details;
        const std::uint64_t mark = machine_->Log().Mark();
        const std::string done = app.Get(
                                        "/ExecuteOperation.json?PN0=Button&PV0=Execute"
                                        "&PN1=ATTR_NAME_ERASE_PATTERN"
                                        "&PV1=ATTR_VALUE_ERASE_PATTERN_4")
                                     .body;
        EXPECT_NE(std::string::npos, done.find("\"Status\" : \"Executed\"")) << done;
        EXPECT_EQ(1u, machine_->Log().BmicSince(0xE4, mark).size());

        clock_.Advance(std::chrono::seconds(60));
        const std::string after =
            app.Get("/RefreshDeviceDetails.json?PN0=a&PV0=" + free + "&PN1=b&PV1=3").body;
        EXPECT_NE(std::string::npos, after.find("ATTR_VALUE_ERASE_STATUS_COMPLETED")) << after;
    });
}

}  // namespace
