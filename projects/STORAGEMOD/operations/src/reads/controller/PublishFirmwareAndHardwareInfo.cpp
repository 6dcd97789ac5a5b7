#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/PublisherSupport.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

#define KVT_IDENTIFY_FIELD(function, name)                    \
    const FieldPlace& function() {                            \
        return CatalogueField<"IDENTIFY_CONTROLLER", name>(); \
    }
KVT_IDENTIFY_FIELD(InfoSwappedCableFlags, "bSwappedCableFlags")
KVT_IDENTIFY_FIELD(CpuRevision, "bCPURev")
KVT_IDENTIFY_FIELD(MarketingRevision, "cMarketingRevision")
KVT_IDENTIFY_FIELD(DrivesPerBus, "bDrivesPerBus")
KVT_IDENTIFY_FIELD(CpldRevision, "bCPLDRevision")
KVT_IDENTIFY_FIELD(DaughterboardType, "bDaughterboardType")
KVT_IDENTIFY_FIELD(InfoMoreSwappedCableFlags, "bMoreSwappedCableFlags")
KVT_IDENTIFY_FIELD(FeaturesSupported, "pbFeaturesSupported")
KVT_IDENTIFY_FIELD(InactiveRevision, "sROMInactiveRev")
KVT_IDENTIFY_FIELD(ActiveRomStatus, "bActiveROMStatus")
KVT_IDENTIFY_FIELD(TotalMemory, "wTotalAvailableMemorySize")
KVT_IDENTIFY_FIELD(DdffVersion, "sDDFFVersion")
KVT_IDENTIFY_FIELD(MaxLogicalDevices, "wMaximumLogicalDevicesSupported")
KVT_IDENTIFY_FIELD(MaxDrivesPerLogicalUnit, "wMaximumPhysicalDrivesPerLogicalUnit")
KVT_IDENTIFY_FIELD(InfoYetMoreControllerFlags, "dwYetMoreControllerFlags")
KVT_IDENTIFY_FIELD(FirmwareBuild, "wFirmwareBuildNumber")
KVT_IDENTIFY_FIELD(SafeFullStripeSize, "dwMaximumSafeFullStripeSizeMB")
KVT_IDENTIFY_FIELD(Raid01StripeSize, "wMaximumRAID01StripeSize")
KVT_IDENTIFY_FIELD(Raid45StripeSize, "wMaximumRAID45StripeSize")
KVT_IDENTIFY_FIELD(Raid6StripeSize, "wMaximumRAID6StripeSize")
KVT_IDENTIFY_FIELD(InfoFixedLength, "dwFixedStructureLength")
KVT_IDENTIFY_FIELD(CompileStamp, "sFirmwareCompileTimeStamp")
KVT_IDENTIFY_FIELD(OptionRomRevision, "sOptionRomFWRev")
KVT_IDENTIFY_FIELD(OptionRomBuild, "wOptionRomFWBuild")
KVT_IDENTIFY_FIELD(PcieGeneration, "bPCIEGeneration")
KVT_IDENTIFY_FIELD(PcieWidth, "bPCIEWidth")
KVT_IDENTIFY_FIELD(PartNumber, "sPartNumber")
KVT_IDENTIFY_FIELD(FirmwareTag, "sFWTag")
#undef KVT_IDENTIFY_FIELD

// dwYetMoreControllerFlags bits.
constexpr std::uint32_t kZmrCapable = 0x00000020;
constexpr std::uint32_t kBootVolumeSupported = 0x10000000;
// bActiveROMStatus bits.
constexpr std::uint8_t kRomImageB = 0x01;
constexpr std::uint8_t kNoRecoveryRom = 0x10;
constexpr std::uint8_t kZmrRom = 0x20;
// dwExtraControllerFlags bit 29: the version is the tag, and there is no build or tag of its own.
constexpr std::uint32_t kVersionIsTag = 0x20000000;
// dwEvenMoreControllerFlags bit 7.
constexpr std::uint32_t kTofuSupported = 0x00000080;
// pbFeaturesSupported bytes of the family rows, and the hot-plug bit of byte 2.
constexpr std::uint64_t kFamilyByte2 = 2;
constexpr std::uint64_t kFamilyByte3 = 3;
constexpr std::uint8_t kHotplugEnabled = 0x02;
constexpr std::uint8_t kQuellanBase = 0x08;

std::string Decimal(std::uint64_t value) {
    return std::to_string(value);
}

bool IsOneOf(const std::string& family, std::initializer_list<const char*> families) {
    for (const char* f : families)
        if (family == f) return true;
    return false;
}

// The physical-drive count: present and external drives together (the maps of the controller's
// size).
void PublishPhysicalDriveCount(Schema::ArrayController& controller, const IdentifyData& identify) {
    IdentifyControllerDrivePresentMap present(controller);
    present.ReadFromStructure(identify.Bytes(), identify.ByteSize());
    IdentifyControllerExternalDriveMap external(controller);
    external.ReadFromStructure(identify.Bytes(), identify.ByteSize());
    present.Or(external);
    PublishUnlessEmpty(controller, ATTR_NAME_PHYSICAL_DRIVE_COUNT,
                       Core::AttributeValue(Decimal(present.CountSetBits())));
}

// RAID mode only: limits, memory, cables and the logical-drive count.
void PublishLimits(Schema::ArrayController& controller, const IdentifyData& identify, bool zmr) {
    PublishUnlessEmpty(controller, ATTR_NAME_CONTROLLER_ZMR_MODE,
                       Core::AttributeValue(zmr ? ATTR_VALUE_CONTROLLER_ZMR_MODE_TRUE
                                                : ATTR_VALUE_CONTROLLER_ZMR_MODE_FALSE));
    const std::uint64_t safeStripeMiB = SafeFullStripeSize().Number(identify);
    if (safeStripeMiB != 0) {
        controller.SetAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE,
                                Core::AttributeValue(std::uint64_t{safeStripeMiB * 2048}));
        controller.SetAttribute(ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE_KB,
                                Core::AttributeValue(std::uint64_t{safeStripeMiB * 1024}));
    }
    const auto word = [&](const FieldPlace& field) {
        return Core::AttributeValue(static_cast<std::uint16_t>(field.Number(identify)));
    };
    controller.SetAttribute(ATTR_NAME_RAID_01_STRIPE_SIZE, word(Raid01StripeSize()));
    controller.SetAttribute(ATTR_NAME_RAID_45_STRIPE_SIZE, word(Raid45StripeSize()));
    controller.SetAttribute(ATTR_NAME_RAID_6_STRIPE_SIZE, word(Raid6StripeSize()));
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(HAS_SWAPPED_CABLE_FLAGS),
                   InfoSwappedCableFlags().Number(identify) != 0 ||
                       InfoMoreSwappedCableFlags().Number(identify) != 0);
    const auto memoryMiB = static_cast<std::uint32_t>(TotalMemory().Number(identify));
    controller.SetAttribute(ATTR_NAME_CONTROLLER_MEMORY_SIZE,
                            Core::AttributeValue(std::uint32_t{memoryMiB * 2048}));
    controller.SetAttribute(ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB,
                            Core::AttributeValue(std::uint32_t{memoryMiB * 1024}));
    PublishUnlessEmpty(controller, ATTR_NAME_LOGICAL_DRIVE_COUNT,
                       Core::AttributeValue(Decimal(ConfiguredLogicalDriveCount(identify))));
}

// RAID mode only: the rows of the Morvale, Quellan and Dosker families, then hot-plug.
void PublishFamilyRows(Schema::ArrayController& controller, const IdentifyData& identify,
                       const std::string& family) {
    const std::uint8_t byte2 = FieldByte(FeaturesSupported(), identify, kFamilyByte2);
    if (IsOneOf(family, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MORVALE,
                         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN,
                         ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER})) {
        const std::uint8_t byte3 = FieldByte(FeaturesSupported(), identify, kFamilyByte3);
        PublishBits(controller, byte2,
                    {{KVT_BOOLEAN_ATTRIBUTE(FIRMWARE_SUPPORTS_MORVALE_HOTPLUG), 0x01},
                     {KVT_BOOLEAN_ATTRIBUTE(FIRMWARE_ENABLES_MORVALE_HOTPLUG), kHotplugEnabled},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_BASE_SUPPORT), kQuellanBase}});
        if (byte2 & kQuellanBase) {
            PublishUnlessEmpty(controller, ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION,
                               Core::AttributeValue(OptionRomRevision().Text(identify)));
            PublishUnlessEmpty(controller, ATTR_NAME_QUELLAN_OPTION_ROM_FW_BUILD,
                               Core::AttributeValue(Decimal(OptionRomBuild().Number(identify))));
        }
        PublishBits(controller, byte2,
                    {{KVT_BOOLEAN_ATTRIBUTE(QUELLAN_ACCEL_PCI_INSTALLED), 0x10},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_ACCEL_PCI_FUNCTIONAL), 0x20},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_I2C_FUNCTIONAL), 0x40},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_SAS_SUPPORTED), 0x80}});
        PublishBits(controller, byte3,
                    {{KVT_BOOLEAN_ATTRIBUTE(QUELLAN_SAS_ENABLED), 0x01},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_CACHE_SUPPORTED), 0x02},
                     {KVT_BOOLEAN_ATTRIBUTE(QUELLAN_CACHE_INSTALLED), 0x04}});
    }
    const bool hotplug =
        family != ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MORVALE || (byte2 & kHotplugEnabled) != 0;
    PublishUnlessEmpty(controller, ATTR_NAME_HOTPLUG_SUPPORTED,
                       Core::AttributeValue(hotplug ? ATTR_VALUE_HOTPLUG_SUPPORTED_TRUE
                                                    : ATTR_VALUE_HOTPLUG_SUPPORTED_FALSE));
}

// The PCI Express link of the families that report it (generations 1 to 4).
void PublishPcieLink(Schema::ArrayController& controller, const IdentifyData& identify,
                     const std::string& family) {
    static const char* const kGenerations[] = {ATTR_VALUE_PCIE_GEN_GEN1, ATTR_VALUE_PCIE_GEN_GEN2,
                                               ATTR_VALUE_PCIE_GEN_GEN3, ATTR_VALUE_PCIE_GEN_GEN4};
    if (!IsOneOf(family, {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                          ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN}))
        return;
    const std::uint64_t generation = PcieGeneration().Number(identify);
    if (generation < 1 || generation > std::size(kGenerations)) return;
    controller.SetAttributeFromString(ATTR_NAME_PCIE_GEN, kGenerations[generation - 1]);
    const auto width = static_cast<std::uint8_t>(PcieWidth().Number(identify));
    if (width != 0) controller.SetAttribute(ATTR_NAME_PCIE_WIDTH, Core::AttributeValue(width));
}

// RAID mode only: paths, algorithms, recovery ROM and the drive and volume limits.
void PublishPathsAndRom(Schema::ArrayController& controller, const IdentifyData& identify) {
    PublishBits(controller, InfoYetMoreControllerFlags().Number(identify),
                {{KVT_BOOLEAN_ATTRIBUTE(REDUNDANT_PATHS_TO_SOME_DRIVES), 0x00000040},
                 {KVT_BOOLEAN_ATTRIBUTE(REDUNDANT_PATHS_TO_ALL_DRIVES), 0x00000100},
                 {KVT_BOOLEAN_ATTRIBUTE(MINIMUM_MEMORY_RAID), 0x00000020},
                 {KVT_BOOLEAN_ATTRIBUTE(NCQ_SUPPORTED), 0x00000200},
                 {KVT_BOOLEAN_ATTRIBUTE(ALTERNATE_QBX_CACHE_ALGORITHM), 0x00000400},
                 {KVT_BOOLEAN_ATTRIBUTE(ALTERNATE_QBX_SURFACE_DELAY_ALGORITHM), 0x00000800},
                 {KVT_BOOLEAN_ATTRIBUTE(ALTERNATE_QBX_PREFERRED_PATH_ALGORITHM), 0x00001000},
                 {KVT_BOOLEAN_ATTRIBUTE(MULTI_PATH_SUPPORTED), 0x00020000}});
    const std::uint64_t rom = ActiveRomStatus().Number(identify);
    const bool recoveryRom = (rom & kNoRecoveryRom) == 0;
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(RECOVERY_ROM_SUPPORTED), recoveryRom);
    if (recoveryRom)
        controller.SetAttributeFromString(ATTR_NAME_RECOVERY_ROM_ACTIVE_IMAGE,
                                          (rom & kRomImageB)
                                              ? ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_B
                                              : ATTR_VALUE_RECOVERY_ROM_ACTIVE_IMAGE_A);
    // A limit of 0 means the controller leaves it to what its transport reports.
    auto drivesPerArray = static_cast<std::uint16_t>(MaxDrivesPerLogicalUnit().Number(identify));
    if (drivesPerArray == 0) drivesPerArray = controller.GetMaxPhysicalDrives();
    controller.SetAttribute(ATTR_NAME_MAX_DRIVES_PER_ARRAY, Core::AttributeValue(drivesPerArray));
    auto logicalVolumes = static_cast<std::uint16_t>(MaxLogicalDevices().Number(identify));
    if (logicalVolumes == 0) logicalVolumes = controller.GetMaxLogicalDrives();
    controller.SetAttribute(ATTR_NAME_MAX_LOGICAL_VOLUMES, Core::AttributeValue(logicalVolumes));
    std::uint64_t drivesPerPort = DrivesPerBus().Number(identify);
    if (drivesPerPort == 0) drivesPerPort = 256;  // the byte cannot say 256
    PublishUnlessEmpty(controller, ATTR_NAME_DRIVES_PER_PORT,
                       Core::AttributeValue(Decimal(drivesPerPort)));
}

// The firmware build, its tag and compile stamp (the stamp carries the tag).
void PublishBuildAndStamp(Schema::ArrayController& controller, const IdentifyData& identify) {
    const std::uint64_t fixedLength = InfoFixedLength().Number(identify);
    controller.RemoveAttribute(ATTR_NAME_FIRMWARE_BUILD);
    std::string tag;
    if ((ExtraControllerFlags(identify) & kVersionIsTag) == 0) {
        const std::uint64_t build = FirmwareBuild().Number(identify);
        if (build != 0)
            PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_BUILD,
                               Core::AttributeValue(Decimal(build)));
        if (fixedLength > FirmwareTag().offset) {
            tag = Common::Trim(FirmwareTag().Text(identify));
            if (!tag.empty())
                PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_TAG, Core::AttributeValue(tag));
        }
    }
    if (fixedLength > CompileStamp().offset) {
        std::string stamp = Common::Trim(CompileStamp().Text(identify));
        if (!stamp.empty()) {
            if (!tag.empty()) stamp += " " + tag;
            PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_COMPILE_STAMP,
                               Core::AttributeValue(stamp));
        }
    }
}

// Revisions, part number, NVRAM checksum, TOFU and the DDFF version.
void PublishRevisions(Schema::ArrayController& controller, const IdentifyData& identify) {
    const auto letter = static_cast<signed char>(MarketingRevision().Number(identify));
    PublishUnlessEmpty(
        controller, ATTR_NAME_HARDWARE_REVISION,
        Core::AttributeValue(letter >= 'A' && letter <= 'Z'
                                 ? std::string(1, static_cast<char>(letter))
                                 : std::string(ATTR_VALUE_HARDWARE_REVISION_UNKNOWN)));
    PublishUnlessEmpty(controller, ATTR_NAME_INACTIVE_FIRMWARE_REVISION,
                       Core::AttributeValue(InactiveRevision().Text(identify)));
    if (InfoFixedLength().Number(identify) > PartNumber().offset) {
        const std::string part = Common::Trim(PartNumber().Text(identify));
        if (!part.empty())
            PublishUnlessEmpty(controller, ATTR_NAME_FIRMWARE_PART_NUMBER,
                               Core::AttributeValue(part));
    }
    const bool evenMoreFlags = IdentifyHasEvenMoreControllerFlags(identify);
    const std::uint32_t evenMore = EvenMoreControllerFlags(identify);
    if (evenMoreFlags) {
        static const char* const kChecksum[] = {
            ATTR_VALUE_NVRAM_CHECKSUM_STATUS_OK, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID,
            ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP, ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED};
        PublishUnlessEmpty(controller, ATTR_NAME_NVRAM_CHECKSUM_STATUS,
                           Core::AttributeValue(kChecksum[evenMore & 0x03]));
    }
    PublishBoolean(controller, KVT_BOOLEAN_ATTRIBUTE(IS_TOFU_SUPPORTED),
                   evenMoreFlags && (evenMore & kTofuSupported) != 0);
    controller.SetAttribute(
        ATTR_NAME_CPLD_REVISION,
        Core::AttributeValue(static_cast<std::uint8_t>(CpldRevision().Number(identify))));
    controller.SetAttribute(
        ATTR_NAME_CPU_REVISION,
        Core::AttributeValue(static_cast<std::uint8_t>(CpuRevision().Number(identify))));
    const std::string ddff = DdffVersion().AllBytes(identify);
    if (ddff == "0101" || ddff == "0201")
        controller.SetAttributeFromString(ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_ONLY);
    else if (ddff == "0102" || ddff == "0202")
        controller.SetAttributeFromString(ATTR_NAME_DDFF_VERSION,
                                          ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA);
}

}  // namespace

void PublishFirmwareAndHardwareInfo(Schema::ArrayController& controller,
                                    const IdentifyData& identify,
                                    const FeaturePageData& featurePages,
                                    bool featurePagesSupported) {
    ApplyFeaturePages(controller, identify, featurePages, featurePagesSupported);
    const std::string family = controller.GetAttributeString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY);
    const bool zmr = (InfoYetMoreControllerFlags().Number(identify) & kZmrCapable) != 0 &&
                     (ActiveRomStatus().Number(identify) & kZmrRom) != 0 &&
                     DaughterboardType().Number(identify) == 0;
    PublishPhysicalDriveCount(controller, identify);
    // The flag as the feature pages just set it (the pass itself still goes by its earlier value).
    const bool raidMode = controller.IsRaidModeActive();
    if (raidMode) {
        PublishLimits(controller, identify, zmr);
        PublishFamilyRows(controller, identify, family);
    }
    PublishEncryptionStatus(controller, identify, featurePages, featurePagesSupported);
    PublishPcieLink(controller, identify, family);
    PublishBits(controller, InfoYetMoreControllerFlags().Number(identify),
                {{KVT_BOOLEAN_ATTRIBUTE(BOOT_VOLUME_SUPPORTED), kBootVolumeSupported}});
    if (raidMode) PublishPathsAndRom(controller, identify);
    PublishBuildAndStamp(controller, identify);
    PublishRevisions(controller, identify);
}

}  // namespace Operations
