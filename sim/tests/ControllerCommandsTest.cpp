// The library's BMIC command classes against the simulated controllers: every status read the
// controller, logical-drive and physical-drive reads send, the event drain, the first-block
// updates. Reply fields are checked at literal offsets of the firmware structures, so a field the
// simulator puts in the wrong place cannot hide behind the catalogue agreeing with itself; every
// read pass is checked to have sent nothing that changes state.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/LogicalDriveFirstBlock.h"
#include "COMMANDMOD/core/src/events/ControllerEventDrain.h"
#include "COMMON/src/ByteOrder.h"
#include "VELDMOD/core/tests/TestDevices.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

template <class Command>
Bytes Reply(const Command& c) {
    return Bytes(c.GetBytes(), c.GetBytes() + c.GetBufferSize());
}

// Runs a command and answers its reply (empty, with a failure, when it did not succeed).
template <class Command>
Bytes Send(Command& c, BMICDevice& device) {
    const bool ok = c.Execute(device);
    EXPECT_TRUE(ok) << "scsi status " << int(c.GetScsiStatus()) << " command status "
                    << c.GetCommandStatus();
    return ok ? Reply(c) : Bytes();
}

class SimControllerCommands : public SimCommandTest {
protected:
    void SetUp() override { Load("status.json"); }
    std::uint32_t Signature(const std::string& controller) {
        std::uint32_t s = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers) {
                if (c->id == controller) s = c->configurationSignature;
            }
        });
        return s;
    }
};

// The reads of a controller information pass, each checked at a few literal offsets.
TEST_F(SimControllerCommands, ControllerReadsAnswerTheConfiguredState) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    const auto mark = machine_->Log().Mark();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"17 maintenance",
         [&] {
             SenseControllerCommand<SenseMaintenanceTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(512u, d.size());
             EXPECT_EQ(128, Common::GetLe16(d, 266));   // wMaximumPhysicalDevicesSupported
             EXPECT_EQ(512u, Common::GetLe32(d, 268));  // dwTotalStructureLength
             EXPECT_EQ(0, d[8]);                        // no drive identifying
         }},
        {"59 expansion ability",
         [&] {
             SenseControllerCommand<SenseExpansionAbilityTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_GE(d.size(), 52u);
             EXPECT_EQ(0x0Fu, Common::GetLe32(d, 0));  // expansion, migrations, extension
             EXPECT_EQ(4096u * 1024,
                       Common::GetLe32(d, 4));  // dwExpansionMemorySize: the backed cache
             EXPECT_EQ(32, Common::GetLe16(
                               d, 42));  // wMaximumLogicalDevicesSupported (the configuration's 32)
             EXPECT_EQ(512u, Common::GetLe32(d, 44));
         }},
        {"65 bus parameters of box 0",
         [&] {
             SenseControllerCommand<SenseBusParametersTrait> c(0);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1537u, d.size());
             EXPECT_EQ(0x0D, d[0]);
             EXPECT_EQ("ZK CAGE 8", Text(d, 16, 16));
             EXPECT_EQ("1.12", Text(d, 32, 4));
             EXPECT_EQ(1, d[36]);  // bInquiryValid
             EXPECT_EQ(0x1Fu,
                       Common::GetLe32(d, 37));      // dwInstalledDriveMap: drives 0-4 sit in 1I:1
             EXPECT_EQ(1, d[105]);                   // bPhysicalBox
             EXPECT_EQ(0, d[107]);                   // no alarm
             EXPECT_EQ(0x0B, d[109]);                // fan, temperature and power bits valid
             EXPECT_EQ(0, Common::GetLe16(d, 128));  // internal
             EXPECT_EQ("1I", Text(d, 214, 2));
             EXPECT_EQ(0x1F, d[216]);  // pbBigInstalledDriveMap
             EXPECT_EQ(8, d[266]);     // bBayCount
             EXPECT_EQ("ZKCAGE0001", Text(d, 268, 40));
             EXPECT_EQ(1, d[324]);  // bSEPCount
             EXPECT_EQ(
                 8, Common::GetLe16(d, 341));  // wSEPDeviceNumbers[0]: the SEP after eight drives
             EXPECT_EQ(1537u, Common::GetLe32(d, 412));
             EXPECT_EQ("1I", Text(d, 1210, 8));  // bLongConnectorName
         }},
        {"65 bus parameters of the external box",
         [&] {
             SenseControllerCommand<SenseBusParametersTrait> c(1);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1537u, d.size());
             EXPECT_EQ(0x0001, Common::GetLe16(d, 128));  // external
             EXPECT_EQ(0x18, d[107]);  // fan degraded (bit 4), power supply alarm (bit 3)
             EXPECT_EQ(0x01, d[108]);  // temperature warning
             EXPECT_EQ(0xE0u, Common::GetLe32(d, 37));  // drives 5-7
             EXPECT_EQ(9, Common::GetLe16(d, 341));
         }},
        {"65 a box index without a box",
         [&] {
             SenseControllerCommand<SenseBusParametersTrait> c(2);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1537u, d.size());
             EXPECT_EQ(0, d[36]);
             EXPECT_EQ(0, d[266]);
             EXPECT_EQ(0, d[267]);
         }},
        {"70 surface status",
         [&] {
             SenseControllerCommand<SenseSurfaceStatusTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(7168u, d.size());
             EXPECT_EQ(3, Common::GetLe16(d, 100));  // wSurfaceDelay
             EXPECT_EQ(7168u, Common::GetLe32(d, 1422));
             EXPECT_EQ(32, Common::GetLe16(d, 1426));
             EXPECT_EQ(128, Common::GetLe16(d, 1428));
             // The fixed length covers every offset field: each names an area of the reply, even
             // at 32 logical drives.
             ASSERT_EQ(1466u, Common::GetLe32(d, 1430));
             for (const std::size_t at : {1394, 1398, 1402, 1406, 1410, 1414, 1418, 1434, 1438,
                                          1442, 1450, 1454, 1458, 1462}) {
                 SCOPED_TRACE(at);
                 EXPECT_GE(Common::GetLe32(d, at), 1466u);
                 EXPECT_LT(Common::GetLe32(d, at), Common::GetLe32(d, 1422));
             }
         }},
        {"72 monitoring status",
         [&] {
             SenseControllerCommand<SenseMNPStatusTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(16u, d.size());
             EXPECT_EQ(0, Common::GetLe16(d, 6));
         }},
        {"5C backplanes: one UBM backplane for the cage with an NVMe drive",
         [&] {
             SenseControllerCommand<BackplaneInfoTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(4096u, d.size());
             EXPECT_EQ(1, d[1]);                     // bNumberOfBackplanes
             EXPECT_EQ(117, Common::GetLe16(d, 2));  // wPageLength
             EXPECT_EQ(1, d[4 + 4]);                 // bBoxNumber
             EXPECT_EQ(8, d[4 + 5]);                 // bTotalBayCount
             EXPECT_EQ("ZK CAGE 8", Text(d, 4 + 12, 40));
         }},
        {"78 temperature sensors",
         [&] {
             SenseSensorInfoTemps c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1516u, d.size());
             EXPECT_EQ(3u, Common::GetLe32(d, 0));  // inlet, ASIC, cache
             EXPECT_EQ(1, d[12 + 47 + 10]);         // second record: ASIC
             EXPECT_EQ(45u, Common::GetLe32(d, 12 + 47 + 4));
             EXPECT_NE(0, Common::GetLe16(d, 12 + 47 + 13));
             EXPECT_EQ(6, d[12 + 2 * 47 + 10]);  // third record: cache
         }},
        {"83 backplane discovery, current",
         [&] {
             SenseBPDiscoveryProtocolClass<
                 SenseControllerCommand<SenseBPDiscoveryProtocolGetCurrentTrait>,
                 SenseBPDiscoveryProtocolGetCurrentTrait, 0>
                 c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(98u, d.size());
             EXPECT_EQ(9, d[0]);  // entries up to 2E, connection number 8
             EXPECT_EQ(6, d[1]);
             EXPECT_EQ(2, d[2 + 1]);  // SGPIO found on 1I
         }},
        {"D4 online firmware activation status",
         [&] {
             SenseOFAClass<SenseControllerCommand<SenseOFAInitiateStatusTrait>,
                           SenseOFAInitiateStatusTrait, 3>
                 c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(16u, d.size());
             EXPECT_EQ(0xFF, d[0])
                 << "idle: not running (0 would read as an unknown, active state)";
             SenseOFAClass<SenseControllerCommand<SenseOFAValidateTrait>, SenseOFAValidateTrait, 1>
                 v;
             EXPECT_EQ(0, Send(v, ctl).at(0));
         }},
        {"80 management interfaces",
         [&] {
             SenseI2CInfo i2c;
             EXPECT_EQ(0xDE, Send(i2c, ctl).at(0));
             SenseMCTPInfo mctp;
             EXPECT_EQ(0x08, Send(mctp, ctl).at(0));
             SenseOOBMessageInterface oob;
             const Bytes d = Send(oob, ctl);
             ASSERT_EQ(256u, d.size());
             EXPECT_EQ(1, d[0]);
             EXPECT_EQ(0xDE, d[2]);
             EXPECT_EQ(1, d[4]);
         }},
        {"EE / ED power",
         [&] {
             GetPowerMode mode;
             const Bytes d = Send(mode, ctl);
             ASSERT_EQ(17u, d.size());
             EXPECT_EQ(4u, Common::GetLe32(d, 0));  // performant
             EXPECT_EQ(4u, Common::GetLe32(d, 4));
             GetDefaultPowerMode def;
             EXPECT_EQ(4, Send(def, ctl).at(0));
             GetTotalBoardPower power;
             EXPECT_EQ(16250u, Common::GetLe32(Send(power, ctl), 0));
         }},
        {"7B validation remaining",
         [&] {
             GetValidationRemaining c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(8u, d.size());
             EXPECT_EQ(0u, Common::GetLe64(d, 0));
         }},
        {"82 manufacturing data, default layout",
         [&] {
             GetManufacturingData c(0);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(256u, d.size());
             EXPECT_EQ(0x50, d[0]);
             EXPECT_EQ("ZKT0STATUS1", Text(d, 8, 15));
             EXPECT_EQ(1, d[50]);
         }},
        {"43 local NVRAM of a CISS controller",
         [&] {
             SenseControllerCommand<GantrelLocalNVRAMTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1024u, d.size());
             EXPECT_EQ(Signature("ctl1"), Common::GetLe32(d, 6));  // dwGlobalConfigurationSignature
             EXPECT_EQ(2, d[416]);                                 // bPCISlot
             std::uint16_t sum = 0;
             for (std::size_t i = 0; i < 1024; i += 2)
                 sum = static_cast<std::uint16_t>(sum + Common::GetLe16(d, i));
             EXPECT_EQ(0, sum);
         }},
        {"E3 hardware security update",
         [&] {
             SenseControllerCommand<HardwareSecurityUpdateTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(128u, d.size());
             EXPECT_EQ(1, d[1]);  // bWriteCacheEnabled
         }},
        {"27 deferred update status",
         [&] {
             SenseControllerCommand<SenseDeferredUpdateStatusTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(156u, d.size());
             EXPECT_EQ(44u, Common::GetLe32(d, 0));
             EXPECT_EQ(0u, Common::GetLe32(d, 4));  // nothing pending
             EXPECT_EQ(112u, Common::GetLe32(d, 44));
         }},
        {"A8 performance sample",
         [&] {
             SamplePMSData c(0);
             const Bytes d = Send(c, ctl);
             EXPECT_EQ(100u, Common::GetLe32(d, 4));  // dwStructureVersion
             EXPECT_EQ(88u + 32 * 64 + 128 * 52, Common::GetLe32(d, 72));
             EXPECT_EQ(88u + 32 * 64 + 128 * 52, d.size());  // the self-sizing read fetched it all
             EXPECT_EQ(88u + 32 * 64, c.GetPhysicalOffset());
             EXPECT_EQ(0x3u, Common::GetLe32(d, 8));  // dwVolumeMask: logical drives 0 and 1
         }},
        {"E5 erase progress",
         [&] {
             SenseControllerCommand<SenseDriveEraseProgressTrait> c;
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1024u, d.size());
             const std::uint32_t physical = Common::GetLe32(d, 0);
             EXPECT_EQ(24u, physical);
             EXPECT_EQ(physical + 2u * 128, Common::GetLe32(d, 4));
             EXPECT_EQ(128, Common::GetLe16(d, 8));
             EXPECT_EQ(32, Common::GetLe16(d, 10));
             EXPECT_NE(0u, Common::GetLe32(d, 16));       // the erase-code arrays are present
             EXPECT_EQ(0, Common::GetLe16(d, physical));  // drive 0: nothing queued
         }},
        {"77 debug log: size, chunks",
         [&] {
             std::uint8_t size[4] = {};
             SenseDebugLogInfo query(2, std::uint8_t{0}, size, 4);
             ASSERT_TRUE(query.Execute(ctl));
             const std::uint32_t n = Common::GetLe32(Bytes(size, size + 4), 0);
             ASSERT_GT(n, 10u);
             std::vector<std::uint8_t> log(n);
             SenseDebugLogInfo first(2, std::uint32_t{0}, log.data(), 10);
             SenseDebugLogInfo rest(2, std::uint32_t{10}, log.data() + 10, n - 10);
             ASSERT_TRUE(first.Execute(ctl));
             ASSERT_TRUE(rest.Execute(ctl));
             EXPECT_EQ("ZK firmware 4.02 started", std::string(log.begin(), log.begin() + 24));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
}

TEST_F(SimControllerCommands, FeaturePagesFollowTheControllerAndTheIdentifyFlags) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    SenseControllerCommand<IdentifyControllerTrait> identify;
    const Bytes id = Send(identify, ctl);
    ASSERT_GE(id.size(), 1024u);
    EXPECT_EQ(0x00100000u, Common::GetLe32(id, 184) & 0x00100000u);  // extended flags valid
    EXPECT_GT(Common::GetLe32(id, 240), 268u);
    EXPECT_EQ(0x80000000u, Common::GetLe32(id, 268));  // feature pages

    GetSenseFeaturePages pages;
    const Bytes d = Send(pages, ctl);
    ASSERT_EQ(1024u, d.size());
    EXPECT_EQ(0xFF, d[0]);
    EXPECT_EQ(0xFF, d[1]);
    const std::uint16_t total = Common::GetLe16(d, 2);
    ASSERT_GE(total, 8u);
    ASSERT_LE(total, 1024u);
    // Walk the pages as the library does: header, page length, step.
    std::map<int, std::size_t> found;  // page << 8 | sub-page -> offset
    for (std::size_t at = 4; at + 4 <= total; at += 4 + Common::GetLe16(d, at + 2))
        found[d[at] << 8 | d[at + 1]] = at;
    ASSERT_TRUE(found.count(0x0901));
    EXPECT_EQ(0x07, d[found[0x0901] + 4]);  // performant, low, low automated
    ASSERT_TRUE(found.count(0x0101));
    EXPECT_EQ(0x14, d[found[0x0101] + 4]);  // cache operations, backup-power status supported
    ASSERT_TRUE(found.count(0x0E07));
    EXPECT_EQ(19, Common::GetLe16(d, found[0x0E07] + 2));
    EXPECT_EQ(0x87, d[found[0x0E07] + 4]);  // connector 0 allows 0, 1, 2 and 7
    ASSERT_TRUE(found.count(0x0401));
    EXPECT_EQ(0x01, d[found[0x0401] + 4]);  // expansion

    // One page asked by selector.
    GetSenseFeaturePages one(0x09010000);
    const Bytes p = Send(one, ctl);
    EXPECT_EQ(4 + 7, Common::GetLe16(p, 2));
    EXPECT_EQ(0x09, p[4]);

    // A controller without feature pages says so and rejects the read.
    ConcreteBMICDevice ctl2 = Bmic("ctl2", 64, 256);
    SenseControllerCommand<IdentifyControllerTrait> identify2;
    EXPECT_EQ(0u, Common::GetLe32(Send(identify2, ctl2), 268));
    GetSenseFeaturePages none;
    EXPECT_FALSE(none.Execute(ctl2));
    EXPECT_EQ(2, none.GetScsiStatus());
}

TEST_F(SimControllerCommands, CacheStatusFollowsTheConfiguredCacheAndBackup) {
    struct Case {
        const char* controller;
        std::uint16_t maxLogical, maxPhysical;
        std::uint32_t status;          // dwStatus at 32
        std::uint16_t disableCode;     // at 36
        std::uint16_t batteryStatus;   // at 42
        std::uint8_t shift;            // at 217
        std::uint16_t total;           // at 38
        std::uint8_t backupPower;      // at 232
        std::uint8_t backupType;       // at 256: 1 supercapacitor, 2 battery
        std::uint8_t supercapDegrees;  // 66h, at 1222
    };
    const Case cases[] = {
        // 4 GiB, battery charged: configured; 4194304 KiB shifted by 7.
        {"ctl1", 32, 128, 0x1, 0, 1, 7, 32768, 3, 2, 0},
        // 8 GiB flash-backed, capacitor charging: temporarily disabled, code 12.
        {"ctl2", 64, 256, 0x10003, 12, 0, 8, 32768, 2, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        ConcreteBMICDevice ctl = Bmic(c.controller, c.maxLogical, c.maxPhysical);
        SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
        const Bytes d = Send(status, ctl);
        ASSERT_GE(d.size(), 512u);
        EXPECT_EQ(d.size(),
                  Common::GetLe32(d, 16));  // the self-sizing length covers the extended maps
        EXPECT_EQ(c.status, Common::GetLe32(d, 32));
        EXPECT_EQ(c.disableCode, Common::GetLe16(d, 36));
        EXPECT_EQ(c.total, Common::GetLe16(d, 38));
        EXPECT_EQ(c.shift, d[217]);
        EXPECT_EQ(1, Common::GetLe16(d, 40));  // wBatteryCount
        EXPECT_EQ(c.batteryStatus, Common::GetLe16(d, 42));
        EXPECT_EQ(1, d[210]);                   // bBoardPresent
        EXPECT_EQ(1, Common::GetLe16(d, 228));  // wInstalledBatteries
        EXPECT_GT(Common::GetLe32(d, 24),
                  228u);  // dwFixedStructureLength: installed batteries valid
        EXPECT_EQ(c.backupPower, d[232]);
        EXPECT_EQ(c.backupType, d[256]);
        // The fixed length (512) covers the extended cache-disabled map's offset field.
        EXPECT_GE(Common::GetLe16(d, 9), 512u);
        EXPECT_LE(Common::GetLe16(d, 9) + (c.maxLogical + 7u) / 8u, d.size());
        SenseControllerCommand<SenseSubsystemInformationTrait> subsystem;
        const Bytes s = Send(subsystem, ctl);
        EXPECT_EQ(45, s[1220]);  // controller
        EXPECT_EQ(40, s[1221]);  // cache module
        EXPECT_EQ(c.supercapDegrees, s[1222]);
    }
    // The ctl1 split: a quarter reads.
    ConcreteBMICDevice ctl = Bmic("ctl1");
    SenseControllerCommand<SenseControllerCacheConfigStatusTrait> status;
    const Bytes d = Send(status, ctl);
    EXPECT_EQ(25, d[224]);
    EXPECT_EQ(75, d[225]);
    EXPECT_EQ(Common::GetLe16(d, 38) / 4, Common::GetLe16(d, 4));  // wReadCacheSize

    // The SSD caching unit: RAM information; a unit that is no cache volume is refused.
    SenseControllerCacheRamInfo ram;
    const Bytes r = Send(ram, ctl);
    EXPECT_EQ(39, Common::GetLe16(r, 0));
    EXPECT_EQ(1, r[2]);
    SenseControllerCacheConfigSettings settings(0);
    EXPECT_FALSE(settings.Execute(ctl));

    // A cache unit (7) of a primary (0): settings for the cache unit, statistics for either.
    OnController("ctl1", [](sim::Controller& c) {
        sim::LogicalDrive cache;
        cache.number = 7;
        cache.config = c.logicalDrives.at(0).config;
        cache.ssdCache = sim::SsdCacheUnit{};
        cache.ssdCache->primary = 0;
        cache.ssdCache->dirtyLines = 7;
        c.logicalDrives[7] = std::move(cache);
    });
    SenseControllerCacheConfigSettings cacheSettings(7);
    const Bytes cs = Send(cacheSettings, ctl);
    EXPECT_EQ(0, Common::GetLe16(cs, 5));  // wPrimaryLUN
    EXPECT_EQ(128u, Common::GetLe32(cs, 7));
    SenseControllerCacheConfigStatistics primaryStatistics(0);
    const Bytes ps = Send(primaryStatistics, ctl);
    EXPECT_EQ(1, ps[3]);  // good
    EXPECT_EQ(7u, Common::GetLe32(ps, 4));
    SenseControllerCacheConfigSettings primarySettings(0);
    EXPECT_FALSE(primarySettings.Execute(ctl)) << "settings name the cache unit";
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> primaryConfig(0);
    const Bytes pc = Send(primaryConfig, ctl);
    EXPECT_EQ(0x02, pc[268]);                // bLUCacheBits: a primary
    EXPECT_EQ(7, Common::GetLe16(pc, 271));  // its cache unit

    // A destroy ends the pair; a create (write-back, 256 KiB lines) makes it again, a second
    // one is refused; deleting the primary (51h without drives) ends it too.
    auto paired = [&] {
        bool unit = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->id == "ctl1") unit = c->logicalDrives.at(7).ssdCache.has_value();
        });
        return unit;
    };
    SetSSDCacheDestroy destroy(2, 7);
    EXPECT_TRUE(destroy.Execute(ctl));
    EXPECT_FALSE(paired());
    SetSSDCacheConfigCreate::Buffer request;
    std::memset(request.Bytes(), 0, request.ByteSize());
    request.Bytes()[3] = 1;                                                  // hashing
    request.Bytes()[4] = 3;                                                  // write-back
    Common::PutLe32(std::span<std::uint8_t>(request.Bytes(), 512), 7, 512);  // line blocks
    SetSSDCacheConfigCreate create(request, 7);
    EXPECT_TRUE(create.Execute(ctl));
    SetSSDCacheConfigCreate twice(request, 7);
    EXPECT_FALSE(twice.Execute(ctl)) << "the volumes are paired already";
    SenseControllerCacheConfigSettings created(7);
    const Bytes cr = Send(created, ctl);
    EXPECT_EQ(3, cr[4]);
    EXPECT_EQ(512u, Common::GetLe32(cr, 7));
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>::Buffer none;
    std::memset(none.Bytes(), 0, none.ByteSize());
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> remove(none, 0);
    EXPECT_TRUE(remove.Execute(ctl));
    EXPECT_FALSE(paired());
}

TEST_F(SimControllerCommands, LogicalAndPhysicalDriveReads) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    const auto mark = machine_->Log().Mark();

    // 55: no transformation runs, so the original configuration is the current one.
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> current(0);
    SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> original(0);
    EXPECT_EQ(Send(current, ctl), Send(original, ctl));

    // 5D: the RAID 1 pairs drives 0 and 1; the RAID 0 names its group.
    SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> pairs(0);
    const Bytes m = Send(pairs, ctl);
    ASSERT_EQ(1536u, m.size());
    EXPECT_EQ(1, Common::GetLe16(m, 0));
    EXPECT_EQ(0, Common::GetLe16(m, 2));
    EXPECT_EQ(1536u, Common::GetLe32(m, 516));

    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"84 extended drive data",
         [&] {
             GetExtendedDriveData c(2, 0);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(26u, d.size());
             EXPECT_EQ("ZS", Text(d, 0, 2));
             EXPECT_EQ("ZPZK SAS SSD", Text(d, 13, 12));
         }},
        {"A0 monitoring statistics",
         [&] {
             SenseMNPStatistics c(0, 0, 0);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(512u, d.size());
             EXPECT_EQ("ZKST00001", Text(d, 0, 20));
             EXPECT_EQ("ZK SAS10K 600", Text(d, 28, 40));
             EXPECT_EQ(20000u * 60, Common::GetLe32(d, 68));
             // Since the last reset: the hours of the current day; no third set.
             SenseMNPStatistics reset(0, 1, 2);
             EXPECT_EQ(20000u % 24 * 60, Common::GetLe32(Send(reset, ctl), 68));
             SenseMNPStatistics unknown(0, 2, 2);
             EXPECT_FALSE(unknown.Execute(ctl));
         }},
        {"A6 error log of a healthy and of a failed drive",
         [&] {
             SensePhysicalDriveCommand<GetSerialSCSIPhysicalDriveErrorLogTrait, 0> healthy(0);
             const Bytes h = Send(healthy, ctl);
             ASSERT_EQ(1536u, h.size());
             EXPECT_EQ(20, h[0]);                   // bEntrySize
             EXPECT_EQ(0u, Common::GetLe32(h, 4));  // dwErrorsLogged
             SensePhysicalDriveCommand<GetSerialSCSIPhysicalDriveErrorLogTrait, 0> failed(7);
             const Bytes f = Send(failed, ctl);
             EXPECT_EQ(1u, Common::GetLe32(f, 4));
             EXPECT_EQ(0x28, f[8 + 1]);  // the READ that failed
             EXPECT_EQ(0x03, f[8 + 4]);  // medium error
         }},
        {"92 special inquiry of a drive and of a SEP",
         [&] {
             SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> drive(0);
             const Bytes d = Send(drive, ctl);
             ASSERT_EQ(802u, d.size());
             EXPECT_EQ(3u, Common::GetLe32(d, 0));
             EXPECT_EQ(0x00, d[14]);  // a disk
             EXPECT_EQ("ZK SAS10K 600", Text(d, 14 + 16, 16));
             EXPECT_EQ(0x80, d[280 + 1]);  // the serial number page
             EXPECT_EQ("ZKST00001", Text(d, 280 + 4, d[280 + 3]));
             SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> sep(8);
             EXPECT_EQ(0x0D, Send(sep, ctl).at(14));  // enclosure services
         }},
        {"AA NVMe health of the NVMe drive",
         [&] {
             SensePhysicalDriveCommand<ReadNVMELogPagesTrait, 0> c(4);
             const Bytes d = Send(c, ctl);
             ASSERT_EQ(1024u, d.size());
             EXPECT_EQ(273 + 41, Common::GetLe16(d, 1));  // wCompositeTemperature, kelvin
             EXPECT_EQ(11, d[5]);                         // bPercentageUsed
             EXPECT_EQ(1200u, Common::GetLe32(d, 128));   // power-on hours
             SensePhysicalDriveCommand<ReadNVMELogPagesTrait, 0> sas(0);
             EXPECT_FALSE(sas.Execute(ctl));  // not an NVMe drive
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty()) << LogText(*machine_);
    // The physical-drive commands carried the drive index in the parameter's top byte.
    const auto sent = machine_->Log().BmicSince(0x84, mark);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x02000000u, sent[0].bmicParameter);
}

TEST_F(SimControllerCommands, LargeControllersAppendExtendedAreas) {
    // ctl2 takes 64 logical and 256 physical drives: the maps and arrays beyond 32 and 128 follow
    // the fixed part, and the self-sizing reads fetch them.
    ConcreteBMICDevice ctl = Bmic("ctl2", 64, 256);
    SenseControllerCommand<SenseMaintenanceTrait> maintenance;
    const Bytes m = Send(maintenance, ctl);
    ASSERT_EQ(512u + 256, m.size());
    EXPECT_EQ(512, Common::GetLe16(m, 264));  // wOffsetToExtendedMaintenanceFlags
    EXPECT_EQ(768u, Common::GetLe32(m, 268));
    SenseControllerCommand<SenseExpansionAbilityTrait> expansion;
    const Bytes e = Send(expansion, ctl);
    EXPECT_EQ(512u + 64, e.size());
    EXPECT_EQ(512, Common::GetLe16(e, 40));
    SenseControllerCommand<SenseBusParametersTrait> bus(0);
    const Bytes b = Send(bus, ctl);
    EXPECT_EQ(1537u + 3 * 32, b.size());
    EXPECT_EQ(1537, Common::GetLe16(b, 405));
    // Surface status: 45 bytes per logical and 12 per physical drive after the fixed part.
    SenseControllerCommand<SenseSurfaceStatusTrait> surface;
    const Bytes s = Send(surface, ctl);
    EXPECT_EQ(1466u + 45 * 64 + 12 * 256, s.size());
    EXPECT_EQ(s.size(), Common::GetLe32(s, 1422));
    EXPECT_EQ(s.size() - 4 * 64, Common::GetLe32(s, 1462));  // the completion times come last
    // Logical-drive status: the five maps, the spare-to-replace words, the rebuild percentages
    // and the remap counts after the structure.
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(0);
    const Bytes l = Send(status, ctl);
    EXPECT_EQ(3584u + 5 * 32 + 5 * 256, l.size());
    EXPECT_EQ(3584 + 5 * 32 + 3 * 256, Common::GetLe16(l, 1014));
    EXPECT_EQ(3584, Common::GetLe16(l, 1004));
    EXPECT_EQ(3584 + 5 * 32, Common::GetLe16(l, 1012));
    EXPECT_EQ(3584 + 5 * 32 + 2 * 256, Common::GetLe16(l, 1016));
    EXPECT_EQ(0xFF, l[987]) << "no drive rebuilding";
    EXPECT_EQ(0xFFFF, Common::GetLe16(l, 1002));
}

TEST_F(SimControllerCommands, DebugLogClearIsAStateChange) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    const auto mark = machine_->Log().Mark();
    std::uint8_t scratch[4] = {};
    SenseDebugLogInfo clear(2, std::uint8_t{2}, scratch, 4);
    ASSERT_TRUE(clear.Execute(ctl));
    EXPECT_EQ(1u, machine_->Log().StateChangesSince(mark).size());
    std::uint8_t size[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    SenseDebugLogInfo query(2, std::uint8_t{0}, size, 4);
    ASSERT_TRUE(query.Execute(ctl));
    EXPECT_EQ(0u, Common::GetLe32(Bytes(size, size + 4), 0));
}

// ---- the event queue
// --------------------------------------------------------------------------------

// A controller node of the device tree that is also its BMIC transport.
class SimController : public testdevices::TestDevice, public ConcreteBMICDevice {
public:
    explicit SimController(const std::string& address)
        : TestDevice("ATTR_VALUE_TYPE_ARRAY_CONTROLLER"), ConcreteBMICDevice(address, 32, 128) {}
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new SimController(GetDevicePath()));
    }
};

struct Lines {
    std::vector<std::string> text;
};
void Collect(void* userData, const char* text, std::size_t length) {
    static_cast<Lines*>(userData)->text.emplace_back(text, length);
}

TEST_F(SimControllerCommands, EventDrainReadsTheQueuedEventsThenStopsWhenIdle) {
    ControllerEventDrain drain;
    Lines lines;
    drain.device = Common::shared_ptr<Core::Device>(new SimController(AdapterAddress("ctl1")));
    drain.callback = &Collect;
    drain.userData = &lines;
    drain.stopWhenIdle = true;
    const auto mark = machine_->Log().Mark();
    ASSERT_TRUE(drain.Start());
    drain.Join();
    // Three text lines; the class 5 event is dropped; one idle answer ends the drain.
    EXPECT_EQ(
        (std::vector<std::string>{"controller started", "cache enabled", "drive 1I:1:1 online"}),
        lines.text);
    const auto notifies = machine_->Log().BmicSince(0xD0, mark);
    ASSERT_EQ(5u, notifies.size());
    for (const auto& r : notifies) {
        EXPECT_EQ(0x18001u, r.bmicParameter);
        EXPECT_FALSE(r.bmicWrite);
    }
    EXPECT_TRUE(machine_->Log().BmicSince(0xD1, mark).empty());

    // A reply checked at the structure's literal offsets: an event queued through the test hook.
    OnController("ctl1", [](sim::Controller& c) {
        c.events.push_back({11, 0, 0, std::string(80, 'x')});
    });
    ConcreteBMICDevice ctl = Bmic("ctl1");
    SenseControllerCommand<NotifyOnEventTrait> notify(0x18001);
    const Bytes d = Send(notify, ctl);
    ASSERT_EQ(512u, d.size());
    EXPECT_EQ(11, Common::GetLe16(d, 4));
    EXPECT_EQ(std::string(80, 'x'), std::string(d.begin() + 74, d.begin() + 154));
    EXPECT_EQ(5u, Common::GetLe32(d, 154));  // dwEventTag: the fifth event delivered
}

TEST_F(SimControllerCommands, EventDrainStopSendsOneCancel) {
    ControllerEventDrain drain;
    drain.device = Common::shared_ptr<Core::Device>(new SimController(AdapterAddress("ctl2", "")));
    drain.stopWhenIdle = false;  // idle answers pause the drain on the fake clock and it asks again
    const auto mark = machine_->Log().Mark();
    ASSERT_TRUE(drain.Start());
    // Wait for the drain to have seen the idle queue a few times.
    for (;;) {
        if (machine_->Log().BmicSince(0xD0, mark).size() >= 3) break;
        std::this_thread::yield();
    }
    ControllerEventDrain::Stop(&drain);
    drain.Join();
    EXPECT_FALSE(drain.running);
    const auto cancels = machine_->Log().BmicSince(0xD1, mark);
    ASSERT_EQ(1u, cancels.size());
    EXPECT_TRUE(cancels[0].bmicWrite);  // no data: sent as 27h
    std::uint32_t received = 0;
    machine_->Inspect([&](const sim::Hardware& hw) { received = hw.controllers[1]->eventCancels; });
    EXPECT_EQ(1u, received);
    EXPECT_EQ(500u, clock_.Sleeps().at(0));
}

// ---- first-block updates
// --------------------------------------------------------------------------

TEST_F(SimControllerCommands, FirstBlockUpdatesOnBothBlockSizes) {
    struct Case {
        std::uint16_t drive;
        std::uint32_t blockSize;
    };
    const Case cases[] = {{0, 512}, {1, 4096}};
    ConcreteBMICDevice ctl = Bmic("ctl1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(c.drive);
        const Bytes config = Send(sense, ctl);
        ASSERT_EQ(c.blockSize, Common::GetLe16(config, 24));
        Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> copy;
        std::memcpy(copy.Bytes(), config.data(), sizeof(_LOGICAL_DRIVE_CONFIG));
        const std::uint32_t signature = Common::GetLe32(config, 0);
        ASSERT_NE(0u, signature);

        // Block 0 holds a pattern with an empty disk-signature field.
        Bytes block(c.blockSize);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<std::uint8_t>(i * 7 + 1);
        std::fill_n(block.begin() + 440, 4, 0);
        machine_->Modify([&](sim::Hardware& hw) {
            hw.controllers[0]->logicalDrives.at(c.drive).data.Write(0, block.size(), block.data());
        });
        auto blockZero = [&] {
            Bytes now(c.blockSize);
            machine_->Inspect([&](const sim::Hardware& hw) {
                hw.controllers[0]->logicalDrives.at(c.drive).data.Read(0, now.size(), now.data());
            });
            return now;
        };

        if (c.blockSize == 512) {
            StampDiskSignature<_READ_WRITE_BUFFER_512>(ctl, c.drive, false, copy);
        } else {
            StampDiskSignature<_READ_WRITE_BUFFER_4K>(ctl, c.drive, false, copy);
        }
        Bytes expected = block;
        Common::PutBe32(expected, 440, signature);
        EXPECT_EQ(expected, blockZero());

        // A second stamp finds the field taken and writes nothing.
        const auto mark = machine_->Log().Mark();
        if (c.blockSize == 512) {
            StampDiskSignature<_READ_WRITE_BUFFER_512>(ctl, c.drive, false, copy);
        } else {
            StampDiskSignature<_READ_WRITE_BUFFER_4K>(ctl, c.drive, false, copy);
        }
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
        const auto reads = machine_->Log().BmicSince(0x20, mark);
        ASSERT_EQ(1u, reads.size());
        EXPECT_EQ(1u, reads[0].bmicTransfer);  // one block

        if (c.blockSize == 512) {
            ClearFirstBlock<_READ_WRITE_BUFFER_512>(ctl, c.drive, copy);
        } else {
            ClearFirstBlock<_READ_WRITE_BUFFER_4K>(ctl, c.drive, copy);
        }
        EXPECT_EQ(Bytes(c.blockSize, 0), blockZero());
        // Block 1 was never touched.
        Bytes second(c.blockSize);
        machine_->Inspect([&](const sim::Hardware& hw) {
            hw.controllers[0]->logicalDrives.at(c.drive).data.Read(c.blockSize, second.size(),
                                                                   second.data());
        });
        EXPECT_EQ(Bytes(c.blockSize, 0), second);
    }
}

TEST_F(SimControllerCommands, ARejectedReadMeansNoFirstBlockWrite) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(0);
    const Bytes config = Send(sense, ctl);
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> copy;
    std::memcpy(copy.Bytes(), config.data(), sizeof(_LOGICAL_DRIVE_CONFIG));
    machine_->Inject(sim::Fault::Reject().OnBmic(0x20));
    const auto mark = machine_->Log().Mark();
    ClearFirstBlock<_READ_WRITE_BUFFER_512>(ctl, 0, copy);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    EXPECT_EQ(1u, machine_->Log().BmicSince(0x20, mark).size());  // no retry
}

}  // namespace

namespace {

// The deferred update's segments come in order under one count, and only a whole program is
// queued, with the value 2; every refusal leaves what came before.
TEST_F(SimControllerCommands, DeferredUpdateSegmentsAndQueueing) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    const auto segment = [&](std::uint8_t count, std::uint8_t number) {
        SetControllerCommand<WriteDeferredUpdateTrait>::Buffer data(std::uint64_t{32768});
        SetControllerCommand<WriteDeferredUpdateTrait> c(
            data, (std::uint32_t{count} << 16) | (std::uint32_t{number} << 8));
        return c.Execute(ctl);
    };
    const auto queue = [&](std::uint32_t value) {
        SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0>::Buffer data(std::uint64_t{4});
        Common::PutLe32({data.Bytes(), 4}, 0, value);
        SetPhysicalDriveCommand<SetDeferredUpdateStatusTrait, 0> c(data, 0);
        return c.Execute(ctl);
    };
    const auto held = [&] {
        sim::DeferredUpdate d;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { d = hw.controllers[0]->drives[0]->deferred; });
        return d;
    };
    EXPECT_FALSE(segment(2, 2)) << "no first segment yet";
    EXPECT_TRUE(segment(2, 1));
    EXPECT_FALSE(queue(2)) << "one segment of two";
    EXPECT_FALSE(segment(3, 2)) << "another count";
    EXPECT_TRUE(segment(2, 2));
    EXPECT_FALSE(queue(1));
    EXPECT_FALSE(held().queued);
    EXPECT_EQ(2u * 32768u, held().program.size());
    EXPECT_TRUE(queue(2));
    EXPECT_TRUE(held().queued);
}

// Performance monitoring: the later sample layouts at literal offsets, the counters each record
// carries, the reset, and the switch that the identify data shows.
TEST_F(SimControllerCommands, PerformanceSamplesFollowTheirVersionAndTheSwitchShowsInIdentify) {
    ConcreteBMICDevice ctl = Bmic("ctl1");
    OnController("ctl1", [](sim::Controller& c) {
        c.pmsVersion = 110;
        c.pmsVolumes[1] = {5, 6};
    });
    // The first sample learns the length (two sends); the second, with the reset, sends once.
    SamplePMSData learn(0xC00);
    Send(learn, ctl);
    SamplePMSData sample(0xD00);
    Bytes d = Send(sample, ctl);
    const std::uint32_t volumes = Common::GetLe32(d, 80);
    const std::uint32_t physical = Common::GetLe32(d, 84);
    EXPECT_EQ(104u, volumes);
    EXPECT_EQ(104u + 32 * 320, physical);
    EXPECT_EQ(physical + 128u * 52, Common::GetLe32(d, 72));
    EXPECT_EQ(6u, Common::GetLe32(d, volumes + 320));           // volume 1: writes
    EXPECT_EQ(5u, Common::GetLe32(d, volumes + 320 + 4));       // reads
    EXPECT_EQ(2079u, Common::GetLe32(d, volumes + 320 + 316));  // its last counter
    EXPECT_EQ(100002u, Common::GetLe32(d, physical + 8));       // drive 0's third counter
    SamplePMSData again(0xC00);
    d = Send(again, ctl);
    EXPECT_EQ(0u, Common::GetLe32(d, volumes + 320 + 4)) << "the reset cleared the counters";

    const auto identifyTaskFlags = [&] {
        SenseControllerCommand<IdentifyControllerTrait> identify;
        return Common::GetLe16(Send(identify, ctl), 102);
    };
    EXPECT_EQ(0, identifyTaskFlags() & 0x400);
    NoTransferControllerCommand<StartControllerPerformanceMonitoringTrait> start;
    ASSERT_TRUE(start.Execute(ctl));
    EXPECT_EQ(0x400, identifyTaskFlags() & 0x400);
    NoTransferControllerCommand<StartControllerPerformanceMonitoringTrait> twice;
    EXPECT_FALSE(twice.Execute(ctl));
    EXPECT_EQ(5, twice.SenseKey());
    EXPECT_EQ(0x20, twice.AdditionalSenseCode());
    NoTransferControllerCommand<StopControllerPerformanceMonitoringTrait> stop;
    ASSERT_TRUE(stop.Execute(ctl));
    EXPECT_EQ(0, identifyTaskFlags() & 0x400);
}

// The largest full stripe a controller transforms safely: a 256th of its cache (at least 1 MiB),
// none without a cache, or the configuration's own figure. Ports named in more than two
// characters make the controller say it has long connector names.
TEST_F(SimControllerCommands, SafeFullStripeSizeAndLongConnectorNamesInIdentify) {
    LoadConfig(R"({"controllers": [
  {"id": "big", "protocol": "ciss", "slot": 1, "model": "ZK RA-420", "serial": "S1", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "cache": {"mib": 4096},
   "ports": [{"name": "CN0", "kind": "internal"}, {"name": "CN1", "kind": "internal"}]},
  {"id": "small", "protocol": "ciss", "slot": 2, "model": "ZK RA-420", "serial": "S2", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "cache": {"mib": 128}},
  {"id": "none", "protocol": "ciss", "slot": 3, "model": "ZK RA-420", "serial": "S3", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"}},
  {"id": "set", "protocol": "ciss", "slot": 4, "model": "ZK RA-420", "serial": "S4", "firmware": "2.10",
   "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "cache": {"mib": 4096, "safeFullStripeMib": 3}}]})");
    struct Case {
        const char* controller;
        std::uint32_t safeMib;
        bool longNames;
    };
    const Case cases[] = {
        {"big", 16, true}, {"small", 1, false}, {"none", 0, false}, {"set", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        ConcreteBMICDevice ctl = Bmic(c.controller);
        SenseControllerCommand<IdentifyControllerTrait> identify;
        const Bytes id = Send(identify, ctl);
        ASSERT_GE(id.size(), 290u);
        EXPECT_EQ(c.safeMib, Common::GetLe32(id, 192));  // dwMaximumSafeFullStripeSizeMB
        // dwExtraControllerFlags: long connector names (bit 15), long box connector names (25)
        EXPECT_EQ(c.longNames ? 0x02008000u : 0u, Common::GetLe32(id, 286) & 0x02008000u);
    }
}

}  // namespace
