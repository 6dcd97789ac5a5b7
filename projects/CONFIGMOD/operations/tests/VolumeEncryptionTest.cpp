#include "CONFIGMOD/operations/src/encryption/VolumeEncryption.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/Faults.h"

namespace {

using Operations::WriteSetEncryptionDisableOnUnit;
using Operations::WriteSetEncryptionEncode;
using Operations::WriteSetEncryptionRekey;

constexpr char kVolumeOfficerPassword[] = "Officer#Pass1234";
const std::vector<std::uint8_t> kBlockBytes = {0xC0, 0xFF, 0xEE, 0x42};

// The encryption fixture's controller: a crypto-officer password set, nobody logged in, volume 1
// encrypted and holding a few known bytes.
class VolumeEncryption : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { StartWith(configtest::ConfigText("encryption.json")); }
    void StartWith(const std::string& config) {
        Encryption::ForgetAllLogins();
        Start(config, 32, 128);
        machine_->Modify([](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[0];
            c.encryption->SetPassword(0, kVolumeOfficerPassword);
            c.logicalDrives.at(1).encryptionFlags = 0x01;
            for (auto& [number, ld] : c.logicalDrives)
                ld.data.Write(0, kBlockBytes.size(), kBlockBytes.data());
        });
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        configtest::ControllerOnMachine::TearDown();
    }

    Core::DevicePtr Volume(std::uint16_t number) {
        const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(controller_);
        for (auto it = drives.Begin(); it != drives.End(); ++it)
            if (Schema::GetDriveNumber(**it) == number) return *it;
        ADD_FAILURE() << "no logical drive " << number;
        return Core::DevicePtr();
    }
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device,
                              std::vector<std::pair<std::string, std::string>> parameters) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    // The encryption writes since mark, as their sub-commands.
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        std::vector<std::uint32_t> subs;
        for (const auto& r : machine_->Log().BmicSince(0x1E, mark))
            if (r.bmicWrite) subs.push_back(r.bmicParameter);
        return subs;
    }
    template <class Read>
    auto Firmware(Read read) {
        decltype(read(std::declval<const sim::Controller&>())) value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers[0]); });
        return value;
    }
    std::uint32_t KeyGeneration(std::uint16_t number) {
        return Firmware(
            [&](const sim::Controller& c) { return c.logicalDrives.at(number).keyGeneration; });
    }
    std::vector<std::uint8_t> Blocks(std::uint16_t number) {
        return Firmware([&](const sim::Controller& c) {
            std::vector<std::uint8_t> bytes(kBlockBytes.size());
            c.logicalDrives.at(number).data.Read(0, bytes.size(), bytes.data());
            return bytes;
        });
    }
    std::string Reason(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    }
};

TEST_F(VolumeEncryption, RekeyWithAPasswordLogsInForThatOperationOnly) {
    const std::uint32_t before = KeyGeneration(1);
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = Run<WriteSetEncryptionRekey>(
        Volume(1), {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x14, 0x10}), EncryptionWrites(mark));
    EXPECT_EQ(before + 1, KeyGeneration(1));
    Reenumerate();
    EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
}

TEST_F(VolumeEncryption, RekeyLoginFailuresSendNoRekey) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> parameters;
        std::string attempts;  // the controller's remaining crypto-officer attempts, "" absent
        const char* reason;
        std::vector<std::uint32_t> writes;
    } rows[] = {
        {"no password", {}, "", ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_NOT_LOGGED_IN, {}},
        {"attempts used up",
         {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}},
         "0",
         ATTR_VALUE_OPERATION_FAILURE_REASON_LOGIN_ATTEMPTS_EXCEEDED,
         {}},
        {"wrong password",
         {{ATTR_NAME_ENCRYPTION_PASSWORD, "Wrong#Password12"}},
         "3",
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD,
         {0x14}},
        {"user role without a user password",
         {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword},
          {ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_USER}},
         "",
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD,
         {0x14}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.attempts.empty())
            controller_->RemoveAttribute(
                ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO);
        else
            controller_->SetAttributeFromString(
                ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO, row.attempts);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result =
            Run<WriteSetEncryptionRekey>(Volume(1), row.parameters);
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
        EXPECT_EQ(row.reason, Reason(result));
        EXPECT_EQ(row.writes, EncryptionWrites(mark));
    }
    EXPECT_EQ(4u, Firmware([](const sim::Controller& c) {
                  return c.encryption->cryptoAttemptsRemaining;
              }))
        << "the firmware counted the one wrong password";
}

TEST_F(VolumeEncryption, APasswordLongerThanItsFieldIsRefusedUnsent) {
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = Run<WriteSetEncryptionRekey>(
        Volume(1),
        {{ATTR_NAME_ENCRYPTION_PASSWORD, std::string(kVolumeOfficerPassword) + "-and-more"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ(ATTR_NAME_ENCRYPTION_PASSWORD, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(EncryptionWrites(mark).empty());
}

TEST_F(VolumeEncryption, EncodeKeepsOrDropsTheData) {
    const Core::OperationReturn kept = Run<WriteSetEncryptionEncode>(
        Volume(0), {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                     ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE},
                    {ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_TRUE(kept.IsSuccess()) << kept.GetStatus() << " "
                                  << kept.GetAttributeString(ATTR_NAME_ARGUMENT_NAME);
    EXPECT_EQ(kBlockBytes, Blocks(0));

    const Core::OperationReturn dropped = Run<WriteSetEncryptionEncode>(
        Volume(2), {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                     ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE},
                    {ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_TRUE(dropped.IsSuccess()) << dropped.GetStatus();
    EXPECT_EQ(std::vector<std::uint8_t>(kBlockBytes.size(), 0), Blocks(2));

    Reenumerate();
    for (std::uint16_t number : {0, 1, 2}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON,
                  Volume(number)->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION));
    }
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
}

TEST_F(VolumeEncryption, KeepingDataNeedsATransformableVolume) {
    StartWith(
        configtest::EditedConfig("encryption.json", [](nlohmann::json& c) { c.erase("cache"); }));
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = Run<WriteSetEncryptionEncode>(
        Volume(0), {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                     ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE},
                    {ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
              result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());

    // The capability offers only what the volume can do.
    Common::shared_ptr<Core::Capability> capability =
        WriteSetEncryptionEncode().GetCapability(Volume(0));
    const auto preserve = capability->FindCapability(ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA);
    ASSERT_TRUE(preserve);
    EXPECT_EQ(1u, preserve->ChildCount());
}

TEST_F(VolumeEncryption, AnArrayRequestNamesOnlyItsOwnEligibleVolumes) {
    const Core::DevicePtr array = Schema::FindOwningArray(Volume(0));
    ASSERT_TRUE(array);
    const std::string own = Volume(0)->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const struct {
        const char* name;
        std::string id;
    } refused[] = {{"another array's volume", Volume(2)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                   {"an encrypted volume", Volume(1)->GetAttributeString(ATTR_NAME_UNIQUE_ID)},
                   {"the controller", "ctl-1"},
                   {"nothing at all", "no-such-id"}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionEncode>(
            array, {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                     ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE},
                    {ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword},
                    {ATTR_NAME_UNIQUE_ID, row.id}});
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
        EXPECT_EQ(ATTR_NAME_UNIQUE_ID, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
    }
    const Core::OperationReturn result = Run<WriteSetEncryptionEncode>(
        array, {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                 ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE},
                {ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword},
                {ATTR_NAME_UNIQUE_ID, own}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ(0x01, Firmware([](const sim::Controller& c) {
                  return c.logicalDrives.at(0).encryptionFlags;
              }));
}

TEST_F(VolumeEncryption, RemovalTakesEncryptionOffAndARejectedWriteChangesNothing) {
    machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10).OnStateChanges().Times(1));
    Core::OperationReturn result = Run<WriteSetEncryptionDisableOnUnit>(
        Volume(1), {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(0x01, Firmware([](const sim::Controller& c) {
                  return c.logicalDrives.at(1).encryptionFlags;
              }));
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn()) << "logged out after a failure too";

    result = Run<WriteSetEncryptionDisableOnUnit>(
        Volume(1), {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ(0x00, Firmware([](const sim::Controller& c) {
                  return c.logicalDrives.at(1).encryptionFlags;
              }));
}

TEST_F(VolumeEncryption, ThePasswordLeavesNoTrace) {
    const std::string logFile = ::testing::TempDir() + "volume-encryption-commands.log";
    std::remove(logFile.c_str());
    ASSERT_TRUE(machine_->Log().AppendToFile(logFile));
    std::string everything;
    {
        commontest::LogCapture capture(0x7FFFFFFF);
        const Core::OperationReturn rekey = Run<WriteSetEncryptionRekey>(
            Volume(1), {{ATTR_NAME_ENCRYPTION_PASSWORD, kVolumeOfficerPassword}});
        const Core::OperationReturn wrong = Run<WriteSetEncryptionEncode>(
            Volume(0), {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                         ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE},
                        {ATTR_NAME_ENCRYPTION_PASSWORD, "Wrong#Password12"}});
        Reenumerate();
        everything += capture.Text();
        for (const auto* result : {&rekey, &wrong})
            for (auto it = result->AttributesBegin(); it != result->AttributesEnd(); ++it)
                everything += it->first + "=" + it->second.ToString() + "\n";
    }
    for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
    std::ifstream in(logFile);
    std::stringstream file;
    file << in.rdbuf();
    everything += file.str();
    everything += configtest::TreeText(root_);
    // As text, and as the packet dump's hex bytes ("Offi", "Wron").
    for (const char* trace : {"Officer#Pass", "Wrong#Password", "4F 66 66 69", "4f 66 66 69",
                              "57 72 6F 6E", "57 72 6f 6e", "4F666669", "4f666669"})
        EXPECT_EQ(std::string::npos, everything.find(trace)) << trace;
    std::remove(logFile.c_str());
}

TEST_F(VolumeEncryption, FiltersOfferEachFormWhereItApplies) {
    const Core::DevicePtr array = Schema::FindOwningArray(Volume(0));
    ASSERT_TRUE(array);
    Core::DevicePtr drive;
    {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    ASSERT_TRUE(drive);
    const struct {
        const char* name;
        Core::Filter* filter;
        Core::DevicePtr device;
        std::string verdict;
    } rows[] = {
        {"rekey, encrypted volume", new Operations::WriteSetEncryptionRekeyFilter, Volume(1),
         "available"},
        {"rekey, plaintext volume", new Operations::WriteSetEncryptionRekeyFilter, Volume(0),
         "ATTR_VALUE_UNAVAILABLE_REASON_NO_ENCRYPTED_VOLUMES | The logical drive is not encrypted "
         "| "},
        {"rekey, physical drive", new Operations::WriteSetEncryptionRekeyFilter, drive,
         "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE | Fix this when Pervan supports pdrive "
         "transforms | "},
        {"rekey, controller with local keys", new Operations::WriteSetEncryptionRekeyFilter,
         controller_,
         "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE | The controller "
         "must be in remote key manager mode | "},
        {"rekey, array with an encrypted volume", new Operations::WriteSetEncryptionRekeyFilter,
         array, "available"},
        {"encode, plaintext volume", new Operations::WriteSetEncryptionEncodeFilter, Volume(0),
         "available"},
        {"encode, encrypted volume", new Operations::WriteSetEncryptionEncodeFilter, Volume(1),
         "ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CIPHERTEXT | The volume is already encrypted | "},
        {"encode, array with a plaintext volume", new Operations::WriteSetEncryptionEncodeFilter,
         array, "available"},
        {"removal, encrypted volume", new Operations::WriteSetEncryptionDisableOnUnitFilter,
         Volume(1), "available"},
        {"removal, plaintext volume", new Operations::WriteSetEncryptionDisableOnUnitFilter,
         Volume(0),
         "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE | The volume is not encrypted | "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Common::shared_ptr<Core::Filter> filter(row.filter);
        EXPECT_EQ(row.verdict, configtest::Verdict(filter->Apply(row.device)));
    }
}

TEST_F(VolumeEncryption, CapabilitiesAskForALoginOnlyWithoutACurrentOne) {
    Common::shared_ptr<Core::Capability> rekey = WriteSetEncryptionRekey().GetCapability(Volume(1));
    const auto password = rekey->FindCapability(ATTR_NAME_ENCRYPTION_PASSWORD);
    ASSERT_TRUE(password);
    EXPECT_EQ("16", password->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    EXPECT_EQ("8", password->GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    EXPECT_FALSE(rekey->FindCapability(ATTR_NAME_ENCRYPTION_MYROLE)) << "no user password set";

    const Core::DevicePtr array = Schema::FindOwningArray(Volume(0));
    Common::shared_ptr<Core::Capability> encode = WriteSetEncryptionEncode().GetCapability(array);
    const auto ids = encode->FindCapability(ATTR_NAME_UNIQUE_ID);
    ASSERT_TRUE(ids);
    EXPECT_EQ(1u, ids->ChildCount()) << "only the plaintext volume";
    EXPECT_EQ("1", ids->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM));
    EXPECT_TRUE(encode->FindInstance(ATTR_NAME_UNIQUE_ID,
                                     Volume(0)->GetAttributeString(ATTR_NAME_UNIQUE_ID)));

    std::string text = kVolumeOfficerPassword;
    ASSERT_TRUE(Encryption(&Controller()).VerifyPassword(Encryption::kCryptoOfficer, text));
    EXPECT_EQ(0u, WriteSetEncryptionRekey().GetCapability(Volume(1))->ChildCount());
    // A login made before is used and kept; a wrong password given along is ignored by encode.
    const Core::OperationReturn result = Run<WriteSetEncryptionEncode>(
        Volume(0), {{ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA,
                     ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_FALSE},
                    {ATTR_NAME_ENCRYPTION_PASSWORD, "Wrong#Password12"}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_TRUE(Encryption(&Controller()).IsLoggedIn());
    clock_.Advance(std::chrono::seconds(1200));
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT,
              Reason(Run<WriteSetEncryptionRekey>(Volume(1), {})));
}

}  // namespace
