// A crypto erase submitted through the browser layer's operation pages by a logged-in crypto
// officer: the login page, the erase's confirmation, the hide / rekey / show sequence and the
// reenumeration, against the simulated controller.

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
#include "sim/src/Faults.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

constexpr char kEraseOfficer[] = "Officer#Pass1234";
const std::vector<std::uint8_t> kEraseBytes = {0x5A, 0xA5, 0x5A, 0xA5};

// The default machine with encryption on its first controller, a crypto-officer password set and
// logical drive 1 encrypted and holding known bytes.
class CryptoErasePage : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadDefaultMachineWithEncryption(kEraseOfficer, &namedLock_);
        machine_->Modify([](sim::Hardware& hw) {
            sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.at(1);
            ld.encryptionFlags = 0x01;
            ld.data.Write(0, kEraseBytes.size(), kEraseBytes.data());
        });
    }
    std::vector<std::uint8_t> Blocks() {
        std::vector<std::uint8_t> bytes(kEraseBytes.size());
        machine_->Inspect([&](const sim::Hardware& hw) {
            hw.controllers[0]->logicalDrives.at(1).data.Read(0, bytes.size(), bytes.data());
        });
        return bytes;
    }
    bool HasDisk() {
        for (const auto& disk : machine_->Disks())
            if (disk.unit == "ld1") return true;
        return false;
    }
    // "50 51 rescan 1E/16 ...": drive 1's configuration senses and sets, encryption writes and bus
    // rescans, up to the last rescan.
    std::string Sequence(std::uint64_t mark) {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark)) {
            std::string item;
            if (r.transport == sim::Transport::Rescan)
                item = "rescan";
            else if ((r.bmicOpcode == 0x50 || r.bmicOpcode == 0x51) && r.bmicUnit == 1)
                item = *r.bmicOpcode == 0x50 ? "50" : "51";
            else if (r.bmicOpcode == 0x1E && r.bmicWrite)
                item = "1E/" + std::to_string(r.bmicParameter);
            if (!item.empty()) text += (text.empty() ? "" : " ") + item;
        }
        // The reads of the reenumeration that follows are not the erase's.
        const std::size_t last = text.rfind("rescan");
        return last == std::string::npos ? text : text.substr(0, last + 6);
    }

    Platform::MemoryNamedLock namedLock_;
};

void RegisterEraseModules() {
    KVTCOMMON::SetStorageLibraryModules(
        KVTCOMMON::StorageLibraryModules{.storage = &STORAGEMOD::RegisterOperations,
                                         .configuration = &CONFIGMOD::RegisterOperations});
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

// The ids of the encrypting controller and of its logical drive 1.
bool FindEraseDevices(std::string& controllerId, std::string& driveId) {
    auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    for (const std::string& id : KVTSAL::EnumerateDevices(KVTSAL::kTypeQuorvexController)) {
        const Common::shared_ptr<Core::Device> controller = manager.FindDevice(id);
        if (!controller || !controller->AttributeEquals(ATTR_NAME_ENCRYPTION_SUPPORTED,
                                                        ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE))
            continue;
        if (!manager.SelectDevice(id)) continue;
        for (const std::string& ld : KVTSAL::EnumerateDevices(KVTSAL::kTypeLogicalDrive)) {
            const Common::shared_ptr<Core::Device> drive = manager.FindDevice(ld);
            if (drive && drive->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, "1")) {
                controllerId = id;
                driveId = ld;
                return true;
            }
        }
    }
    return false;
}

KVTSAL::OperationDetailsHandle Erase() {
    KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE);
    KVTSAL::OperationDetailsHandle page = KVTSAL::ExecuteOperation({{"Button", "Execute"}});
    if (page->Status != "ConfirmNeeded") return page;
    return KVTSAL::ExecuteOperation({{"Button", "Execute"}, {"Confirmed", "Yes"}});
}

TEST_F(CryptoErasePage, ALoggedInOfficerErasesAVolumeThatStaysVisible) {
    InFreshProcess([this] {
        RegisterEraseModules();
        auto& manager = KVTSAL_PRIVATE::Globals().deviceManager;
        std::string controller, drive;
        ASSERT_TRUE(FindEraseDevices(controller, drive));

        ASSERT_TRUE(manager.SelectDevice(controller));
        KVTSAL::GetOperationDetails(OPERATION_WRITE_SET_ENCRYPTION_LOGIN);
        KVTSAL::OperationDetailsHandle done = KVTSAL::ExecuteOperation(
            {{ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO},
             {ATTR_NAME_CURRENT_PASSWORD, kEraseOfficer},
             {"Button", "Execute"}});
        ASSERT_NE("ExecutedWithError", done->Status);

        ASSERT_TRUE(manager.SelectDevice(drive));
        std::uint64_t mark = machine_->Log().Mark();
        done = Erase();
        EXPECT_NE("ExecutedWithError", done->Status) << done->Status;
        EXPECT_EQ("50 51 rescan 1E/16 50 51 rescan", Sequence(mark));
        EXPECT_TRUE(HasDisk());
        EXPECT_EQ(std::vector<std::uint8_t>(kEraseBytes.size(), 0), Blocks());

        // Refused by the controller: the volume comes back all the same, its data untouched.
        machine_->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->logicalDrives.at(1).data.Write(0, kEraseBytes.size(),
                                                              kEraseBytes.data());
        });
        machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10));
        ASSERT_TRUE(manager.SelectDevice(drive));
        mark = machine_->Log().Mark();
        done = Erase();
        EXPECT_EQ("ExecutedWithError", done->Status);
        EXPECT_EQ("50 51 rescan 1E/16 50 51 rescan", Sequence(mark));
        EXPECT_TRUE(HasDisk());
        EXPECT_EQ(kEraseBytes, Blocks());
    });
}

}  // namespace
