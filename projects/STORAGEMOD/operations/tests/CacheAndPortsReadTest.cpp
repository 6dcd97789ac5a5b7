// The cache, backup-power, subsystem and controller-parameter rows over a simulated controller:
// what a pass publishes from the simulator's replies, the cache-status read the subsystem
// publisher sends of its own, and replies shaped through the simulator's field overrides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "ControllerOnSimulator.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace {

constexpr char kCachePervan[] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001";
constexpr char kCachePortell[] = "ATTR_VALUE_CONTROLLER_NAME_PORTELL_001";

// The cache argument is pasted unquoted into the JSON, so it must be a complete object such as
// {"mib": 2048}. The id "ctl" has to stay as it is, because Override and the OnController calls
// find the controller by it, and the serial and the timeout of 15 come back as expected values in
// the first test.
std::string CacheMachine(const std::string& cache = R"({"mib": 2048})") {
    return R"({"controllers": [{"id": "ctl", "slot": 2, "model": "ZK RA-420", "serial": "ZKT01",
        "firmware": "2.10", "cache": )" +
           cache + R"(, "parameters": {"postPromptTimeout": 15},
        "pci": {"vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100",
                "address": "0000:02:00.0"}}]})";
}

// Tests call Start first, then shape replies with Override or a fault, then run Read or a single
// publisher and compare attributes. Overrides act on the simulator's replies, so one made after
// the reply was fetched has no effect on data already held.
class CacheAndPortsRead : public storagetest::ControllerOnSimulator {
protected:
    void Start(const char* name = kCachePervan, const std::string& cache = R"({"mib": 2048})") {
        StartController(CacheMachine(cache), name);
    }
    Schema::ArrayController& C() { return Controller(); }
    // Takes the log mark before the command traffic begins, so that CacheStatusReads counts just
    // what this pass sends. A new operation object is built per call, while the controller object
    // and its attributes carry over; that is what lets a second Read show which rows get removed.
    Core::OperationReturn Read() {
        mark_ = machine_->Log().Mark();
        Operations::ReadArrayControllerInfo operation;
        operation.SetReenumerateContext(
            Common::shared_ptr<Core::ReenumerateContext>(new Core::ReenumerateContext(1)));
        return operation.visit(C());
    }
    // Counts the 0xC1 commands logged since mark_. A test that calls a publisher without Read has
    // to set mark_ itself, or commands from earlier steps are counted too.
    std::size_t CacheStatusReads() { return machine_->Log().BmicSince(0xC1, mark_).size(); }
    // Gives an empty string for an attribute that is absent as well as for one that is present and
    // empty; use Has where the difference matters.
    std::string Attr(const char* name) { return C().GetAttributeString(name); }
    bool Has(const char* name) { return C().HasAttribute(name); }
    // index picks the element of an array field, for instance one port of a port list, and stays 0
    // for plain fields.
    void Override(const char* structure, const char* field, std::uint64_t value,
                  std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField(structure, field, value, index);
        });
    }
    // A reply of the simulated controller, as the pass reads it.
    template <class Trait>
    Common::copy_ptr<typename Trait::Structure> Sense() {
        // EXPECT_TRUE rather than ASSERT_TRUE, since the fatal form returns without a value and
        // does not compile in a function that returns one. After a failed command the test
        // therefore runs on with whatever the buffer holds.
        SenseControllerCommand<Trait> command;
        EXPECT_TRUE(command.Execute(C()));
        return command.GetBuffer();
    }

    std::uint64_t mark_ = 0;
};

TEST_F(CacheAndPortsRead, APassPublishesTheCacheBatteryBackupAndSubsystemRows) {
    Start();
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE,
              Attr(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED));
    EXPECT_EQ(ATTR_VALUE_CACHE_STATUS_OK, Attr(ATTR_NAME_CACHE_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_STATE));
    // 2048 MiB is 2097152 KiB, too large for the 16-bit size field; shifted right by 6 it is
    // 32768, which fits, and the publisher shifts it back.
    EXPECT_EQ("2097152", Attr(ATTR_NAME_CACHE_SIZE_TOTAL_KB)) << "2 GiB, sent shifted by 6";
    // Counted in blocks, two to the KiB: 2 * 2097152 = 4194304. The figure equals the whole cache,
    // so no part of it is counted as lacking battery backing.
    EXPECT_EQ("4194304", Attr(ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC));
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_SIZE_READ)) << "the percentages add up to 100";
    EXPECT_EQ("ATTR_VALUE_CACHE_HAS_BBWC_TRUE", Attr(ATTR_NAME_CACHE_HAS_BBWC));
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_10_90", Attr(ATTR_NAME_DEFAULT_CACHE_RATIO));
    EXPECT_EQ("ATTR_VALUE_CACHE_RATIO_10_90", Attr(ATTR_NAME_CACHE_RATIO)) << "no logical drive";
    EXPECT_EQ("1", Attr(ATTR_NAME_BATTERY_PACK_COUNT));
    EXPECT_EQ(ATTR_VALUE_BATTERY_STATUS_OK, Attr(ATTR_NAME_BATTERY_STATUS));
    EXPECT_EQ("1", Attr(ATTR_NAME_BATTERY_GOOD_COUNT));
    EXPECT_EQ("ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED", Attr(ATTR_NAME_BACKUP_POWER_STATUS));
    EXPECT_EQ("ATTR_VALUE_BACKUP_POWER_TYPE_BATTERY", Attr(ATTR_NAME_BACKUP_POWER_TYPE));
    EXPECT_EQ("45", Attr(ATTR_NAME_CONTROLLER_TEMPERATURE));
    EXPECT_EQ("40", Attr(ATTR_NAME_CACHE_MODULE_TEMPERATURE));
    EXPECT_FALSE(Has(ATTR_NAME_SUPERCAP_TEMPERATURE));
    EXPECT_EQ("ZKT01", Attr(ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
    EXPECT_EQ("15", Attr(ATTR_NAME_POST_PROMPT_TIMEOUT));

    // A second pass without backup-power status support removes its rows.
    OnController("ctl",
                 [](sim::Controller& c) { c.overrides.Page(0x01, 0x01).SetField("bFlags", 0x04); });
    // The 0x04 just set leaves bit 0x10 of bFlags clear, the bit that announces backup-power
    // status. The rows checked below were open to being written by the first pass, so their
    // absence now shows removal and not merely that nothing was written.
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_TRUE(C().IsAttributeFalse(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED));
    for (const char* name :
         {ATTR_NAME_BACKUP_POWER_STATUS, ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS,
          ATTR_NAME_LAST_BACKUP_TIME, ATTR_NAME_LAST_RESTORE_TIME,
          ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR, ATTR_NAME_GREEN_BACKUP_VERSION_MINOR,
          ATTR_NAME_BACKUP_HARDWARE_ERROR, ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE,
          ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET})
        EXPECT_FALSE(Has(name)) << name;
}

TEST_F(CacheAndPortsRead, ADisabledCacheAndItsBatteries) {
    Start(kCachePervan, R"({"mib": 1024, "state": "disabled"})");
    // Bit 0x2 alone reads as temporarily disabled; with 0x4 added the status becomes permanently
    // disabled.
    Override("CACHE_CONFIG_STATUS", "dwStatus", 0x6);
    // A bit map with one bit per battery, counted from 0: 0x8001 has bits 0 and 15 set, hence the
    // list {0, 15} below.
    Override("CACHE_CONFIG_STATUS", "wFailedBatteries", 0x8001);
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED, Attr(ATTR_NAME_CACHE_STATUS));
    // The code is not overridden here; it comes from the "state": "disabled" given to the
    // simulator.
    EXPECT_EQ("ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2",
              Attr(ATTR_NAME_CACHE_STATE_DISABLE_CODE));
    EXPECT_EQ("ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT", Attr(ATTR_NAME_CACHE_STATE));
    EXPECT_EQ(ATTR_VALUE_BATTERY_STATUS_FAILED, Attr(ATTR_NAME_BATTERY_STATUS));
    const Core::AttributeList failed =
        C().GetAttribute(ATTR_NAME_BATTERY_FAILED_LIST).ToAttributeList();
    EXPECT_EQ((Core::AttributeList{Core::AttributeValue(std::uint8_t{0}),
                                   Core::AttributeValue(std::uint8_t{15})}),
              failed);
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS)) << "a disabled cache is no fault";

    // Without cache operations the cache is not usable: no status row stays.
    OnController("ctl",
                 [](sim::Controller& c) { c.overrides.Page(0x01, 0x01).SetField("bFlags", 0x10); });
    // This time 0x10 keeps the backup-power bit and drops the cache operations, the reverse of the
    // 0x04 in the test above.
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_STATUS));
    // The controller keeps this size in KiB and the row is in blocks, hence the factor of two.
    EXPECT_EQ(std::to_string(2 * C().GetTransformationCacheSize()),
              Attr(ATTR_NAME_TRANSFORMATION_CACHE_SIZE));
}

TEST_F(CacheAndPortsRead, ThePortellBackupTypeDecidesTheSupercapTemperature) {
    Start(kCachePortell, R"({"mib": 2048, "backup": "supercap"})");
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_EQ("ATTR_VALUE_BACKUP_POWER_TYPE_SUPERCAP", Attr(ATTR_NAME_BACKUP_POWER_TYPE));
    EXPECT_EQ("30", Attr(ATTR_NAME_SUPERCAP_TEMPERATURE));

    Start(kCachePortell, R"({"mib": 2048, "backup": "supercap"})");
    // The type reported in the cache status now contradicts the supercap in the machine
    // description. The temperature row must follow the reported type, so it disappears although
    // the simulated module is still described with a supercap.
    Override("CACHE_CONFIG_STATUS", "bRequiredBackupPowerType", 2);
    ASSERT_TRUE(Read().IsSuccess());
    EXPECT_EQ("ATTR_VALUE_BACKUP_POWER_TYPE_BATTERY", Attr(ATTR_NAME_BACKUP_POWER_TYPE));
    EXPECT_FALSE(Has(ATTR_NAME_SUPERCAP_TEMPERATURE));
}

TEST_F(CacheAndPortsRead, AFailedBackupTypeReadStaysOutOfTheResult) {
    Start(kCachePortell, R"({"mib": 2048, "backup": "supercap"})");
    // The subsystem publisher's read is the pass's first cache-status read.
    machine_->Inject(sim::Fault::Reject().OnBmic(0xC1).Times(1));
    // The single rejection is used up by the subsystem publisher, so the pass's own cache-status
    // read succeeds. Were the two reads to change places, the fault would hit the pass's read
    // instead and the expectations below would no longer hold.
    const Core::OperationReturn result = Read();
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, Attr(ATTR_NAME_STATUS));
    EXPECT_FALSE(Has(ATTR_NAME_BACKUP_POWER_TYPE));
    EXPECT_FALSE(Has(ATTR_NAME_SUPERCAP_TEMPERATURE));
    EXPECT_EQ(ATTR_VALUE_CACHE_STATUS_OK, Attr(ATTR_NAME_CACHE_STATUS)) << "the pass's own read";
}

TEST_F(CacheAndPortsRead, OnlySomeFamiliesReadTheBackupPowerType) {
    struct Case {
        const char* family;
        bool reads;
    };
    // The empty string stands for a controller whose family is not known; it must not trigger the
    // extra read either.
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, false},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, false},
        {"", false},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, true},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH, true},
    };
    Start();
    // Fetched once, before the loop, so that the family is the one input that changes between
    // cases.
    const Operations::SubsystemData subsystem = Sense<SenseSubsystemInformationTrait>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        C().SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, c.family);
        // Without this a row published for an earlier case would satisfy or spoil the check of the
        // next one.
        C().RemoveAttribute(ATTR_NAME_BACKUP_POWER_TYPE);
        mark_ = machine_->Log().Mark();
        Operations::PublishSubsystemInformation(C(), subsystem);
        // Compares whether a read took place, not how many there were.
        EXPECT_EQ(c.reads, CacheStatusReads() != 0);
        EXPECT_EQ(c.reads, Has(ATTR_NAME_BACKUP_POWER_TYPE));
    }
}

TEST_F(CacheAndPortsRead, PortsAndParametersShapedThroughOverrides) {
    Start();
    // Three internal ports reporting no mode, then HBA twice.
    Override("SUBSYSTEM_PARAMETERS", "bInternalPortCount", 3);
    Override("SUBSYSTEM_PARAMETERS", "bExternalPortCount", 0);
    // 0xFF is a port without a mode. It is left out of the comparison, so the two ports with mode
    // 1 are enough for ALL_PORTS_MATCH and for the HBA controller mode.
    const std::uint64_t modes[] = {0xFF, 1, 1};
    for (std::uint64_t i = 0; i < 3; ++i)
        Override("SUBSYSTEM_PARAMETERS", "additionalInternalPortInfo.bConnectionMode", modes[i], i);
    // 0x24 is 10 01 00 in binary: three two-bit fields holding 2, 1 and 0. Three different
    // policies are expected below, so a field taken from the wrong position shows up.
    Override("CONTROLLER_PARAMETERS", "bDriveWriteCachePolicy", 0x24, 3);
    Override("CONTROLLER_PARAMETERS", "wQueueDepth", 3);
    // The replies are sensed after the overrides above, since each buffer is a copy of what the
    // simulator answered at that moment.
    const Operations::SubsystemData subsystem = Sense<SenseSubsystemInformationTrait>();
    const Operations::ControllerParametersData parameters = Sense<SenseControllerParametersTrait>();
    const Operations::IdentifyData identify = Sense<IdentifyControllerTrait>();

    // name + 10 skips the ten characters of "ATTR_NAME_", so ATTR_NAME_VOD_SUPPORTED gets the
    // value ATTR_VALUE_VOD_SUPPORTED_TRUE. A name without that prefix would yield a value that
    // nothing recognises.
    for (const char* name :
         {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT,
          ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID, ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED,
          ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA, ATTR_NAME_VOD_SUPPORTED,
          ATTR_NAME_BOOT_VOLUME_SUPPORTED})
        C().SetAttributeFromString(name, "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
    // An earlier depth of 8 is planted next to the firmware's 3, so that the automatic value below
    // can have come from neither.
    C().SetAttributeFromString(ATTR_NAME_QUEUE_DEPTH, "ATTR_VALUE_QUEUE_DEPTH_8");
    Operations::PublishControllerParameters(C(), identify, parameters, subsystem,
                                            Operations::FeaturePageData(), false);
    EXPECT_TRUE(C().IsAttributeTrue(ATTR_NAME_ALL_PORTS_MATCH));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MODE_HBA, Attr(ATTR_NAME_CONTROLLER_MODE));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DEFAULT", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_CONFIGURED));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_ENABLE", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_UNCONFIGURED));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DISABLE", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_HBA));
    EXPECT_EQ(ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, Attr(ATTR_NAME_QUEUE_DEPTH))
        << "no logical drive: automatic, whatever the depth";
    EXPECT_EQ(std::string(32, '0'), Attr(ATTR_NAME_BOOT_VOLUME_PRIMARY));
}

}  // namespace
