// The drive sanitize engine against a simulated controller and its drives: capabilities from the
// controller's identify data and from the drives themselves, starts through the erase table and
// directly, progress on both paths, and starts that must send nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/Sanitize.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Operations::Sanitize;
using Phase = sim::DriveSanitize::Phase;

constexpr std::uint16_t kSanitizeSasHdd = 0;
constexpr std::uint16_t kSasSsd = 1;
constexpr std::uint16_t kSanitizeSataSsd = 2;

constexpr char kSanitizeConfig[] = R"({
  "name": "sanitize",
  "controllers": [
    {"id": "ctl", "model": "ZK RA-840", "serial": "ZKTSANITIZE", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"},
     "drives": [
       {"at": "1I:1:1", "kind": "sas-hdd", "gb": 600},
       {"at": "1I:1:2", "kind": "sas-ssd", "gb": 800},
       {"at": "1I:1:3", "kind": "sata-ssd", "gb": 480}
     ]}
  ]
})";

struct Progress {
    std::string status = "-", eraseStatus = "-", pattern = "-";
    std::uint16_t percent = 999;
};

class SanitizeEngine : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        LoadConfig(kSanitizeConfig);
        Operations::WriteSetCapabilityMask::ResetSwitches();
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
    }
    void TearDown() override {
        Operations::WriteSetCapabilityMask::ResetSwitches();
        SimCommandTest::TearDown();
    }
    void ControllerPath() {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED,
                                            "ATTR_VALUE_CONTROLLER_SANITIZE_SUPPORTED_TRUE");
    }
    void DirectPath() {
        controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                            ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH);
    }
    Common::shared_ptr<Core::Device> Drive(std::uint16_t index) {
        Common::shared_ptr<Core::Device> drive(
            new Schema::PhysicalDrive(PhysicalAddress("ctl", index), index, 0, 0));
        controller_->ReceiveDevice(drive);
        const bool sata = index == kSanitizeSataSsd;
        drive->SetAttributeFromString(ATTR_NAME_PROTOCOL,
                                      sata ? ATTR_VALUE_PROTOCOL_SATA : ATTR_VALUE_PROTOCOL_SAS);
        drive->SetAttributeFromString(ATTR_NAME_INTERFACE, sata ? ATTR_VALUE_INTERFACE_SATA_SSD
                                                           : index == kSasSsd
                                                               ? ATTR_VALUE_INTERFACE_SAS_SSD
                                                               : ATTR_VALUE_INTERFACE_SAS);
        return drive;
    }
    template <class F>
    void OnDrive(std::uint16_t index, F f) {
        OnController("ctl", [&](sim::Controller& c) { f(*c.DriveByIndex(index)); });
    }
    Progress Read(Sanitize& engine, bool probe = false) {
        Progress p;
        mark_ = machine_->Log().Mark();
        engine.ReadProgress(p.status, p.eraseStatus, p.pattern, p.percent, probe);
        return p;
    }
    std::vector<sim::CommandRecord> Sent() const { return machine_->Log().Since(mark_); }
    bool SentOpcode(std::uint8_t opcode) const {
        for (const auto& r : Sent())
            if (!r.cdb.empty() && r.cdb[0] == opcode && !r.bmicOpcode) return true;
        return false;
    }

    Common::shared_ptr<Core::Device> root_, controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(SanitizeEngine, ControllerPathCapabilityFromTheIdentifyData) {
    ControllerPath();
    auto drive = Drive(kSanitizeSasHdd);
    struct Case {
        std::uint8_t support;
        std::uint16_t overwrite, blockErase;
        bool supported, unrestricted;
        std::uint16_t time;
    };
    for (const Case& c :
         {Case{0x87, 0, 0, false, false, 0}, Case{0x17, 0, 0x0030, true, true, 0x30},
          Case{0x01, 0x0040, 0x0030, true, false, 0x40}}) {
        SCOPED_TRACE(int(c.support));
        OnDrive(kSanitizeSasHdd, [&](sim::Drive& d) {
            d.sanitizeSupport = c.support;
            d.overwriteTime = c.overwrite;
            d.blockEraseTime = c.blockErase;
            d.cryptoEraseTime = 0x0101;
            d.sanitizePolicy = 0x05 | 0x20;  // freeze supported, lock freeze, antifreeze error
        });
        Sanitize engine(drive);
        EXPECT_TRUE(engine.controllerSanitize);
        EXPECT_EQ(c.supported, engine.sanitizeSupported);
        EXPECT_EQ((c.support & 1) != 0, engine.overwriteSupported);
        EXPECT_EQ((c.support & 4) != 0, engine.cryptoScrambleSupported);
        EXPECT_EQ(c.unrestricted, engine.unrestrictedSupported);
        EXPECT_EQ(c.time, engine.sanitizeTime);
        EXPECT_EQ(0x0101, engine.cryptoScrambleTime);
        EXPECT_TRUE(engine.freezeLockSupported);
        EXPECT_TRUE(engine.antifreezeError);
        EXPECT_EQ(1, engine.lockState);
    }
    // A failed identify leaves everything off and no lock.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x15));
    Sanitize failed(drive);
    EXPECT_FALSE(failed.sanitizeSupported);
    EXPECT_EQ(0, failed.lockState);
    EXPECT_EQ(0, failed.sanitizeTime);
}

TEST_F(SanitizeEngine, ControllerProgressReadsTheDrivesEraseCode) {
    ControllerPath();
    auto drive = Drive(kSanitizeSasHdd);
    Sanitize engine(drive);
    struct Case {
        std::uint16_t code;
        const char* status;
        const char* eraseStatus;
        const char* pattern;  // "-": untouched
        std::uint16_t percent;
    };
    for (const Case& c :
         {Case{0x3222, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_ERASE_STATUS_ERASING,
               ATTR_VALUE_ERASE_PATTERN_2, 50},
          Case{0x0082, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_ERASE_STATUS_ERASING,
               ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE, 0},
          Case{0x6403, ATTR_VALUE_STATUS_ERASE_COMPLETED, ATTR_VALUE_ERASE_STATUS_COMPLETED, "-",
               100},
          Case{0x00E2, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_ERASE_STATUS_ERASING,
               ATTR_VALUE_ERASE_PATTERN_2, 0},
          Case{0x0A00, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, ATTR_VALUE_ERASE_STATUS_ERASING, "-",
               10},
          Case{0x0021, ATTR_VALUE_STATUS_QUEUED_FOR_ERASE, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE,
               ATTR_VALUE_ERASE_PATTERN_2, 0}}) {
        SCOPED_TRACE(c.code);
        OnController("ctl",
                     [&](sim::Controller& ctl) { ctl.driveEraseCodes[kSanitizeSasHdd] = c.code; });
        const Progress p = Read(engine);
        EXPECT_EQ(c.status, p.status);
        EXPECT_EQ(c.eraseStatus, p.eraseStatus);
        EXPECT_EQ(c.pattern, p.pattern);
        EXPECT_EQ(c.percent, p.percent);
    }
    // A failed read sets the status only.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xE5));
    const Progress p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, p.status);
    EXPECT_EQ("-", p.eraseStatus);
}

TEST_F(SanitizeEngine, ControllerStartWritesOnlyTheDrivesEntryAndRefusesABadTable) {
    ControllerPath();
    Drive(kSanitizeSasHdd);
    auto drive = Drive(kSasSsd);
    OnController("ctl", [](sim::Controller& c) { c.driveEraseCodes[kSanitizeSasHdd] = 0x3222; });
    Sanitize engine(drive);
    Core::OperationReturn result;
    engine.Start(result, 0x0081);
    EXPECT_TRUE(result.IsSuccess());
    OnController("ctl", [](sim::Controller& c) {
        EXPECT_EQ(0x0081, c.driveEraseCodes[kSasSsd]);
        EXPECT_EQ(0x3222, c.driveEraseCodes[kSanitizeSasHdd])
            << "the other entries go back as read";
    });

    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault);
        machine_->ClearFaults();
        OnController("ctl", [](sim::Controller& c) { c.overrides.Clear(); });
        if (fault == 0)
            machine_->Inject(sim::Fault::Reject().OnBmic(0xE5));
        else
            OnController("ctl", [](sim::Controller& c) {
                c.overrides.SetField("ERASE_STATE", "wMaximumPhysicalDevicesSupported", 1);
            });
        mark_ = machine_->Log().Mark();
        Core::OperationReturn refused;
        engine.Start(refused, 0x0021);
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, refused.GetStatus());
        EXPECT_TRUE(machine_->Log().BmicSince(0xE4, mark_).empty());
    }
}

TEST_F(SanitizeEngine, DirectScsiCapabilityAsksTheVendorPageThenTheOperationCodes) {
    DirectPath();
    auto hdd = Drive(kSanitizeSasHdd);
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) {
        d.sanitize.listsVendorPage = false;
        d.sanitize.serviceActions = {1, 2, 3};
    });
    mark_ = machine_->Log().Mark();
    Sanitize plain(hdd);
    std::vector<int> actions;
    for (const auto& r : Sent())
        if (!r.cdb.empty() && r.cdb[0] == 0xA3) actions.push_back(r.cdb[5]);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), actions);
    EXPECT_TRUE(plain.sanitizeSupported && plain.cryptoScrambleSupported &&
                plain.blockEraseSupported && plain.overwriteSupported);
    EXPECT_TRUE(plain.unrestrictedSupported);
    EXPECT_FALSE(plain.qualifiedDrive);

    // A counting vendor page decides alone, by the drive's interface.
    std::vector<std::uint8_t> page(60, 0);
    page[3] = 0x38;
    page[29] = 0x11;  // overwrite time
    page[31] = 0x22;  // block-erase time
    page[33] = 0x33;  // crypto time
    page[42] = 0x0E;
    page[47] = 0x01;
    for (const std::uint16_t index : {kSanitizeSasHdd, kSasSsd}) {
        OnDrive(index, [&](sim::Drive& d) {
            d.sanitize.listsVendorPage = true;
            d.sanitize.vendorPage = page;
        });
    }
    Sanitize overwrite(hdd);
    EXPECT_TRUE(overwrite.qualifiedDrive);
    EXPECT_TRUE(overwrite.overwriteSupported && overwrite.cryptoScrambleSupported);
    EXPECT_FALSE(overwrite.blockEraseSupported);
    EXPECT_FALSE(overwrite.unrestrictedSupported);
    EXPECT_EQ(0x11, overwrite.sanitizeTime);
    EXPECT_EQ(0x33, overwrite.cryptoScrambleTime);
    Sanitize blockErase(Drive(kSasSsd));
    EXPECT_TRUE(blockErase.blockEraseSupported && !blockErase.overwriteSupported);
    EXPECT_TRUE(blockErase.unrestrictedSupported);
    EXPECT_EQ(0x22, blockErase.sanitizeTime);
}

TEST_F(SanitizeEngine, DirectScsiStartAndProgress) {
    DirectPath();
    auto drive = Drive(kSanitizeSasHdd);
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) { d.sanitize.serviceActions = {1, 2, 3}; });
    Sanitize engine(drive);
    struct Case {
        std::uint16_t code;
        std::uint8_t method;
        bool unrestricted;
    };
    for (const Case& c :
         {Case{0xA8, 2, true}, Case{0x90, 1, false}, Case{0x20, 1, false}, Case{0x80, 3, false}}) {
        SCOPED_TRACE(c.code);
        Core::OperationReturn result(ATTR_VALUE_STATUS_FAILURE);
        engine.Start(result, c.code);
        EXPECT_TRUE(result.IsSuccess());
        OnDrive(kSanitizeSasHdd, [&](sim::Drive& d) {
            EXPECT_EQ(c.method, d.sanitize.method);
            EXPECT_EQ(c.unrestricted, d.sanitize.unrestricted);
        });
    }

    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) { d.sanitize.progress = 0x8000; });
    Progress p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, p.status);
    EXPECT_EQ(ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN, p.pattern);
    EXPECT_EQ(50, p.percent);
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) { d.sanitize.progress = 0xFFFF; });
    EXPECT_EQ(100, Read(engine).percent);

    // A restricted failure: the reenumeration reader only reports it; asked to probe, the
    // refused exit marks it restricted.
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) {
        d.sanitize.phase = Phase::Failed;
        d.sanitize.unrestricted = false;
    });
    p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_STATUS_ERASE_FAILED, p.status);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED, p.eraseStatus);
    EXPECT_FALSE(SentOpcode(0x48));
    p = Read(engine, true);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED, p.eraseStatus);
    // (The refused exit's own sense was delivered with it; the drive keeps no copy.)
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) {
        d.sanitize.unrestricted = true;
        d.pendingSense.clear();
    });
    p = Read(engine, true);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED, p.eraseStatus);
    OnDrive(kSanitizeSasHdd, [](sim::Drive& d) { EXPECT_EQ(Phase::Idle, d.sanitize.phase); });
}

TEST_F(SanitizeEngine, DirectAtaCapabilityStartAndProgress) {
    DirectPath();
    auto drive = Drive(kSanitizeSataSsd);
    OnDrive(kSanitizeSataSsd, [](sim::Drive& d) { d.sanitize.identifyWord59 = 0xA000; });
    Sanitize engine(drive);
    EXPECT_TRUE(engine.blockEraseSupported && engine.cryptoScrambleSupported);
    EXPECT_FALSE(engine.overwriteSupported);
    EXPECT_TRUE(engine.unrestrictedSupported);

    Core::OperationReturn result;
    engine.Start(result, 0xA8);
    EXPECT_TRUE(result.IsSuccess()) << result.GetStatus();
    OnDrive(kSanitizeSataSsd, [](sim::Drive& d) {
        EXPECT_EQ(0x12, d.sanitize.method);
        EXPECT_TRUE(d.sanitize.unrestricted);
        d.sanitize.progress = 0x4000;
    });
    Progress p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, p.status);
    EXPECT_EQ(25, p.percent);
    OnDrive(kSanitizeSataSsd, [](sim::Drive& d) { d.sanitize.phase = Phase::Completed; });
    p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, p.status);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_COMPLETED, p.eraseStatus);

    OnDrive(kSanitizeSataSsd, [](sim::Drive& d) {
        d.sanitize.phase = Phase::Failed;
        d.sanitize.unrestricted = false;
    });
    p = Read(engine);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED, p.eraseStatus);
    std::size_t sanitizeCommands = 0;
    for (const auto& r : Sent())
        if (r.ataCommand && *r.ataCommand == 0xB4) ++sanitizeCommands;
    EXPECT_EQ(1u, sanitizeCommands) << "no CLEAR SANITIZE OPERATION FAILED while reading";
    p = Read(engine, true);
    EXPECT_EQ(ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED, p.eraseStatus);
}

TEST_F(SanitizeEngine, ADirectStartThatCannotSendFailsAndSendsNothing) {
    auto drive = Drive(kSanitizeSasHdd);
    // Not a direct-access family.
    Sanitize noFamily(drive);
    EXPECT_FALSE(noFamily.directAccess);
    EXPECT_EQ(3, noFamily.lockState);
    mark_ = machine_->Log().Mark();
    Core::OperationReturn result;
    noFamily.Start(result, 0xA8);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_TRUE(Sent().empty());

    // The switch off.
    DirectPath();
    Operations::WriteSetCapabilityMask::SanitizeSupport = false;
    Sanitize switchedOff(drive);
    EXPECT_FALSE(switchedOff.directAccess);
    // An interface the engine does not serve.
    Operations::WriteSetCapabilityMask::ResetSwitches();
    drive->SetAttributeFromString(ATTR_NAME_INTERFACE, "ATTR_VALUE_INTERFACE_SAS_UNKNOWN");
    Sanitize unknown(drive);
    mark_ = machine_->Log().Mark();
    Core::OperationReturn other;
    unknown.Start(other, 0xA8);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, other.GetStatus());
    EXPECT_TRUE(Sent().empty());
}

TEST(SanitizeModels, QualifiedByModelText) {
    Sanitize none(Common::shared_ptr<Core::Device>{});
    EXPECT_TRUE(none.IsQualifiedDrive("KVS0480SA01"));
    EXPECT_TRUE(none.IsQualifiedDrive("ZL  KVS0480SA01   "));
    EXPECT_FALSE(none.IsQualifiedDrive(" ZL KVS0480SA01"));
    EXPECT_FALSE(none.IsQualifiedDrive("KVS0480SA01 "));
    EXPECT_FALSE(none.IsQualifiedDrive(""));
    EXPECT_EQ(100, Sanitize::DirectPercent(0xFFFF));
    EXPECT_EQ(50, Sanitize::DirectPercent(0x8000));
    EXPECT_EQ(0, Sanitize::DirectPercent(0));
}

}  // namespace
