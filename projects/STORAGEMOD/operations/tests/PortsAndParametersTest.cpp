// The subsystem-information and controller-parameter publishers of the controller read on
// hand-built firmware data (literal offsets): serials, port counts and temperatures, port modes,
// the port survey, settings, drive write cache policies, RAID and PCI Express settings. Support
// attributes that other publishers of the read write are set on the controller by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FirmwareBuffers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/DriveWriteCachePolicy.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace {

using namespace Operations;
using buffers::Put;
using buffers::PutText;

// SUBSYSTEM_PARAMETERS: the port counts and, per port, bConnectionMode (entry + 9) and
// bConnModeSupport (entry + 10) of the 32-byte entries at 708 (internal) and 964 (external).
constexpr std::size_t kInternalPorts = 708;
// The external list starts right behind the eighth internal entry: 708 + 8 * 32 = 964. The tests
// with oversized port counts rely on this, because a ninth internal port would land on the first
// external entry.
constexpr std::size_t kExternalPorts = 964;
// Builds a subsystem reply whose counts at 492 and 493 equal the list sizes, then writes one byte
// per port. With the default field 9, the second external port's mode goes to 964 + 32 + 9 = 1005;
// passing 10 fills the support byte instead. The index is not limited here, so an internal list
// longer than eight would run into the external entries.
SubsystemData Ports(const std::vector<std::uint8_t>& internal,
                    const std::vector<std::uint8_t>& external, std::size_t field = 9) {
    SubsystemData subsystem;
    subsystem.Bytes()[492] = static_cast<std::uint8_t>(internal.size());
    subsystem.Bytes()[493] = static_cast<std::uint8_t>(external.size());
    for (std::size_t i = 0; i < internal.size(); ++i)
        subsystem.Bytes()[kInternalPorts + 32 * i + field] = internal[i];
    for (std::size_t i = 0; i < external.size(); ++i)
        subsystem.Bytes()[kExternalPorts + 32 * i + field] = external[i];
    return subsystem;
}

// Byte 0 is the logical drive count, which the parameter publisher uses to decide whether several
// stored settings are reported or replaced by a default. The rest of the buffer stays as
// constructed.
IdentifyData PortsIdentify(std::uint8_t logicalDrives) {
    IdentifyData identify;
    identify.Bytes()[0] = logicalDrives;
    return identify;
}

// The tests publish onto c_ several times in a row, so rows from an earlier call are still present
// when the next one runs. That lets a test check overwriting and removal, but a check that a row
// was never written needs a fresh controller.
class PortsAndParameters : public ::testing::Test {
protected:
    Schema::ArrayController c_{"", 32, 128, "c"};

    std::string Attr(const char* name) { return c_.GetAttributeString(name); }
    bool Has(const char* name) { return c_.HasAttribute(name); }
    // ATTR_NAME_<X> := ATTR_VALUE_<X>_TRUE.
    void Support(const std::string& name) {
        // The prefix "ATTR_NAME_" is 10 characters long, so substr(10) keeps the bare name:
        // "ATTR_NAME_VOD_SUPPORTED" becomes "ATTR_VALUE_VOD_SUPPORTED_TRUE". A name shorter than
        // 10 characters would make substr throw.
        c_.SetAttributeFromString(name, "ATTR_VALUE_" + name.substr(10) + "_TRUE");
    }
    // The defaults stand for one logical drive, no ports and no feature pages, so a test passes
    // just the buffers it varies. The parameters come first here, while the publisher takes the
    // identify data first.
    void Parameters(const ControllerParametersData& parameters,
                    const IdentifyData& identify = PortsIdentify(1),
                    const SubsystemData& subsystem = SubsystemData(),
                    const FeaturePageData& pages = FeaturePageData(), bool pagesSupported = false) {
        PublishControllerParameters(c_, identify, parameters, subsystem, pages, pagesSupported);
    }
};

// ---- subsystem information ----

TEST_F(PortsAndParameters, WwnAndSerialNumbers) {
    SubsystemData subsystem;
    PublishSubsystemInformation(c_, subsystem);
    EXPECT_FALSE(Has(ATTR_NAME_WWN_PORT)) << "an all-zero port name";
    EXPECT_FALSE(Has(ATTR_NAME_HOST_SERIAL_NUMBER));
    EXPECT_FALSE(Has(ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
    EXPECT_TRUE(Has(ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER)) << "written even when empty";

    // Eight different bytes make a swapped or reversed order visible in the 16 hex digits expected
    // below.
    const std::uint8_t name[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    for (std::size_t i = 0; i < sizeof name; ++i) subsystem.Bytes()[36 + i] = name[i];
    PutText(subsystem, 4, "ABC");
    PutText(subsystem, 44, "PXZ0001");
    PutText(subsystem, 76, "   CACHE-7   ");
    PublishSubsystemInformation(c_, subsystem);
    EXPECT_EQ("123456789ABCDEF0", Attr(ATTR_NAME_WWN_PORT));
    // The host serial is published at its full 32-byte width, so the three letters are followed by
    // 29 NUL characters. The expected text needs the explicit length, since a plain literal would
    // end at the first NUL.
    EXPECT_EQ(std::string("ABC") + std::string(29, '\0'), Attr(ATTR_NAME_HOST_SERIAL_NUMBER));
    EXPECT_EQ("PXZ0001", Attr(ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
    // Unlike the host serial, the cache serial loses its blanks on both sides.
    EXPECT_EQ("CACHE-7", Attr(ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER));

    // Blanks, or a mark in the last byte only, say nothing of the chassis.
    for (const std::string& chassis : {std::string(32, ' '), std::string(31, ' ') + "Z"}) {
        // A new controller is needed in each round because c_ already carries a host serial from
        // the call above, which would hide whether this call wrote one.
        Schema::ArrayController fresh("", 32, 128, "f");
        SubsystemData blank;
        // The field covers bytes 4 to 35, so the "Z" of the second text lands on byte 35. That the
        // row is still missing shows that the last byte does not take part in the check for
        // blanks.
        PutText(blank, 4, chassis);
        PutText(blank, 76, std::string(32, ' '));
        PublishSubsystemInformation(fresh, blank);
        EXPECT_FALSE(fresh.HasAttribute(ATTR_NAME_HOST_SERIAL_NUMBER));
        EXPECT_EQ("", fresh.GetAttributeString(ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER));
        // The presence check tells a row written with an empty value from a row that was not
        // written; the comparison with "" alone does not show which of the two happened.
        EXPECT_TRUE(fresh.HasAttribute(ATTR_NAME_CONTROLLER_CACHE_SERIAL_NUMBER));
    }
}

TEST_F(PortsAndParameters, PortCountsAddUpInEightBits) {
    struct Case {
        std::uint8_t internal, external;
        const char* ports;
    };
    // The total wraps at 256 while the single counts do not: 200 + 100 = 300, and 300 - 256 = 44.
    // The second case also has to replace the rows the first one left on c_.
    for (const Case& c : {Case{2, 1, "3"}, Case{200, 100, "44"}}) {
        SubsystemData subsystem;
        subsystem.Bytes()[492] = c.internal;
        subsystem.Bytes()[493] = c.external;
        PublishSubsystemInformation(c_, subsystem);
        // std::to_string promotes the byte to int, so a count of 200 gives "200" and not a
        // character.
        EXPECT_EQ(std::to_string(c.internal), Attr(ATTR_NAME_PORTS_INTERNAL));
        EXPECT_EQ(std::to_string(c.external), Attr(ATTR_NAME_PORTS_EXTERNAL));
        EXPECT_EQ(c.ports, Attr(ATTR_NAME_PORTS));
    }
}

TEST_F(PortsAndParameters, QuellanRevisionsTemperatureAndDriverVersion) {
    SubsystemData subsystem;
    subsystem.Bytes()[1220] = 45;
    subsystem.Bytes()[1221] = 40;
    subsystem.Bytes()[1222] = 30;
    PutText(subsystem, 1224, "7.10");
    PutText(subsystem, 1712, "2.1.4-100");
    // Family and driver name are read from the controller's attributes and not from the subsystem
    // data, so both must be set before the publisher runs.
    c_.SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                              ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN);
    c_.SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "QuorPqi");
    PublishSubsystemInformation(c_, subsystem);
    EXPECT_EQ("45", Attr(ATTR_NAME_CONTROLLER_TEMPERATURE));
    EXPECT_EQ("7.10", Attr(ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV));
    // The option ROM revision gets a row even though its text is empty, so presence and value are
    // checked separately.
    EXPECT_TRUE(Has(ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV));
    EXPECT_EQ("", Attr(ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV));
    // The bytes at 1221 and 1222 hold 40 and 30, so these rows are not missing for lack of data: a
    // controller of this family reports just the first temperature.
    EXPECT_FALSE(Has(ATTR_NAME_CACHE_MODULE_TEMPERATURE));
    EXPECT_FALSE(Has(ATTR_NAME_SUPERCAP_TEMPERATURE));
    EXPECT_FALSE(Has(ATTR_NAME_BACKUP_POWER_TYPE));
    EXPECT_EQ("2.1.4-100", Attr(ATTR_NAME_DRIVER_VERSION));

    // Another driver, or no version: no row. A family outside the list: no temperatures.
    Schema::ArrayController other("", 32, 128, "o");
    other.SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "storport");
    PublishSubsystemInformation(other, subsystem);
    EXPECT_FALSE(other.HasAttribute(ATTR_NAME_DRIVER_VERSION));
    EXPECT_FALSE(other.HasAttribute(ATTR_NAME_CONTROLLER_TEMPERATURE));
    EXPECT_FALSE(other.HasAttribute(ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV));
    other.SetAttributeFromString(ATTR_NAME_DRIVER_NAME, "x-quordsk-y");
    // The buffer still holds "2.1.4-100" from above, so it is overwritten with 32 zero bytes. The
    // explicit length matters, as a literal of NULs would convert to an empty string.
    PutText(subsystem, 1712, std::string(32, '\0'));
    PublishSubsystemInformation(other, subsystem);
    EXPECT_FALSE(other.HasAttribute(ATTR_NAME_DRIVER_VERSION));
}

// The three stages build on each other: each adds a support attribute to the same controller and
// publishes again, so the HBA row has to change from false to true and not keep its first value.
TEST_F(PortsAndParameters, PortModeSupport) {
    // Without mixed mode: RAID, and HBA as the controller supports it.
    PublishSubsystemInformation(c_, SubsystemData());
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_PORT_SUPPORTS_RAID_TRUE",
              Attr(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED));
    Support(ATTR_NAME_HBA_MODE_SUPPORTED);
    PublishSubsystemInformation(c_, SubsystemData());
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA));

    // With mixed mode: what the counted ports support (bConnModeSupport).
    Support(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    // Neither port offers everything alone: the internal one has 0x1 and the external one 0x6. The
    // three rows are true because the support bits are combined over both lists, 0x1 | 0x6 = 0x7.
    PublishSubsystemInformation(c_, Ports({0x1}, {0x6}, 10));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED));
    // A count beyond the 8 entries of a list reads no further: the ninth internal port would be
    // the first external entry.
    SubsystemData many = Ports({1, 1, 1, 1, 1, 1, 1, 1}, {}, 10);
    // Ports set the internal count to 8, and 9 replaces it. A ninth entry would have its support
    // byte at 708 + 8 * 32 + 10 = 974, the byte that receives 0x4 below. The external count is 0,
    // so that bit could come in just through an overrun.
    many.Bytes()[492] = 9;
    many.Bytes()[kExternalPorts + 10] = 0x4;
    PublishSubsystemInformation(c_, many);
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED));
}

// ---- controller parameters ----

TEST_F(PortsAndParameters, PortSurveyWithMixedModeSupport) {
    struct Case {
        std::vector<std::uint8_t> internal, external;
        bool match;
        const char* mode;
    };
    // The parentheses matter: (8, 0) makes eight zeros, whereas {8, 0} would make a list of the
    // two values 8 and 0.
    const std::vector<std::uint8_t> eightRaid(8, 0);
    const std::vector<std::uint8_t> fourHba(4, 1);
    // A port reporting 0xFF is skipped, so {0xFF, 1, 1} still matches as HBA. The external list is
    // compared with the internal one, hence the mismatch of {0, 0} with {1}. A mismatch does not
    // settle the mode: {5, 0} differs yet ends as QUORVEX, while {0, 0, 1, 0} ends as MIXED. With
    // no ports at all the survey reports a match and MIXED.
    const Case cases[] = {
        {{}, {}, true, ATTR_VALUE_CONTROLLER_MODE_MIXED},
        {{0xFF, 1, 1}, {}, true, ATTR_VALUE_CONTROLLER_MODE_HBA},
        {{0, 0, 1, 0}, {}, false, ATTR_VALUE_CONTROLLER_MODE_MIXED},  // stops after the third
        {{5, 0}, {}, false, ATTR_VALUE_CONTROLLER_MODE_QUORVEX},
        {{0, 0}, {1}, false, ATTR_VALUE_CONTROLLER_MODE_MIXED},
        {{0, 0xFF}, {0}, true, ATTR_VALUE_CONTROLLER_MODE_QUORVEX},
        {{2, 2}, {}, true, ATTR_VALUE_CONTROLLER_MODE_MIXED},
    };
    Support(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Parameters(ControllerParametersData(), PortsIdentify(1), Ports(c.internal, c.external));
        EXPECT_EQ(c.match, c_.IsAttributeTrue(ATTR_NAME_ALL_PORTS_MATCH));
        EXPECT_EQ(c.mode, Attr(ATTR_NAME_CONTROLLER_MODE));
    }
    // Counts beyond the 8 entries of a list stop there: twelve internal ports would reach into
    // the external list, whose entries here report HBA mode.
    SubsystemData twelve = Ports(eightRaid, fourHba);
    // The four external entries stay in the buffer while their count drops to 0. Reading ports 9
    // to 12 of the internal list would therefore find mode 1 and turn the match into a mismatch.
    twelve.Bytes()[492] = 12;
    twelve.Bytes()[493] = 0;
    Parameters(ControllerParametersData(), PortsIdentify(1), twelve);
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_ALL_PORTS_MATCH));
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MODE_QUORVEX, Attr(ATTR_NAME_CONTROLLER_MODE));
    // 255 ports in each list read nothing past the reply.
    SubsystemData full = Ports(eightRaid, eightRaid);
    // Without the limit of eight, the last external port would be read at 964 + 254 * 32 + 9 =
    // 9101.
    full.Bytes()[492] = 255;
    full.Bytes()[493] = 255;
    Parameters(ControllerParametersData(), PortsIdentify(1), full);
    EXPECT_EQ(ATTR_VALUE_CONTROLLER_MODE_QUORVEX, Attr(ATTR_NAME_CONTROLLER_MODE));

    // c_ already has the mixed-mode support attribute and both survey rows, so the case without
    // support needs its own controller.
    Schema::ArrayController plain("", 32, 128, "p");
    PublishControllerParameters(plain, PortsIdentify(1), ControllerParametersData(), Ports({1}, {}),
                                FeaturePageData(), false);
    EXPECT_FALSE(plain.HasAttribute(ATTR_NAME_ALL_PORTS_MATCH)) << "no mixed-mode support";
    EXPECT_FALSE(plain.HasAttribute(ATTR_NAME_CONTROLLER_MODE));
}

TEST_F(PortsAndParameters, DriveWriteCachePolicyNames) {
    struct Case {
        const char* name;
        std::uint16_t type, configuration;
    };
    // Drive type and configuration are taken from the attribute name alone. The type is the index
    // of the policy byte, the configuration the index of the two-bit field in it: 0 configured, 1
    // unconfigured, 2 HBA.
    const Case cases[] = {
        {"ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED", 0, 0},
        {"ATTR_NAME_DWC_POLICY_SAS_SSD_UNCONFIGURED", 1, 1},
        {"ATTR_NAME_DWC_POLICY_SATA_HDD_HBA", 2, 2},
        {"ATTR_NAME_DWC_POLICY_NVME_SSD_UNCONFIGURED", 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type, DwcPolicyDriveType(c.name)) << c.name;
        EXPECT_EQ(c.configuration, DwcPolicyConfiguration(c.name)) << c.name;
    }
    // SAS HDD is type 0, so the byte 0xFF is used and each of its two-bit fields is 3. That code
    // means unchanged for configured drives, but falls back to the default for unconfigured and
    // HBA drives.
    const std::uint8_t policies[6] = {0xFF, 0, 0, 0x24, 0, 0};
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_UNCHANGED",
              DwcPolicyValue("ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED", policies));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DEFAULT",
              DwcPolicyValue("ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED", policies));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DEFAULT",
              DwcPolicyValue("ATTR_NAME_DWC_POLICY_SAS_HDD_HBA", policies));
}

TEST_F(PortsAndParameters, DriveWriteCachePoliciesByPortSupport) {
    ControllerParametersData parameters;
    // The six policy bytes start at 280 and SATA SSD is type 3. 0x24 is 0010 0100 in binary, read
    // in pairs from the low end, so each configuration gets a different policy and a wrong shift
    // shows up.
    parameters.Bytes()[280 + 3] = 0x24;  // SATA SSD: configured 00, unconfigured 01, HBA 10
    Support(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT);
    Support(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    Support(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID);
    Support(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_MIXED);
    Support(ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA);
    Support(ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION);
    // The count is taken after the Support calls, because each of them adds an attribute of its
    // own.
    std::size_t before = c_.AttributeCount();
    Parameters(parameters);
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DEFAULT", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_CONFIGURED));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_ENABLE", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_UNCONFIGURED));
    EXPECT_EQ("ATTR_VALUE_DWC_POLICY_DWC_DISABLE", Attr(ATTR_NAME_DWC_POLICY_SATA_SSD_HBA));
    EXPECT_TRUE(Has(ATTR_NAME_DWC_POLICY_NVME_SSD_HBA));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_DWC_POLICY_SUPPORTS_SATA));
    // 6 drive types times 3 configurations give 18 policy rows, and 6 more rows tell which drive
    // types and configurations are supported.
    const std::size_t policyRows = 18 + 6;
    // Besides the policies: the port survey (2), POST timeout, coalescing, the two RAID1 write
    // buffering flags, predictive spare support, SMART handling, rebuild priority, elevator sort.
    EXPECT_EQ(before + policyRows + 10, c_.AttributeCount());

    // HBA ports without mixed-mode support count for nothing; NVMe off leaves 4 drive types.
    Schema::ArrayController hbaOnly("", 32, 128, "h");
    // Does the work of Support for a controller other than c_; name + 10 moves the pointer past
    // "ATTR_NAME_".
    for (const char* name :
         {ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT, ATTR_NAME_CONTROLLER_PORT_SUPPORTS_HBA,
          ATTR_NAME_CONTROLLER_PORT_SUPPORTS_RAID})
        hbaOnly.SetAttributeFromString(name, "ATTR_VALUE_" + std::string(name + 10) + "_TRUE");
    PublishControllerParameters(hbaOnly, PortsIdentify(1), parameters, SubsystemData(),
                                FeaturePageData(), false);
    EXPECT_TRUE(hbaOnly.IsAttributeFalse(ATTR_NAME_DWC_POLICY_SUPPORTS_HBA));
    EXPECT_TRUE(hbaOnly.IsAttributeTrue(ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED));
    EXPECT_FALSE(hbaOnly.HasAttribute(ATTR_NAME_DWC_POLICY_SATA_SSD_HBA));
    EXPECT_FALSE(hbaOnly.HasAttribute(ATTR_NAME_DWC_POLICY_SATA_SSD_UNCONFIGURED));
    EXPECT_TRUE(hbaOnly.HasAttribute(ATTR_NAME_DWC_POLICY_SAS_SSD_CONFIGURED));
    EXPECT_FALSE(hbaOnly.HasAttribute(ATTR_NAME_DWC_POLICY_NVME_HDD_CONFIGURED));

    Schema::ArrayController noPorts("", 32, 128, "n");
    noPorts.SetAttributeFromString(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT,
                                   "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SUPPORT_TRUE");
    noPorts.SetRaidModeActive(false);
    // Counted after leaving RAID mode, so the difference contains just what the publisher adds:
    // the RAID rows are left out, and without port support no policy row follows the six support
    // rows.
    before = noPorts.AttributeCount();
    PublishControllerParameters(noPorts, PortsIdentify(1), parameters, SubsystemData(),
                                FeaturePageData(), false);
    EXPECT_EQ(before + 6 + 1, noPorts.AttributeCount()) << "six support rows and the POST timeout";
}

TEST_F(PortsAndParameters, TheSingleDriveWriteCacheSetting) {
    ControllerParametersData parameters;
    parameters.Bytes()[125] = 0x01;
    // The parameter buffer is the same in both calls; the logical drive count alone turns the
    // stored 0x01 from DISABLED into ENABLED.
    Parameters(parameters, PortsIdentify(0));
    EXPECT_EQ("ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED", Attr(ATTR_NAME_DRIVE_WRITE_CACHE))
        << "no logical drives";
    Parameters(parameters, PortsIdentify(2));
    EXPECT_EQ("ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED", Attr(ATTR_NAME_DRIVE_WRITE_CACHE));
    Schema::ArrayController without("", 32, 128, "w");
    IdentifyData identify = PortsIdentify(2);
    // Bit 14 of the dword at 184 suppresses the setting, although the drive count and the
    // parameter byte are those that gave ENABLED above. The separate controller is needed because
    // c_ already has the row.
    Put(identify, 184, 0x4000, 4);
    PublishControllerParameters(without, identify, parameters, SubsystemData(), FeaturePageData(),
                                false);
    EXPECT_FALSE(without.HasAttribute(ATTR_NAME_DRIVE_WRITE_CACHE));
}

TEST_F(PortsAndParameters, RaidSettingsFollowTheLogicalDrivesAndSupport) {
    ControllerParametersData parameters;
    parameters.Bytes()[5] = 0x08 | 0x04 | 0x10 | 0x80;
    Put(parameters, 6, 0xFFFF, 2);
    parameters.Bytes()[10] = 1;     // elevator sort off
    parameters.Bytes()[14] = 0x10;  // rebuild priority
    parameters.Bytes()[15] = 0x80;  // expand priority
    // The dword at 188 gives the number of valid bytes. With 196 the valid bytes are 0 to 195, so
    // the flags stored at 196 just miss and their bit 0x04 must be ignored.
    Put(parameters, 188, 196, 4);
    Put(parameters, 196, 0x04, 4);
    Put(parameters, 204, 6, 2);
    for (const char* name :
         {ATTR_NAME_VOD_SUPPORTED, ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED,
          ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED,
          ATTR_NAME_FIRMWARE_SUPPORTS_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL,
          ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED})
        Support(name);
    c_.SetTransformationCacheSize(1);

    // Without logical drives the stored settings give way to defaults: elevator sort is reported
    // as enabled although byte 10 turns it off, and the expand priority is medium although byte 15
    // holds 0x80.
    Parameters(parameters, PortsIdentify(0));
    EXPECT_EQ("ATTR_VALUE_ELEVATOR_SORT_ENABLED", Attr(ATTR_NAME_ELEVATOR_SORT));
    EXPECT_EQ(ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, Attr(ATTR_NAME_QUEUE_DEPTH));
    EXPECT_EQ("ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_DISABLED",
              Attr(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION));
    EXPECT_EQ("ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_DISABLED",
              Attr(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY));
    EXPECT_EQ("ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", Attr(ATTR_NAME_EXPAND_PRIORITY));
    EXPECT_EQ("ATTR_VALUE_REBUILD_PRIORITY_MEDIUM", Attr(ATTR_NAME_REBUILD_PRIORITY));
    EXPECT_EQ(ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC, Attr(ATTR_NAME_CURRENT_REBUILD_MODE))
        << "dwMoreConfigFlags lies beyond 196 bytes";
    EXPECT_EQ("ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT",
              Attr(ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_FIRMWARE_REQUEST_COALESCING));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION));

    // One more valid byte, number 196, is enough for the rebuild mode flag to count, which changes
    // the mode from automatic to manual below.
    Put(parameters, 188, 197, 4);
    Parameters(parameters, PortsIdentify(3));
    EXPECT_EQ("ATTR_VALUE_ELEVATOR_SORT_DISABLED", Attr(ATTR_NAME_ELEVATOR_SORT));
    EXPECT_EQ(ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, Attr(ATTR_NAME_QUEUE_DEPTH)) << "0xFFFF";
    EXPECT_EQ("ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED",
              Attr(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION));
    EXPECT_EQ("ATTR_VALUE_EXPAND_PRIORITY_HIGH", Attr(ATTR_NAME_EXPAND_PRIORITY));
    EXPECT_EQ("ATTR_VALUE_REBUILD_PRIORITY_MEDIUM", Attr(ATTR_NAME_REBUILD_PRIORITY));
    EXPECT_EQ(ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL, Attr(ATTR_NAME_CURRENT_REBUILD_MODE));

    // The order matters: 16 has to be published first so that the unknown depth 3 finds that row
    // and leaves it. The other way round, 3 would leave the automatic setting from the calls
    // above.
    for (const auto& [depth, value] :
         {std::pair<int, const char*>{16, "ATTR_VALUE_QUEUE_DEPTH_16"},
          std::pair<int, const char*>{3, "ATTR_VALUE_QUEUE_DEPTH_16"}}) {
        SCOPED_TRACE(depth);
        Put(parameters, 6, depth, 2);
        Parameters(parameters, PortsIdentify(3));
        EXPECT_EQ(value, Attr(ATTR_NAME_QUEUE_DEPTH)) << "an unknown depth keeps the earlier row";
    }

    // Out of RAID mode the RAID rows that are removed first stay away.
    c_.SetRaidModeActive(false);
    Parameters(parameters, PortsIdentify(3));
    EXPECT_FALSE(Has(ATTR_NAME_FIRMWARE_REQUEST_COALESCING));
    EXPECT_FALSE(Has(ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION));
    EXPECT_FALSE(Has(ATTR_NAME_RAID1_WRITE_BUFFERING));
    EXPECT_TRUE(Has(ATTR_NAME_ELEVATOR_SORT)) << "others keep their value";
}

TEST_F(PortsAndParameters, Raid1WriteBufferingAndPredictiveSparesFromPageOrFlags) {
    ControllerParametersData parameters;
    parameters.Bytes()[5] = 0x40;
    parameters.Bytes()[125] = 0x80;
    // Page 2/1: bFlags bit 3 (data byte 0), bFlagsForSpares bit 2 (data byte 2).
    FeaturePageData pages;
    // The length at offset 2 counts a 4-byte list header, a 4-byte page header and the page data,
    // here 10 bytes. The page therefore starts at 4, its own length is at 6 and its data begin at
    // 8.
    Put(pages, 2, 4 + 4 + 2, 2);
    pages.Bytes()[4] = 2;
    pages.Bytes()[5] = 1;
    Put(pages, 6, 2, 2);  // two data bytes: no spare flags
    pages.Bytes()[8] = 0x08;
    // The spare bit is set from the start, but data byte 2 lies outside a page of two bytes. Just
    // the page length changes between the two calls, so it alone decides whether predictive spares
    // are supported.
    pages.Bytes()[10] = 0x04;
    Parameters(parameters, PortsIdentify(1), SubsystemData(), pages, true);
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_RAID1_WRITE_BUFFERING));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));
    // The page length and the total length grow together, so that the third data byte lies inside
    // both.
    Put(pages, 6, 3, 2);
    Put(pages, 2, 4 + 4 + 3, 2);
    Parameters(parameters, PortsIdentify(1), SubsystemData(), pages, true);
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED));
    EXPECT_EQ("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED",
              Attr(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));

    // Without pages: dwEvenMoreControllerFlags bits 5, 6 and 15.
    IdentifyData identify = PortsIdentify(1);
    Put(identify, 184, 0x100000, 4);
    // A length of 269 makes byte 268 the last valid one, so the flag byte written there is just
    // covered.
    Put(identify, 240, 269, 4);
    Put(identify, 268, 0x40, 4);
    Parameters(parameters, identify);
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_FIRMWARE_SUPPORTS_RAID1_WRITE_BUFFERING));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_FIRMWARE_SUPPORTS_CONFIGURING_RAID1_WRITE_BUFFERING));
    // The row was true after the page-based calls above. Once support is gone it has to be
    // removed, or the controller would keep a setting it no longer offers.
    EXPECT_FALSE(Has(ATTR_NAME_RAID1_WRITE_BUFFERING));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED));
}

TEST_F(PortsAndParameters, SettingsConnectorSanitizeAndPciExpress) {
    ControllerParametersData parameters;
    parameters.Bytes()[120] = 15;
    parameters.Bytes()[295] = 1;
    parameters.Bytes()[278] = 0x02;
    Put(parameters, 200, 0x10000 | 0x400000, 4);
    Put(parameters, 286, 30, 2);
    // The two halves of the byte hold the current and the pending sanitize lock. In 0x21 they
    // differ, so the lock counts as changed; 0x11, used further down, makes them equal.
    parameters.Bytes()[279] = 0x21;
    parameters.Bytes()[290] = 1;
    parameters.Bytes()[293] = 5;
    parameters.Bytes()[294] = 3;
    for (const char* name :
         {ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED, ATTR_NAME_BOOT_VOLUME_SUPPORTED,
          ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED,
          ATTR_NAME_SPINDOWN_SPARES_SUPPORTED, ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED,
          ATTR_NAME_EXPANDER_MINIMUM_SPINUP_TIME_SUPPORTED,
          ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED, ATTR_NAME_PCIE_RELAXED_ORDERING_SUPPORTED,
          ATTR_NAME_MPS_MRRS_SUPPORTED})
        Support(name);
    IdentifyData identify = PortsIdentify(1);
    // Bit 7 of the reboot reasons marks the read request size as changed, which the override size
    // row depends on. The dword starts at the odd offset 527.
    Put(identify, 527, 0x80, 4);
    Parameters(parameters, identify);
    EXPECT_EQ("15", Attr(ATTR_NAME_POST_PROMPT_TIMEOUT));
    EXPECT_EQ("ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_FALSE",
              Attr(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS));
    // An identifier of 16 zero bytes is still published, as 32 zero digits, whereas an all-zero
    // port name gets no row.
    EXPECT_EQ(std::string(32, '0'), Attr(ATTR_NAME_BOOT_VOLUME_PRIMARY));
    EXPECT_EQ(std::string(32, '0'), Attr(ATTR_NAME_BOOT_VOLUME_SECONDARY));
    EXPECT_EQ(ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED,
              Attr(ATTR_NAME_PERSISTENT_LOGGING_POLICY));
    EXPECT_EQ("ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED", Attr(ATTR_NAME_SPINDOWN_SPARES_POLICY));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_PORT_MODE_CHANGED_WITHOUT_USER_INPUT));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED));
    EXPECT_EQ("30", Attr(ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS));
    EXPECT_EQ("0", Attr(ATTR_NAME_EXPANDER_SCAN_TIMEOUT_SECONDS));
    EXPECT_EQ("ATTR_VALUE_SANITIZE_LOCK_FREEZE", Attr(ATTR_NAME_SANITIZE_LOCK));
    EXPECT_EQ("ATTR_VALUE_PENDING_SANITIZE_LOCK_ANTIFREEZE", Attr(ATTR_NAME_PENDING_SANITIZE_LOCK));
    EXPECT_TRUE(c_.IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_CHANGED));
    EXPECT_EQ("ATTR_VALUE_PCIE_RELAXED_ORDERING_CURRENT_ENABLED",
              Attr(ATTR_NAME_PCIE_RELAXED_ORDERING_CURRENT));
    EXPECT_EQ("ATTR_VALUE_PCIE_RELAXED_ORDERING_PENDING_DISABLED",
              Attr(ATTR_NAME_PCIE_RELAXED_ORDERING_PENDING));
    EXPECT_EQ("5", Attr(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE));
    EXPECT_EQ("3", Attr(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE));

    parameters.Bytes()[279] = 0x11;
    parameters.Bytes()[156] = 0xAB;
    // The identify data passed here have no reboot reason, so the override size row from the first
    // call is removed, while the stored 3 still appears as the override itself.
    Parameters(parameters, PortsIdentify(1));
    EXPECT_TRUE(c_.IsAttributeFalse(ATTR_NAME_SANITIZE_LOCK_CHANGED));
    // The byte at 156 becomes the first two digits, so the identifier is written in memory order.
    EXPECT_EQ("AB" + std::string(30, '0'), Attr(ATTR_NAME_BOOT_VOLUME_PRIMARY));
    EXPECT_FALSE(Has(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE)) << "no MRRS-changed reboot reason";
    EXPECT_EQ("3", Attr(ATTR_NAME_PCIE_MRRS_OVERRIDE));
}

}  // namespace
