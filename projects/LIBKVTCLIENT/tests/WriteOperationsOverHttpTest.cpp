// The configuration module's operations as the browser asks for them over HTTP, with the library's
// own storage and configuration modules on the default simulated machine.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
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
    // The browser layer over the library's own storage and configuration modules.
    static void StartWithConfigurationModule() {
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
        StartWithConfigurationModule();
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

std::vector<std::string> QuotedAfter(const std::string& reply, const std::string& member) {
    std::vector<std::string> found;
    const std::regex entry("\"" + member + "\" : \"([^\"]+)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), entry);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The keys of a reply ("STR_...", "ATTR_...", "OPERATION_..." as whole texts) that the English
// string table lacks: the page would show them as they are.
std::set<std::string> KeysWithoutText(const std::string& reply) {
    static const nlohmann::json table = [] {
        std::ifstream file(KVT_ROOT_DIR "/htmlroot/strings/HStrings.json");
        return nlohmann::json::parse(file, nullptr, false);
    }();
    std::set<std::string> missing;
    static const std::regex key("\"((?:STR|ATTR|OPERATION)_[A-Z0-9_]*)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), key);
         it != std::sregex_iterator(); ++it)
        if (!table.contains((*it)[1].str())) missing.insert((*it)[1].str());
    return missing;
}

// Opening a page only reads: no offered write operation's page changes the machine; and every
// key a page carries has its English text.
TEST_F(WriteOperationsOnDefaultMachine, OpeningEveryOfferedWritePageChangesNothing) {
    InFreshProcess([this] {
        StartWithConfigurationModule();
        ApplicationFixture app;
        KVTCLIENT_PRIVATE::SetAppDataDispatcher(nullptr);
        const std::vector<std::string> controllers = Ids(
            app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=TypeQuorvexController").body);
        ASSERT_FALSE(controllers.empty());
        std::size_t pages = 0;
        std::set<std::string> missing;
        for (const std::string& controller : controllers)
            for (const char* type :
                 {"TypeQuorvexController", "TypeLogicalArray", "TypeLogicalDrive",
                  "TypeUnassignedDrive", "TypeAssignedDrive"}) {
                const std::string listed =
                    app.Get("/EnumerateDevices.json?PROP=Devices&PN0=a&PV0=" + std::string(type) +
                            "&PN1=b&PV1=" + controller)
                        .body;
                std::vector<std::string> devices = Ids(listed);
                if (std::string(type) == "TypeQuorvexController") devices = {controller};
                for (const std::string& device : devices) {
                    const std::string offered =
                        app.Get("/EnumerateOperations.json?PROP=Operations&PN0=a&PV0=" +
                                std::string(type) + "&PN1=b&PV1=" + device)
                            .body;
                    for (const std::string& operation : QuotedAfter(offered, "Name")) {
                        if (operation.rfind("OPERATION_WRITE", 0) != 0 &&
                            operation.rfind("OPERATION_MANAGED", 0) != 0)
                            continue;
                        SCOPED_TRACE(operation + " on " + device);
                        const std::uint64_t mark = machine_->Log().Mark();
                        const std::string page =
                            app.Get("/GetOperationDetails.json?PN0=a&PV0=" + operation +
                                    "&PN1=b&PV1=" + device)
                                .body;
                        EXPECT_NE(std::string::npos, page.find("\"Buttons\"")) << page;
                        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
                        for (const std::string& key : KeysWithoutText(page)) missing.insert(key);
                        app.Get("/CancelOperation.json");
                        ++pages;
                    }
                }
            }
        EXPECT_GT(pages, 0u);
        EXPECT_EQ(std::set<std::string>(), missing);
    });
}

}  // namespace
