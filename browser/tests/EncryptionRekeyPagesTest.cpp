// A volume rekey submitted through the browser layer's operation pages, the layer started over the
// storage and configuration modules: discovery, reads, the filter, the password login and the
// rekey all run against the simulated controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

// The fixture sets this as the crypto-officer password and both submissions send it, so the
// refusal in the second half of the test cannot come from a wrong password.
constexpr char kPassword[] = "Officer#Pass1234";

// The default machine with encryption enabled on its first controller, a crypto-officer password
// set and logical drive 1 encrypted.
class EncryptionRekeyPages : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadDefaultMachineWithEncryption(kPassword, &namedLock_);
        // The flag goes into the simulated hardware before the browser layer starts, so its first
        // discovery already sees drive 1 as encrypted. LogicalDriveOne() finds nothing without it.
        machine_->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->logicalDrives.at(1).encryptionFlags = 0x01;
        });
    }
    std::uint32_t KeyGeneration() {
        std::uint32_t generation = 0;
        // The value is copied out inside the callback, so no reference into the machine's state
        // outlives the inspection.
        machine_->Inspect([&](const sim::Hardware& hw) {
            generation = hw.controllers[0]->logicalDrives.at(1).keyGeneration;
        });
        return generation;
    }
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }

    Platform::MemoryNamedLock namedLock_;
};

// The id of the encrypted logical drive 1 (its controller selected), with a line per listed
// drive for a failure message.
std::string LogicalDriveOne(std::string& seen) {
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const std::string& controllerId :
         KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(controllerId);
        // Logical drives are listed only after their controller has been selected. A controller
        // that cannot be found or selected is passed over, and the search goes on with the next
        // one.
        if (!controller || !manager.SelectDevice(controllerId)) continue;
        seen += controllerId + "\n";
        for (const std::string& id : KVTSAL::EnumerateDevices(KVTSAL::kTypeLogicalDrive)) {
            const Common::shared_ptr<Core::Device> drive = manager.FindDevice(id);
            if (!drive) continue;
            seen += "  " + id + " " + drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER) + " " +
                    drive->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION) + "\n";
            // Both conditions must hold, so an unencrypted drive numbered 1 on another controller
            // is not taken by mistake.
            if (drive->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, "1") &&
                drive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                       ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON))
                return id;
        }
    }
    // An empty id means no match. The test then stops and prints the drives collected in seen.
    return std::string();
}

TEST_F(EncryptionRekeyPages, RekeyWithAPasswordChangesTheKeyAndLeavesNoLogin) {
    InFreshProcess([this] {
        // The modules are set before RegisterOperations() starts the layer over them.
        KVTCOMMON::SetStorageLibraryModules(
            KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                             .configuration = &CONFIGMOD::RegisterOperations});
        KVTSAL::RegisterOperations("kvt", false, false, true);
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        std::string seen;
        const std::string drive = LogicalDriveOne(seen);
        ASSERT_FALSE(drive.empty()) << seen;
        // ExecuteOperation() below gets field values but neither a drive nor an operation name, so
        // this selection and the page opened next determine what the submission acts on.
        ASSERT_TRUE(manager.SelectDevice(drive));

        const KVTSAL::OperationDetailsHandle page =
            KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_REKEY);
        ASSERT_EQ(OPERATION_WRITE_SET_ENCRYPTION_REKEY, page->Name);
        // The generation is compared with its own earlier value, so the test does not depend on
        // the number the default machine starts with.
        const std::uint32_t before = KeyGeneration();
        // The mark is taken after the page has been opened, which keeps commands sent while
        // building it out of the comparison.
        std::uint64_t mark = machine_->Log().Mark();
        KVTSAL::OperationDetailsHandle done = KVTSAL::ExecuteOperation(
            {{ATTR_NAME_ENCRYPTION_PASSWORD, kPassword}, {"Button", "Execute"}});
        EXPECT_EQ("ExecutedWithMessage", done->Status);
        // The list is compared in order and in full: an extra, missing or swapped write fails
        // here.
        EXPECT_EQ((std::vector<std::uint32_t>{0x14, 0x10}), EncryptionWrites(mark));
        EXPECT_EQ(before + 1, KeyGeneration());
        const Common::shared_ptr<Core::Device> controller =
            Schema::FindOwningController(manager.FindDevice(drive));
        ASSERT_TRUE(controller);
        // The password served this one operation, so afterwards the controller must carry no login
        // status at all, not merely a changed one.
        EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));

        // No attempts left: refused before any verification.
        machine_->Modify(
            [](sim::Hardware& hw) { hw.controllers[0]->encryption->cryptoAttemptsRemaining = 0; });
        // The count was changed directly in the hardware. The clock moves on, the drive is
        // selected again and the page is reopened before the layer's attribute is expected to read
        // 0.
        clock_.Advance(std::chrono::seconds(60));
        ASSERT_TRUE(manager.SelectDevice(drive));
        KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_REKEY);
        // The controller is looked up again after the reselection instead of reusing the handle
        // from the first half.
        const Common::shared_ptr<Core::Device> refreshed =
            Schema::FindOwningController(manager.FindDevice(drive));
        ASSERT_TRUE(refreshed);
        EXPECT_EQ("0", refreshed->GetAttributeString(
                           ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO));
        mark = machine_->Log().Mark();
        done = KVTSAL::ExecuteOperation(
            {{ATTR_NAME_ENCRYPTION_PASSWORD, kPassword}, {"Button", "Execute"}});
        EXPECT_EQ("ExecutedWithError", done->Status);
        // With a correct password, an error status and no encryption write, the refusal must have
        // come from the exhausted attempts. The generation keeps the single increment of the first
        // rekey.
        EXPECT_TRUE(EncryptionWrites(mark).empty());
        EXPECT_EQ(before + 1, KeyGeneration());
    });
}

}  // namespace
