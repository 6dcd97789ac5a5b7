// Every simulated machine the project ships (sim/configs and sim/tests/configs), started as the
// launcher starts the library (the storage module, then the browser layer with its supported-
// controller list): each RAID controller a configuration carries comes up as a controller, or,
// where the configuration shows a model outside that list on purpose, as an adapter whose tree
// entry and status say that it is not supported.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/ViewKeys.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

class ShippedMachines : public simtest::SimCommandTest {
protected:
    Platform::MemoryNamedLock namedLock_;
};

// The value of one row of a details section; empty when the page lacks it.
std::string ShippedMachineRow(const KVTSAL::DetailsPage& page, const std::string& section,
                              const std::string& row) {
    for (const KVTSAL::DetailsSection& s : page) {
        if (s.first != section) continue;
        for (const auto& r : s.second)
            if (r.first == row) return r.second;
    }
    return std::string();
}

TEST_F(ShippedMachines, RaidControllersComeUpOrSayTheyAreNotSupported) {
    // The configurations that show a controller model outside the supported list on purpose, and
    // those controllers' adapter ids.
    const std::map<std::string, std::set<std::string>> meantUnsupported = {{"large.json", {"big"}}};
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"/sim/configs", "/sim/tests/configs"})
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(KVT_ROOT_DIR) + folder))
            if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    kvt::test::InFreshProcess([&] {
        for (const std::filesystem::path& file : files) {
            SCOPED_TRACE(file.string());
            sim::LoadResult loaded = sim::Machine::FromFile(file.string());
            ASSERT_TRUE(loaded.ok()) << loaded.error;
            std::map<std::string, std::string> serials;  // controller serial -> adapter id
            loaded.machine->Inspect([&](const sim::Hardware& hw) {
                for (const auto& c : hw.controllers) serials[c->serial] = c->id;
            });
            Platform::ServiceSet services = loaded.machine->Services();
            services.clock = &clock_;
            services.namedLock = &namedLock_;
            Install(std::move(loaded.machine), &services);
            const auto meant = meantUnsupported.find(file.filename().string());
            const std::set<std::string> expectUnsupported =
                meant == meantUnsupported.end() ? std::set<std::string>() : meant->second;
            std::set<std::string> expectUp;
            for (const auto& [serial, id] : serials)
                if (!expectUnsupported.count(id)) expectUp.insert(id);

            kvt::test::InForkedProcess([&] {
                KVTCOMMON::StorageLibraryModules modules;
                modules.storage = &STORAGEMOD::RegisterOperations;
                KVTCOMMON::SetStorageLibraryModules(modules);
                KVTSAL::RegisterOperations("kvt", false, false, true);
                auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;

                std::set<std::string> up;
                for (const std::string& id :
                     KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
                    const auto device = manager.FindDevice(id);
                    ASSERT_TRUE(device);
                    const auto found = serials.find(
                        device->GetAttributeString(ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
                    if (found != serials.end()) up.insert(found->second);
                }
                EXPECT_EQ(expectUp, up);

                std::set<std::string> notSupported;
                for (const std::string& id :
                     KVTSAL::EnumerateDevices(KVTSAL::kTypeHostBusAdapter)) {
                    const KVTSAL::DetailsPage page = KVTSAL::GetDeviceDetails(id, 1, false);
                    const std::string node =
                        manager.FindDevice(id)->GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME);
                    const std::string adapter = node.substr(node.rfind('#') + 1);
                    const bool refused = ShippedMachineRow(page, "STATUS", "STATUS_MESSAGES_WARN")
                                             .find("STR_MSG_CONTROLLER_NOT_SUPPORTED|LABEL|" +
                                                   id) != std::string::npos;
                    if (!refused) continue;
                    notSupported.insert(adapter);
                    EXPECT_EQ("ICON_OVERLAY_STATUS_WARN",
                              ShippedMachineRow(page, "L0", "ICON_OVERLAY_STATUS"));
                }
                EXPECT_EQ(expectUnsupported, notSupported);
            });
        }
    });
}

}  // namespace
