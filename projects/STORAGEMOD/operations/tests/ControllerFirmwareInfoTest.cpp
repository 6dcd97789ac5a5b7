// The firmware and hardware publishers over a simulated controller: the running and pending
// versions, drive and logical-drive counts from the right drive maps, limits, the family rows,
// PCI Express, build, tag and compile stamp, revisions, and the MNP delay.

#include <gtest/gtest.h>

#include <string>

#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/tests/ControllerReadFixture.h"

namespace {

using namespace controllertest;
using Operations::PublishFirmwareAndHardwareInfo;

constexpr char kFirmwareIdentify[] = "IDENTIFY_CONTROLLER";
constexpr char kFirmwarePortell[] = "ATTR_VALUE_CONTROLLER_NAME_PORTELL_001";

class FirmwareInfo : public ControllerReadTest {
protected:
    // PublishFirmwareAndHardwareInfo on what the controller answers now, with the family given.
    void Publish(const char* family = ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN) {
        const Operations::IdentifyData identify = Identify();
        const Operations::FeaturePageData pages = Pages();
        Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, family);
        PublishFirmwareAndHardwareInfo(Controller(), identify, pages, true);
    }
    void PublishVersion(const char* name = kPervan) {
        const Operations::IdentifyData identify = Identify();
        Operations::PublishFirmwareVersion(Controller(), name, identify);
    }
};

TEST_F(FirmwareInfo, DriveCountsTakeTheMapsOfTheControllersSize) {
    // Drives 3 and 150 present, 150 and 190 external: three drives, only in the extended maps
    // once the controller has more than 128.
    const std::string drives = R"("maxPhysicalDrives": 200, "drives": [
        {"at": "1I:1:1", "gb": 300, "index": 3}, {"at": "2E:1:1", "gb": 300, "index": 150},
        {"at": "2E:1:2", "gb": 300, "index": 190}])";
    Start(drives, kPervan, 200);
    Publish();
    EXPECT_EQ("3", Attr(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
    // The big maps hold other drives; they are not read for 200 drives.
    Override(kFirmwareIdentify, "pbBigDrivePresentMap", 0xFF, 5);
    Publish();
    EXPECT_EQ("3", Attr(ATTR_NAME_PHYSICAL_DRIVE_COUNT));

    // Up to 128 drives the 16-byte maps count: present 1 and 2, external 2 and 9.
    Start(R"("drives": [{"at": "1I:1:1", "gb": 300, "index": 1},
                        {"at": "2E:1:1", "gb": 300, "index": 2}])");
    Override(kFirmwareIdentify, "pbBigExternalDriveMap", 0x02, 1);
    Publish();
    EXPECT_EQ("3", Attr(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
}

TEST_F(FirmwareInfo, AnExtendedMapBeyondTheReplyCountsNothing) {
    Start(R"("maxPhysicalDrives": 200, "drives": [{"at": "1I:1:1", "gb": 300, "index": 150}])",
          kPervan, 200);
    Override(kFirmwareIdentify, "wOffsetToExtendedDrivePresentMap", 0xFFF0);
    Override(kFirmwareIdentify, "wOffsetToExtendedExternalDriveMap", 0);
    Publish();
    EXPECT_EQ("0", Attr(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
}

TEST_F(FirmwareInfo, CountsAndLimitsOfARaidController) {
    struct Case {
        const char* field;
        std::uint64_t value;
        const char* attribute;
        const char* expected;  // null: not published
    };
    const Case cases[] = {
        {"wExtendedLogicalUnitCount", 300, ATTR_NAME_LOGICAL_DRIVE_COUNT, "300"},
        {"bDrivesPerBus", 0, ATTR_NAME_DRIVES_PER_PORT, "256"},
        {"bDrivesPerBus", 8, ATTR_NAME_DRIVES_PER_PORT, "8"},
        {"dwMaximumSafeFullStripeSizeMB", 3, ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, "6144"},
        {"dwMaximumSafeFullStripeSizeMB", 3, ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB, "3072"},
        {"dwMaximumSafeFullStripeSizeMB", 0, ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, nullptr},
        {"dwMaximumSafeFullStripeSizeMB", 0, ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB, nullptr},
        {"wTotalAvailableMemorySize", 4096, ATTR_NAME_CONTROLLER_MEMORY_SIZE, "8388608"},
        {"wTotalAvailableMemorySize", 4096, ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB, "4194304"},
        {"wMaximumPhysicalDrivesPerLogicalUnit", 0, ATTR_NAME_MAX_DRIVES_PER_ARRAY, "128"},
        {"wMaximumPhysicalDrivesPerLogicalUnit", 64, ATTR_NAME_MAX_DRIVES_PER_ARRAY, "64"},
        {"wMaximumLogicalDevicesSupported", 0, ATTR_NAME_MAX_LOGICAL_VOLUMES, "32"},
        {"wMaximumRAID01StripeSize", 2048, ATTR_NAME_RAID_01_STRIPE_SIZE, "2048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
        Start();
        Override(kFirmwareIdentify, "bConfiguredLogicalDrives", 0xFF);
        Override(kFirmwareIdentify, c.field, c.value);
        Publish();
        EXPECT_EQ(c.expected != nullptr, Has(c.attribute));
        if (c.expected) {
            EXPECT_EQ(c.expected, Attr(c.attribute));
        }
    }
}

TEST_F(FirmwareInfo, OutsideRaidModeTheLimitsAreLeftOut) {
    Start(R"("mode": "hba")");
    Override(kFirmwareIdentify, "dwMaximumSafeFullStripeSizeMB", 3);
    Publish();
    EXPECT_FALSE(Controller().IsRaidModeActive()) << "the feature pages' verdict";
    EXPECT_FALSE(Has(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE));
    EXPECT_FALSE(Has(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    EXPECT_FALSE(Has(ATTR_NAME_MAX_DRIVES_PER_ARRAY));
    EXPECT_TRUE(Has(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
    EXPECT_TRUE(Has(ATTR_NAME_BOOT_VOLUME_SUPPORTED));
    EXPECT_TRUE(Has(ATTR_NAME_ENCRYPTION_SUPPORTED)) << "the encryption status still runs";
}

TEST_F(FirmwareInfo, FamilyRowsAndHotPlug) {
    struct Case {
        const char* family;
        std::uint64_t byte2;
        bool familyRows;
        bool hotplug;
    };
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MORVALE, 0x01, true, false},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MORVALE, 0x02, true, true},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN, 0x08, true, true},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN, 0x00, false, true},
        {"", 0x00, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.byte2));
        Start();
        Override(kFirmwareIdentify, "pbFeaturesSupported", c.byte2, 2);
        Override(kFirmwareIdentify, "pbFeaturesSupported", 0x04, 3);
        OverrideText(kFirmwareIdentify, "sOptionRomFWRev", "1.02");
        Override(kFirmwareIdentify, "wOptionRomFWBuild", 17);
        Publish(c.family);
        EXPECT_EQ(c.familyRows, Has(ATTR_NAME_QUELLAN_BASE_SUPPORT));
        EXPECT_EQ(c.familyRows, Has(ATTR_NAME_QUELLAN_CACHE_INSTALLED));
        if (c.familyRows) {
            EXPECT_EQ(TrueOf(ATTR_NAME_QUELLAN_CACHE_INSTALLED),
                      Attr(ATTR_NAME_QUELLAN_CACHE_INSTALLED));
        }
        const bool optionRom = c.familyRows && (c.byte2 & 0x08) != 0;
        EXPECT_EQ(optionRom ? "1.02" : "", Attr(ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION));
        EXPECT_EQ(optionRom ? "17" : "", Attr(ATTR_NAME_QUELLAN_OPTION_ROM_FW_BUILD));
        EXPECT_EQ(
            c.hotplug ? TrueOf(ATTR_NAME_HOTPLUG_SUPPORTED) : FalseOf(ATTR_NAME_HOTPLUG_SUPPORTED),
            Attr(ATTR_NAME_HOTPLUG_SUPPORTED));
    }
}

TEST_F(FirmwareInfo, PciExpressLinkOfTheFamiliesThatReportIt) {
    struct Case {
        const char* family;
        std::uint64_t generation;
        std::uint64_t width;
        const char* gen;  // null: neither row
        const char* widthText;
    };
    const Case cases[] = {
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, 0, 8, nullptr, nullptr},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, 5, 8, nullptr, nullptr},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL, 3, 0, ATTR_VALUE_PCIE_GEN_GEN3, nullptr},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN, 4, 16, ATTR_VALUE_PCIE_GEN_GEN4, "16"},
        {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER, 4, 16, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.generation));
        Start();
        Override(kFirmwareIdentify, "bPCIEGeneration", c.generation);
        Override(kFirmwareIdentify, "bPCIEWidth", c.width);
        Publish(c.family);
        EXPECT_EQ(c.gen ? c.gen : "", Attr(ATTR_NAME_PCIE_GEN));
        EXPECT_EQ(c.widthText != nullptr, Has(ATTR_NAME_PCIE_WIDTH));
        if (c.widthText) {
            EXPECT_EQ(c.widthText, Attr(ATTR_NAME_PCIE_WIDTH));
        }
    }
}

TEST_F(FirmwareInfo, BuildTagAndCompileStamp) {
    struct Case {
        const char* name;
        std::uint64_t extraFlags;
        std::uint64_t fixedLength;
        const char* stamp;
        const char* build;      // null: absent
        const char* tag;        // null: absent
        const char* published;  // compile stamp; null: absent
    };
    const Case cases[] = {
        {"stamp and tag", 0, 1024, " Jan 10 2024 10:00 ", "117", "rc-7", "Jan 10 2024 10:00 rc-7"},
        {"version is the tag", 0x20000000, 1024, "Jan 10 2024", nullptr, nullptr, "Jan 10 2024"},
        {"no stamp", 0, 1024, "   ", "117", "rc-7", nullptr},
        {"short fixed part", 0, 300, "Jan 10 2024", "117", nullptr, "Jan 10 2024"},
        {"shorter still", 0, 244, "Jan 10 2024", "117", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        Controller().SetAttributeFromString(ATTR_NAME_FIRMWARE_BUILD, "left from before");
        Override(kFirmwareIdentify, "dwFixedStructureLength", c.fixedLength);
        Override(kFirmwareIdentify, "dwExtraControllerFlags", c.extraFlags);
        Override(kFirmwareIdentify, "wFirmwareBuildNumber", 117);
        OverrideText(kFirmwareIdentify, "sFWTag", " rc-7 ");
        OverrideText(kFirmwareIdentify, "sFirmwareCompileTimeStamp", c.stamp);
        Publish();
        EXPECT_EQ(c.build ? c.build : "", Attr(ATTR_NAME_FIRMWARE_BUILD));
        EXPECT_EQ(c.build != nullptr, Has(ATTR_NAME_FIRMWARE_BUILD));
        EXPECT_EQ(c.tag ? c.tag : "", Attr(ATTR_NAME_FIRMWARE_TAG));
        EXPECT_EQ(c.published != nullptr, Has(ATTR_NAME_FIRMWARE_COMPILE_STAMP));
        if (c.published) {
            EXPECT_EQ(c.published, Attr(ATTR_NAME_FIRMWARE_COMPILE_STAMP));
        }
    }
}

TEST_F(FirmwareInfo, RevisionsChecksumAndDdff) {
    Start();
    OverrideText(kFirmwareIdentify, "cMarketingRevision", "C");
    Override(kFirmwareIdentify, "bCPLDRevision", 7);
    Override(kFirmwareIdentify, "bCPURev", 2);
    Override(kFirmwareIdentify, "dwEvenMoreControllerFlags", 0x80000082);
    OverrideText(kFirmwareIdentify, "sDDFFVersion", "0202");
    OverrideText(kFirmwareIdentify, "sPartNumber", "  P12345-B21  ");
    Publish();
    EXPECT_EQ("C", Attr(ATTR_NAME_HARDWARE_REVISION));
    EXPECT_EQ("7", Attr(ATTR_NAME_CPLD_REVISION));
    EXPECT_EQ("2", Attr(ATTR_NAME_CPU_REVISION));
    EXPECT_EQ("2.10", Attr(ATTR_NAME_INACTIVE_FIRMWARE_REVISION));
    EXPECT_EQ("P12345-B21", Attr(ATTR_NAME_FIRMWARE_PART_NUMBER));
    EXPECT_EQ(ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP, Attr(ATTR_NAME_NVRAM_CHECKSUM_STATUS));
    EXPECT_EQ(TrueOf(ATTR_NAME_IS_TOFU_SUPPORTED), Attr(ATTR_NAME_IS_TOFU_SUPPORTED));
    EXPECT_EQ(ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA, Attr(ATTR_NAME_DDFF_VERSION));

    Start();
    OverrideText(kFirmwareIdentify, "cMarketingRevision", "c");
    Override(kFirmwareIdentify, "dwFixedStructureLength", 268);
    Override(kFirmwareIdentify, "dwEvenMoreControllerFlags", 0x80000082);
    OverrideText(kFirmwareIdentify, "sDDFFVersion", "0103");
    Publish();
    EXPECT_EQ(ATTR_VALUE_HARDWARE_REVISION_UNKNOWN, Attr(ATTR_NAME_HARDWARE_REVISION));
    EXPECT_FALSE(Has(ATTR_NAME_NVRAM_CHECKSUM_STATUS)) << "the flag word does not count at 268";
    EXPECT_EQ(FalseOf(ATTR_NAME_IS_TOFU_SUPPORTED), Attr(ATTR_NAME_IS_TOFU_SUPPORTED));
    EXPECT_FALSE(Has(ATTR_NAME_DDFF_VERSION));
    EXPECT_FALSE(Has(ATTR_NAME_FIRMWARE_PART_NUMBER));
}

TEST_F(FirmwareInfo, TheVersionIsTheRunningRevisionOrTheTag) {
    Start();
    OverrideText(kFirmwareIdentify, "sPendingFirmwareVersion", " 2.20 ");
    PublishVersion();
    EXPECT_EQ("2.10", Attr(ATTR_NAME_FIRMWARE_VERSION));
    EXPECT_EQ("2.20", Attr(ATTR_NAME_FIRMWARE_VERSION_PENDING));

    // The tag names the version; a fixed part up to the pending field falls back on the ROM's
    // revision as the pending one.
    Override(kFirmwareIdentify, "dwExtraControllerFlags", 0x20000000);
    OverrideText(kFirmwareIdentify, "sFWTag", "  5.00-rc1 ");
    Override(kFirmwareIdentify, "dwFixedStructureLength", 455);
    OverrideText(kFirmwareIdentify, "sROMFirmwareRev", "2.05");
    PublishVersion();
    EXPECT_EQ("5.00-rc1", Attr(ATTR_NAME_FIRMWARE_VERSION));
    EXPECT_EQ("2.05", Attr(ATTR_NAME_FIRMWARE_VERSION_PENDING));

    // An empty pending version removes the earlier one.
    Override(kFirmwareIdentify, "dwFixedStructureLength", 1024);
    OverrideText(kFirmwareIdentify, "sPendingFirmwareVersion", "");
    PublishVersion();
    EXPECT_FALSE(Has(ATTR_NAME_FIRMWARE_VERSION_PENDING));
}

TEST_F(FirmwareInfo, SkeldorRevisionsReadAsHundredths) {
    struct Case {
        const char* raw;
        const char* version;
    };
    const Case cases[] = {
        {"0150", "1.50"}, {"1234", "12.34"}, {" 0150", "1.50"}, {"150 ", "150 "}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(c.version, Operations::FormatSkeldorFirmwareVersion(c.raw));
    }
    // No other family's version is reformatted.
    Start(R"("firmware": "0150")");
    PublishVersion();
    EXPECT_EQ("0150", Attr(ATTR_NAME_FIRMWARE_VERSION));
}

TEST_F(FirmwareInfo, MnpDelayOfVodAndSoftwareRaidControllers) {
    struct Case {
        const char* name;
        bool vod;
        bool softwareRaid;
        std::uint64_t logicalDrives;
        const char* delay;  // null: absent
    };
    const Case cases[] = {{"no logical drives", true, false, 0, "60"},
                          {"logical drives", false, true, 2, "25"},
                          {"neither", false, false, 2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        if (c.vod)
            Controller().SetAttributeFromString(ATTR_NAME_VOD_SUPPORTED,
                                                ATTR_VALUE_VOD_SUPPORTED_TRUE);
        if (c.softwareRaid)
            Controller().SetAttributeFromString(ATTR_NAME_IS_SOFTWARE_RAID,
                                                ATTR_VALUE_IS_SOFTWARE_RAID_TRUE);
        Controller().SetAttributeFromString(ATTR_NAME_MNP_DELAY, "left from before");
        Override(kFirmwareIdentify, "bConfiguredLogicalDrives", c.logicalDrives);
        Override("MNP_STATUS", "wMNPDelay", 25);
        const Operations::IdentifyData identify = Identify();
        SenseControllerCommand<SenseMNPStatusTrait> mnp;
        ASSERT_TRUE(mnp.Execute(Controller()));
        Operations::PublishMNPDelay(Controller(), identify, mnp.GetBuffer());
        EXPECT_EQ(c.delay != nullptr, Has(ATTR_NAME_MNP_DELAY));
        if (c.delay) {
            EXPECT_EQ(c.delay, Attr(ATTR_NAME_MNP_DELAY));
        }
    }
}

TEST_F(FirmwareInfo, APassPublishesTheFirmwareOfAPortellController) {
    Start(R"("featurePages": false, "firmwareBuild": 42)", kFirmwarePortell);
    Override(kFirmwareIdentify, "bPCIEGeneration", 3);
    Override(kFirmwareIdentify, "bPCIEWidth", 8);
    EXPECT_TRUE(Read().IsSuccess());
    EXPECT_EQ("2.10", Attr(ATTR_NAME_FIRMWARE_VERSION));
    EXPECT_EQ("42", Attr(ATTR_NAME_FIRMWARE_BUILD));
    EXPECT_EQ(ATTR_VALUE_PCIE_GEN_GEN3, Attr(ATTR_NAME_PCIE_GEN));
    EXPECT_EQ("8", Attr(ATTR_NAME_PCIE_WIDTH));
    EXPECT_EQ("0", Attr(ATTR_NAME_LOGICAL_DRIVE_COUNT));
    EXPECT_EQ(ATTR_VALUE_HARDWARE_REVISION_UNKNOWN, Attr(ATTR_NAME_HARDWARE_REVISION))
        << "the simulated controller leaves its marketing revision empty";
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

}  // namespace
