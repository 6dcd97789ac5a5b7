// The details pages of the default simulated machine's controllers, arrays and logical drives at
// levels 0 and 3, the browser layer started over the storage library as the web application
// starts it: discovery and reads run against the simulator.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The disk-name rows of a device's details (the operating system's disk of a logical drive).
std::vector<std::string> DiskNameRows(const std::string& id, bool refresh) {
    std::vector<std::string> rows;
    for (const KVTSAL::DetailsSection& section : KVTSAL::GetDeviceDetails(id, 3, refresh))
        for (const auto& row : section.second)
            if (row.first == "ATTR_NAME_DRIVE_ACCESS_NAME") rows.push_back(row.second);
    return rows;
}

// A logical drive read again alone, as the page reads the drive it shows while a task runs, keeps
// its disk name: the row comes from the operating system's disk, which linked itself with the
// drive, and the drive's reread took that link. A read afterwards (a reload) shows it too.
TEST_F(DefaultMachinePages, ALogicalDriveReadAgainKeepsItsDiskName) {
    InFreshProcess([] {
        KVTCOMMON::StorageLibraryModules modules;
        modules.storage = &STORAGEMOD::RegisterOperations;
        KVTCOMMON::SetStorageLibraryModules(modules);
        KVTSAL::RegisterOperations("kvt", false, false, true);
        const Common::vector<std::string> controllers =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController);
        ASSERT_FALSE(controllers.Empty());
        ASSERT_TRUE(KVTSAL_PRIVATE::Globals().deviceManager.SelectDevice(controllers[0]));
        const Common::vector<std::string> drives =
            KVTSAL::EnumerateDevices(KVTSAL::kTypeLogicalDrive);
        ASSERT_FALSE(drives.Empty());
        for (const std::string& drive : drives) {
            SCOPED_TRACE(drive);
            const std::vector<std::string> before = DiskNameRows(drive, false);
            ASSERT_EQ(1u, before.size()) << "an exposed logical drive is a disk";
            EXPECT_EQ(before, DiskNameRows(drive, true)) << "read again";
            EXPECT_EQ(before, DiskNameRows(drive, false)) << "shown afterwards";
        }
    });
}

}  // namespace
