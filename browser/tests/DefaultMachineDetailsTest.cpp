// The details pages of the default simulated machine's controllers, arrays and logical drives at
// levels 0 and 3, the browser layer started over the storage library as the web application
// starts it: discovery and reads run against the simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceDetails.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"
#include "tests/support/Golden.h"

namespace {

using servicestest::InFreshProcess;

class DefaultMachinePages : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadDefaultMachine(&namedLock_); }

    Platform::MemoryNamedLock namedLock_;
};

// "== id level n", then per section "[name]" and its rows "key = value".
std::string DefaultMachinePageText(const std::string& id, std::int32_t level) {
    std::string text = "== " + id + " level " + std::to_string(level) + "\n";
    for (const KVTSAL::DetailsSection& section : KVTSAL::GetDeviceDetails(id, level, false)) {
        text += "[" + section.first + "]\n";
        for (const auto& row : section.second) text += row.first + " = " + row.second + "\n";
    }
    return text;
}

TEST_F(DefaultMachinePages, ControllersArraysAndLogicalDrives) {
    InFreshProcess([] {
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &STORAGEMOD::RegisterOperations;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations("kvt", false, false, true);
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        std::string text;
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        for (const std::string& controller : controllers) {
            ASSERT_TRUE(manager.SelectDevice(controller));
            for (const std::int32_t level : {0, 3})
                text += DefaultMachinePageText(controller, level);
            for (const char* type : {KVTSAL::kTypeLogicalArray, KVTSAL::kTypeLogicalDrive})
                for (const std::string& id : KVTSAL::EnumerateDevices(type))
                    for (const std::int32_t level : {0, 3})
                        text += DefaultMachinePageText(id, level);
        }
        kvt::test::ExpectGolden("default_machine_details.txt", text);
    });
}

}  // namespace
