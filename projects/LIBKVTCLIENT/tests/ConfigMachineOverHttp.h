// A simulated machine loaded from one of the configuration module's test configurations, its
// controller given a PCI identity the library supports, for tests that drive writes over HTTP.

#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace kvt_test {

// The device ids a listing reply names, in order.
inline std::vector<std::string> ReplyDeviceIds(const std::string& reply) {
    std::vector<std::string> ids;
    static const std::regex id("\"(AC:[^\"]+)\"");
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), id);
         it != std::sregex_iterator(); ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

// The storage and configuration modules and the browser's operations, as the library starts them.
inline void RegisterWriteModules() {
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

class ConfigMachineOverHttp : public simtest::SimCommandTest {
protected:
    // `file` below projects/CONFIGMOD/operations/tests/configs/.
    void LoadConfig(const std::string& file) {
        std::ifstream in(std::string(KVT_ROOT_DIR) +
                         "/projects/CONFIGMOD/operations/tests/configs/" + file);
        nlohmann::json config = nlohmann::json::parse(in);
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

}  // namespace kvt_test
