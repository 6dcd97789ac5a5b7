// Key management for a controller with controller-based encryption: crypto erase, volatile keys,
// key rescan, volume unlock, the local key cache, the boot-password skip and the foreign key
// import, run against the simulated controller (and, for the drive-features structure, against a
// scripted device).

#include "CONFIGMOD/operations/src/encryption/KeyManagement.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "platform/src/ScriptedDeviceIo.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations;
using KeyParameters = std::vector<std::pair<std::string, std::string>>;

std::pair<std::uint16_t, std::uint16_t> RetryPair(std::uint16_t attempts, std::uint16_t interval) {
    return {attempts, interval};
}

constexpr char kKeyOfficer[] = "Officer#Pass1234";
constexpr char kBootPassword[] = "Boot#Password-2026";
constexpr char kForeignKey[] = "ForeignKeyOfArrayB";
const std::vector<std::uint8_t> kKeyBlockBytes = {0xC0, 0xFF, 0xEE, 0x42};

template <class Operation>
Core::OperationReturn RunOperation(const Core::DevicePtr& device, const KeyParameters& parameters) {
    Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
    for (const auto& [name, value] : parameters)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                Core::AttributeValue(value));
    return device->PerformOperation(operation);
}

template <class Operation>
std::string Availability(const Core::DevicePtr& device) {
    return configtest::Reason(Operation().pFilterImpl()->Apply(device));
}

// The encryption fixture's controller with a crypto-officer password, volume 1 encrypted and every
// volume holding a few known bytes.
class KeyManagement : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { StartWith(configtest::ConfigText("encryption.json")); }
    void StartWith(const std::string& config) {
        Encryption::ForgetAllLogins();
        Start(config, 32, 128);
        machine_->Modify([](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers[0];
            c.encryption->SetPassword(0, kKeyOfficer);
            c.logicalDrives.at(1).encryptionFlags = 0x01;
            for (auto& [number, ld] : c.logicalDrives)
                ld.data.Write(0, kKeyBlockBytes.size(), kKeyBlockBytes.data());
        });
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        WriteSetCapabilityMask::Offline = false;
        configtest::ControllerOnMachine::TearDown();
    }
    void LogIn() {
        std::string password = kKeyOfficer;
        ASSERT_TRUE(Encryption(&Controller()).VerifyPassword(Encryption::kCryptoOfficer, password));
    }
    Core::DevicePtr Volume(std::uint16_t number) {
        const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(controller_);
        for (auto it = drives.Begin(); it != drives.End(); ++it)
            if (Schema::GetDriveNumber(**it) == number) return *it;
        ADD_FAILURE() << "no logical drive " << number;
        return Core::DevicePtr();
    }
    template <class Edit>
    void Firmware(Edit edit) {
        machine_->Modify([&](sim::Hardware& hw) { edit(*hw.controllers[0]); });
    }
    template <class Reader>
    auto Read(Reader read) {
        decltype(read(std::declval<const sim::Controller&>())) value{};
        machine_->Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers[0]); });
        return value;
    }
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }
    // The log since mark as "50 51 rescan 1E/10 ...": configuration senses and sets, encryption
    // writes and bus rescans.
    std::string Sequence(std::uint64_t mark) {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark)) {
            std::string item;
            if (r.transport == sim::Transport::Rescan)
                item = "rescan";
            else if (r.bmicOpcode == 0x50 || r.bmicOpcode == 0x51)
                item = *r.bmicOpcode == 0x50 ? "50" : "51";
            else if (r.bmicOpcode == 0x1E && r.bmicWrite)
                item = "1E/" + std::to_string(r.bmicParameter);
            if (!item.empty()) text += (text.empty() ? "" : " ") + item;
        }
        return text;
    }
    bool HasDisk(std::uint16_t number) {
        for (const auto& disk : machine_->Disks())
            if (disk.unit == "ld" + std::to_string(number)) return true;
        return false;
    }
    std::vector<std::uint8_t> Config(std::uint16_t number) {
        return Read([&](const sim::Controller& c) { return c.logicalDrives.at(number).config; });
    }
    std::vector<std::uint8_t> Blocks(std::uint16_t number) {
        return Read([&](const sim::Controller& c) {
            std::vector<std::uint8_t> bytes(kKeyBlockBytes.size());
            c.logicalDrives.at(number).data.Read(0, bytes.size(), bytes.data());
            return bytes;
        });
    }
};

// ---- crypto erase ----

// Forwards to the machine and, once the erase's rekey went out, notes what the host sees then.
class EraseObserver : public Platform::DeviceIo {
public:
    EraseObserver(sim::Machine& machine, std::uint64_t mark) : machine_(machine), mark_(mark) {}
    Platform::OpenResult Open(const std::string& path, Platform::Access access) override {
        return machine_.Open(path, access);
    }
    void Close(Platform::Handle handle) override { machine_.Close(handle); }
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        const bool done = machine_.IoControl(handle, code, in, inLen, out, outLen, returned, error);
        if (!seen_)
            for (const auto& r : machine_.Log().BmicSince(0x1E, mark_))
                if (r.bmicWrite && r.bmicParameter == 0x10) {
                    seen_ = true;
                    disks_ = machine_.Disks();
                    machine_.Inspect([&](const sim::Hardware& hw) {
                        config_ = hw.controllers[0]->logicalDrives.at(1).config;
                    });
                }
        return done;
    }

    bool seen_ = false;
    std::vector<sim::DiskInfo> disks_;
    std::vector<std::uint8_t> config_;

private:
    sim::Machine& machine_;
    std::uint64_t mark_;
};

TEST_F(KeyManagement, CryptoEraseHidesTheVolumeWhileItsKeyIsReplaced) {
    LogIn();
    ASSERT_EQ("available", Availability<WriteSetEncryptionCryptoErase>(Volume(1)));
    const std::vector<std::uint8_t> before = Config(1);
    ASSERT_TRUE(HasDisk(1));
    const std::uint64_t mark = machine_->Log().Mark();
    EraseObserver observer(*machine_, mark);
    Core::OperationReturn result;
    {
        Platform::ServiceSet services = machine_->Services();
        services.clock = &clock_;
        services.deviceIo = &observer;
        Platform::ScopedServices scope(services);
        result = RunOperation<WriteSetEncryptionCryptoErase>(Volume(1), {});
    }
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ("50 51 rescan 1E/16 50 51 rescan", Sequence(mark));

    ASSERT_TRUE(observer.seen_);
    bool visible = false;
    for (const auto& disk : observer.disks_) visible = visible || disk.unit == "ld1";
    EXPECT_FALSE(visible) << "hidden from the host while its key is replaced";
    ASSERT_EQ(before.size(), observer.config_.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(i == 73 ? (before[i] | 0x02) : before[i], observer.config_[i]) << "byte " << i;

    EXPECT_EQ(before, Config(1));
    EXPECT_TRUE(HasDisk(1));
    EXPECT_EQ(std::vector<std::uint8_t>(kKeyBlockBytes.size(), 0), Blocks(1));
    EXPECT_EQ(kKeyBlockBytes, Blocks(0)) << "the other volumes keep their data";
    EXPECT_TRUE(Encryption(&Controller()).IsLoginCurrent());
}

TEST_F(KeyManagement, CryptoEraseShowsTheVolumeAgainWhenTheEraseIsRefused) {
    LogIn();
    const std::vector<std::uint8_t> before = Config(1);
    machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10));
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn result = RunOperation<WriteSetEncryptionCryptoErase>(Volume(1), {});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("50 51 rescan 1E/16 50 51 rescan", Sequence(mark));
    EXPECT_EQ(before, Config(1));
    EXPECT_TRUE(HasDisk(1));
    EXPECT_EQ(kKeyBlockBytes, Blocks(1));
}

TEST_F(KeyManagement, CryptoEraseOfflineOrWithAnAgedLoginSendsOnlyWhatItMay) {
    LogIn();
    WriteSetCapabilityMask::Offline = true;
    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result = RunOperation<WriteSetEncryptionCryptoErase>(Volume(1), {});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ("1E/16", Sequence(mark));
    WriteSetCapabilityMask::Offline = false;

    clock_.Advance(std::chrono::seconds(Encryption::kLoginSeconds));
    mark = machine_->Log().Mark();
    result = RunOperation<WriteSetEncryptionCryptoErase>(Volume(1), {});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
}

TEST_F(KeyManagement, CryptoEraseIsOfferedOnlyForAnIdleEncryptedVolume) {
    EXPECT_NE("available", Availability<WriteSetEncryptionCryptoErase>(Volume(1)))
        << "nobody logged in";
    LogIn();
    EXPECT_EQ("available", Availability<WriteSetEncryptionCryptoErase>(Volume(1)));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Availability<WriteSetEncryptionCryptoErase>(Volume(0)))
        << "a plaintext volume";
    Volume(1)->SetAttributeFromString(ATTR_NAME_STATUS,
                                      ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY);
    const Core::FilterReturn answer = WriteSetEncryptionCryptoEraseFilter().Apply(Volume(1));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_EQ("The logical drive status is not OK WRT Encryption Keys.",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
}

// ---- the drive-features structure ----

// A controller with an array, a logical drive and a physical drive whose commands reach a scripted
// device (which accepts every command; a read answers zeros: a status that says nothing).
class DriveFeaturesOnScriptedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        Encryption::ForgetAllLogins();
        DeviceAddress::Fields f;
        f[DeviceAddress::kControllerPath] = "ctl";
        f[DeviceAddress::kNodePath] = "ctl";
        f[DeviceAddress::kProtocol] = "0";
        f[DeviceAddress::kTarget] = "CISS:0102030405060708";
        f[DeviceAddress::kNodeKind] = "ARRAY_CONTROLLER";
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(DeviceAddress::Join(f), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        configtest::Set(controller_, {{ATTR_NAME_UNIQUE_ID, "ctl-1"}});
        PhysicalDriveMap data(128);
        data.SetBit(0);
        array_ = Core::DevicePtr(new Schema::Array(
            0, LogicalDriveMap(32), data, PhysicalDriveMap(128), PhysicalDriveMap(128),
            PhysicalDriveMap(128), PhysicalDriveMap(128), {}, 0, 0));
        controller_->ReceiveDevice(array_);
        const configtest::Attributes volume = {
            {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON},
            {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
            {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
             ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE},
            {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
             ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP}};
        for (std::uint16_t number : {5, 6}) {
            Core::DevicePtr drive(new Schema::LogicalDrive(number, ""));
            array_->ReceiveDevice(drive);
            configtest::Set(drive, volume);
            drive->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ld-" + std::to_string(number));
            volumes_.push_back(drive);
        }
        volumes_[1]->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                            ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF);
        physical_ =
            Core::DevicePtr(new Schema::PhysicalDrive("pd", 9, PhysicalDriveType::Unassigned, 0));
        controller_->ReceiveDevice(physical_);
        io_.SetDefault(Platform::ScriptedDeviceIo::Reply().ZeroOutput());
        std::string password = kKeyOfficer;
        ASSERT_TRUE(Encryption(static_cast<Schema::ArrayController*>(controller_.Get()))
                        .VerifyPassword(Encryption::kCryptoOfficer, password));
        io_.ClearCalls();
    }
    void TearDown() override { Encryption::ForgetAllLogins(); }

    // The drive-features structures sent: wFeature, wOption, dwDriveNumber, dwDriveType each.
    std::vector<std::vector<std::uint32_t>> Sent() {
        std::vector<std::vector<std::uint32_t>> sent;
        for (const auto& call : io_.Calls()) {
            // The writes alone (BMIC 27h), not the status the options read first.
            const std::size_t cdb = offsetof(Platform::Layout::CissPassThroughPacket, cdb);
            if (call.input.size() <= cdb || call.input[cdb] != 0x27) continue;
            const std::vector<std::uint8_t> d(
                call.input.begin() + Platform::Layout::kCissDataOffset, call.input.end());
            if (d.size() < 512) continue;
            auto le = [&](std::size_t at, int n) {
                std::uint32_t v = 0;
                for (int i = n - 1; i >= 0; --i) v = v << 8 | d[at + i];
                return v;
            };
            sent.push_back({le(20, 2), le(22, 2), le(24, 4), le(28, 4)});
        }
        return sent;
    }

    Platform::ScriptedDeviceIo io_;
    Platform::FakeClock clock_;
    Platform::ScopedServices scope_{{.deviceIo = &io_, .clock = &clock_}};
    Core::DevicePtr root_, controller_, array_, physical_;
    std::vector<Core::DevicePtr> volumes_;
};

TEST_F(DriveFeaturesOnScriptedDevice, EachRequestFillsTheStructure) {
    using Row = std::vector<std::uint32_t>;
    const struct {
        const char* name;
        bool volatileKeyAction;  // the volatile-key operation rather than the drive options
        Core::DevicePtr device;
        KeyParameters parameters;
        Row sent;  // wFeature, wOption, dwDriveNumber, dwDriveType
    } rows[] = {
        {"on with a backup",
         false,
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE},
          {ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP}},
         {1, 3, 5, 0}},
        {"on",
         false,
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}},
         {0, 1, 5, 0}},
        {"off, a backup asked for",
         false,
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_FALSE},
          {ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP}},
         {0, 0, 5, 0}},
        {"a physical drive",
         false,
         physical_,
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}},
         {0, 1, 9, 1}},
        {"an array's chosen volume",
         false,
         array_,
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}, {ATTR_NAME_UNIQUE_ID, "ld-5"}},
         {0, 1, 5, 0}},
        {"restore",
         true,
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_RESTORE}},
         {1, 1, 5, 0}},
        {"remove",
         true,
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE}},
         {1, 2, 5, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        io_.ClearCalls();
        const Core::OperationReturn result =
            row.volatileKeyAction
                ? RunOperation<WriteSetEncryptionVolatileKey>(row.device, row.parameters)
                : RunOperation<WriteSetEncryptionDriveOptions>(row.device, row.parameters);
        EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
        EXPECT_EQ(std::vector<Row>{row.sent}, Sent());
    }
}

TEST_F(DriveFeaturesOnScriptedDevice, BadOrMissingChoicesSendNothing) {
    const struct {
        const char* name;
        Core::DevicePtr device;
        KeyParameters parameters;
        const char* status;
        const char* argument;
        const char* value;  // ATTR_NAME_ARGUMENT_VALUE, "" none
    } rows[] = {
        {"no choice on a physical drive",
         physical_,
         {},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_VOLATILE_KEY,
         ""},
        {"no choice on a volume",
         volumes_[0],
         {},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_VOLATILE_KEY,
         ""},
        {"a misspelt choice",
         volumes_[0],
         {{ATTR_NAME_VOLATILE_KEY, "ATTR_VALUE_VOLATILE_KEY_ON"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_VOLATILE_KEY,
         ""},
        {"a plaintext volume of the array",
         array_,
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}, {ATTR_NAME_UNIQUE_ID, "ld-6"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID,
         "ld-6"},
        {"the physical drive named on the array",
         array_,
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE},
          {ATTR_NAME_UNIQUE_ID, "ld-5"},
          {ATTR_NAME_UNIQUE_ID, "pd-9"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID,
         "pd-9"},
        {"no volume named",
         array_,
         {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_UNIQUE_ID,
         ""},
    };
    physical_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "pd-9");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        io_.ClearCalls();
        const Core::OperationReturn result =
            RunOperation<WriteSetEncryptionDriveOptions>(row.device, row.parameters);
        EXPECT_EQ(row.status, result.GetStatus());
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_EQ(row.value, result.GetAttributeString(ATTR_NAME_ARGUMENT_VALUE));
        EXPECT_TRUE(io_.Calls().empty());
    }
}

TEST_F(DriveFeaturesOnScriptedDevice, AnAgedLoginSendsNothing) {
    clock_.Advance(std::chrono::seconds(Encryption::kLoginSeconds));
    const Core::OperationReturn result = RunOperation<WriteSetEncryptionDriveOptions>(
        volumes_[0], {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(io_.Calls().empty());
}

TEST(DriveOptionsWithoutArrayController, ADriveBehindAHostBusAdapterIsNotApplicable) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr hba(new Schema::HostBusAdapter(""));
    root->ReceiveDevice(hba);
    Core::DevicePtr drive(new Schema::PhysicalDrive("pd", 1, PhysicalDriveType::Unassigned, 0));
    hba->ReceiveDevice(drive);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Availability<WriteSetEncryptionDriveOptions>(drive));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Availability<WriteSetEncryptionVolatileKey>(drive));
    Platform::ScriptedDeviceIo io;
    Platform::ScopedServices scope({.deviceIo = &io});
    const Core::OperationReturn result = RunOperation<WriteSetEncryptionDriveOptions>(
        drive, {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_TRUE(io.Calls().empty());
}

// ---- volatile keys on the simulator ----

TEST_F(KeyManagement, AVolumeSwitchedToVolatileKeysReadsSoAndItsBackupFollows) {
    Firmware([](sim::Controller& c) { c.encryption->localKeyManagement = false; });
    Reenumerate();
    LogIn();
    ASSERT_EQ("available", Availability<WriteSetEncryptionDriveOptions>(Volume(1)));
    Core::OperationReturn result = RunOperation<WriteSetEncryptionDriveOptions>(
        Volume(1), {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_FALSE(Core::IsNothingChanged(result));
    // The keys volatile already (the volume's status read afresh, the tree not yet read again):
    // nothing sent, on the volume and on its array, and the result says so.
    for (const auto& [device, id] :
         {std::pair{Volume(1), std::string()},
          std::pair{Schema::FindOwningArray(Volume(1)),
                    Volume(1)->GetAttributeString(ATTR_NAME_UNIQUE_ID)}}) {
        KeyParameters asked = {{ATTR_NAME_VOLATILE_KEY, ATTR_VALUE_VOLATILE_KEY_TRUE}};
        if (!id.empty()) asked.push_back({ATTR_NAME_UNIQUE_ID, id});
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn again =
            RunOperation<WriteSetEncryptionDriveOptions>(device, asked);
        EXPECT_TRUE(again.IsSuccess()) << again.GetStatus();
        EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_VOLATILE_KEYS", Core::WhatWasDoneLine(again));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
    }
    Reenumerate();
    EXPECT_TRUE(Volume(1)->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE));
    EXPECT_TRUE(
        Volume(1)->IsAttributeFalse(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP));

    // Only the backup is offered until there is one.
    auto actions = [&] {
        std::vector<std::string> values;
        const auto capability = WriteSetEncryptionVolatileKey().GetCapability(Volume(1));
        for (const char* value :
             {ATTR_VALUE_VOLATILE_KEY_ACTION_RESTORE, ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE,
              ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP})
            if (capability->FindInstance(ATTR_NAME_VOLATILE_KEY_ACTION, value))
                values.push_back(value);
        return values;
    };
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP}, actions());
    ASSERT_EQ("available", Availability<WriteSetEncryptionVolatileKey>(Volume(1)));
    result = RunOperation<WriteSetEncryptionVolatileKey>(
        Volume(1), {{ATTR_NAME_VOLATILE_KEY_ACTION, ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    Reenumerate();
    EXPECT_TRUE(
        Volume(1)->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP));
    EXPECT_EQ(std::vector<std::string>{ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE}, actions());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              Availability<WriteSetEncryptionCryptoErase>(Volume(1)))
        << "volatile keys are not erased";
}

// ---- local key cache and the boot-password skip ----

class LocalKeyCache : public KeyManagement {
protected:
    void SetUp() override {
        StartWith(configtest::EditedConfig("encryption.json", [](nlohmann::json& c) {
            c["encryption"]["keyManagement"] = "remote";
            c["encryption"]["bootPasswordSet"] = true;
            c["encryption"]["skipControllerPasswordSupported"] = true;
            c["encryption"]["localKeyCache"] = {{"enabled", false}, {"persistent", true}};
        }));
        Firmware([](sim::Controller& c) {
            c.encryption->cacheRetryAttempts = 4;
            c.encryption->cacheRetryInterval = 30;
        });
        Reenumerate();
        LogIn();
    }
    std::uint32_t Control() {
        return Read([](const sim::Controller& c) {
            return (c.encryption->localKeyCacheEnabled ? 1u : 0u) |
                   (c.encryption->localKeyCachePersistent ? 2u : 0u);
        });
    }
    std::pair<std::uint16_t, std::uint16_t> Retries() {
        return Read([](const sim::Controller& c) {
            return std::make_pair(c.encryption->cacheRetryAttempts,
                                  c.encryption->cacheRetryInterval);
        });
    }
};

TEST_F(LocalKeyCache, EnablingKeepsTheOtherBitsAndDisablingClearsThemAll) {
    ASSERT_EQ(2u, Control());
    ASSERT_EQ("available", Availability<WriteSetEncryptionLocalKEKCache>(controller_));
    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result = RunOperation<WriteSetEncryptionLocalKEKCache>(
        controller_, {{ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                       ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x0E}), EncryptionWrites(mark));
    EXPECT_EQ(3u, Control());
    EXPECT_EQ(RetryPair(4, 30), Retries());
    // The cache as the controller holds it, asked for again: nothing sent, and the result says so.
    mark = machine_->Log().Mark();
    result = RunOperation<WriteSetEncryptionLocalKEKCache>(
        controller_, {{ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                       ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE},
                      {ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "4"}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_ENCRYPTION", Core::WhatWasDoneLine(result));
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    result = RunOperation<WriteSetEncryptionLocalKEKCache>(
        controller_, {{ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                       ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_FALSE},
                      {ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "2"}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ(0u, Control());
    EXPECT_EQ(RetryPair(2, 30), Retries());
}

TEST_F(LocalKeyCache, RetryValuesOutsideThePublishedLimitsAreRefused) {
    for (const char* attempts : {"-1", "0", "6", "65537", "three", ""}) {
        SCOPED_TRACE(attempts);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = RunOperation<WriteSetEncryptionLocalKEKCache>(
            controller_, {{ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, attempts}});
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
        EXPECT_EQ(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS,
                  result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
    }
    EXPECT_EQ(RetryPair(4, 30), Retries());
}

TEST_F(LocalKeyCache, TheCurrentRetryCountIsOfferedWithinItsLimits) {
    Firmware([](sim::Controller& c) { c.encryption->cacheRetryAttempts = 9; });
    const auto capability = WriteSetEncryptionLocalKEKCache().GetCapability(controller_);
    const auto on = capability->FindInstance(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE,
                                             ATTR_VALUE_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE_TRUE);
    ASSERT_TRUE(on);
    const auto retries = on->FindCapability(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS);
    ASSERT_TRUE(retries);
    EXPECT_EQ("1", retries->GetAttributeString(ATTR_NAME_MINIMUM_VALUE));
    EXPECT_EQ("5", retries->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    ASSERT_EQ(1u, retries->ChildCount());
    EXPECT_TRUE(on->FindInstance(ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS, "5"));
}

TEST_F(LocalKeyCache, TheSkipTurnsOnlyItsOwnBit) {
    Firmware([](sim::Controller& c) { c.encryption->localKeyCacheEnabled = true; });
    Firmware([](sim::Controller& c) { c.encryption->localKeyCachePersistent = false; });
    Reenumerate();
    ASSERT_EQ("available", Availability<WriteSetEncryptionControllerPasswordSkip>(controller_));
    const struct {
        const char* value;
        std::uint32_t control;
    } rows[] = {{ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_TRUE, 3},
                {ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_FALSE, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        for (const bool again : {false, true}) {
            // Asked again, the skip the controller holds sends nothing and says so.
            const std::uint64_t before = machine_->Log().Mark();
            const Core::OperationReturn result =
                RunOperation<WriteSetEncryptionControllerPasswordSkip>(
                    controller_, {{ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD, row.value}});
            EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
            EXPECT_EQ(again, Core::IsNothingChanged(result));
            EXPECT_EQ(again, EncryptionWrites(before).empty());
            EXPECT_EQ(row.control, Control());
            EXPECT_EQ(RetryPair(4, 30), Retries());
        }
    }
    Firmware([](sim::Controller& c) { c.encryption->localKeyCachePersistent = true; });
    Reenumerate();
    EXPECT_TRUE(
        controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_ENABLED));

    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn missing =
        RunOperation<WriteSetEncryptionControllerPasswordSkip>(controller_, {});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, missing.GetStatus());
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    Firmware([](sim::Controller& c) { c.encryption->cacheRetryAttempts = 0; });
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOCAL_KEYCACHE_RETRIES_ZERO,
              Availability<WriteSetEncryptionControllerPasswordSkip>(controller_));
}

// ---- unlock, rescan, import ----

class LockedVolumes : public KeyManagement {
protected:
    void SetUp() override {
        KeyManagement::SetUp();
        Firmware([](sim::Controller& c) {
            c.encryption->bootPassword = sim::PasswordHash::Of(kBootPassword, 0xB007, 32);
            c.encryption->bootPasswordSet = true;
            c.encryption->locked = true;
            c.encryption->bootUnlockAttempts = 3;
        });
        Reenumerate();
    }
};

TEST_F(LockedVolumes, TheBootPasswordUnlocksWithNobodyLoggedIn) {
    ASSERT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED));
    ASSERT_EQ("available", Availability<WriteSetEncryptionUnlockVolumes>(controller_));
    commontest::LogCapture capture(0x7FFFFFFF);

    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result = RunOperation<WriteSetEncryptionUnlockVolumes>(
        controller_, {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD, "Wrong#Password-1"}});
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(2u, Read([](const sim::Controller& c) { return c.encryption->bootUnlockAttempts; }));

    // Refused unsent: it would spend an attempt on its first 32 bytes.
    mark = machine_->Log().Mark();
    result = RunOperation<WriteSetEncryptionUnlockVolumes>(
        controller_,
        {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD, std::string(kBootPassword) + std::string(20, 'x')}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    mark = machine_->Log().Mark();
    result = RunOperation<WriteSetEncryptionUnlockVolumes>(
        controller_, {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD, kBootPassword}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    const auto writes = machine_->Log().BmicSince(0x1E, mark);
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0x1Au, writes[0].bmicParameter);
    EXPECT_EQ(4096u, writes[0].length);
    Reenumerate();
    EXPECT_FALSE(controller_->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED));
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
    for (const std::string& line : capture.Lines())
        EXPECT_EQ(std::string::npos, line.find("Boot#Password")) << line;
}

TEST_F(LockedVolumes, NoAttemptLeftRefusesTheUnlock) {
    Firmware([](sim::Controller& c) { c.encryption->bootUnlockAttempts = 0; });
    Reenumerate();
    EXPECT_EQ("0",
              controller_->GetAttributeString(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_VOLUME_UNLOCK_ATTEMPTS_EXCEEDED,
              Availability<WriteSetEncryptionUnlockVolumes>(controller_));
}

TEST_F(KeyManagement, AForeignKeyReleasesTheVolumeThatWaitsForIt) {
    LogIn();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_VOLUMES_REQUIRE_KEYS,
              Availability<WriteSetEncryptionForeignLocalKeyImport>(controller_));
    Firmware([](sim::Controller& c) {
        sim::LogicalDrive& ld = c.logicalDrives.at(1);
        ld.encryptionFlags = 0x03;
        ld.foreignKeyName = sim::PasswordHash::Of(kForeignKey, 0xF0E, 32);
    });
    Reenumerate();
    ASSERT_TRUE(Volume(1)->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT));
    ASSERT_EQ("available", Availability<WriteSetEncryptionForeignLocalKeyImport>(controller_));
    commontest::LogCapture capture(0x7FFFFFFF);

    const struct {
        const char* name;
        std::string key;
        const char* status;
    } rows[] = {
        {"longer than the field", std::string(kForeignKey) + std::string(20, 'k'),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"another key", "SomeOtherKeyName", nullptr},
        {"its key", kForeignKey, ATTR_VALUE_STATUS_SUCCESS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = RunOperation<WriteSetEncryptionForeignLocalKeyImport>(
            controller_, {{ATTR_NAME_KEK_NAME, row.key}});
        if (row.status)
            EXPECT_EQ(row.status, result.GetStatus());
        else
            EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ(row.status == ATTR_VALUE_STATUS_ARGUMENT_INVALID ? 0u : 1u,
                  EncryptionWrites(mark).size());
    }
    Reenumerate();
    EXPECT_TRUE(Volume(1)->IsAttributeFalse(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Volume(1)->GetAttributeString(ATTR_NAME_STATUS));
    for (const std::string& line : capture.Lines())
        EXPECT_EQ(std::string::npos, line.find("ForeignKey")) << line;
}

TEST_F(KeyManagement, AKeyRescanFetchesTheKeysVolumesWaitFor) {
    Firmware([](sim::Controller& c) {
        c.encryption->localKeyManagement = false;
        c.logicalDrives.at(1).encryptionFlags = 0x03;
    });
    Reenumerate();
    ASSERT_EQ("available", Availability<WriteSetEncryptionRescanKeys>(controller_));
    const Core::OperationReturn result =
        RunOperation<WriteSetEncryptionRescanKeys>(controller_, {});
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    Reenumerate();
    EXPECT_TRUE(Volume(1)->IsAttributeFalse(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT));

    Firmware([](sim::Controller& c) { c.encryption->localKeyManagement = true; });
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_IN_LOCAL_KEYMANAGER_MODE,
              Availability<WriteSetEncryptionRescanKeys>(controller_));
}

}  // namespace
