// The decoders of feature pages 7 to 0x0E: one frame row each (FeaturePageFrame.h), page 8 two.
// Their oddities are data: the I/O page's second sub-page is named IO but laid out as AIO and
// is looked for only behind the first; the out-of-band page's three members share one test; the
// backplane page's protocol bytes are sixteen entries and its last three members have no test;
// the detail-bit word numbers its bit 0 in 32 bits; the OEM id is an enumerated member; and the
// SPDM flags name only set bits, each with its own meta name.
#include <cstdint>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/featurepages/FeaturePageFrame.h"

namespace Operations {

namespace {

using FeaturePageFrame::kNoTest;
using FeaturePageFrame::MemberKind;
using FeaturePageFrame::MemberRow;
using FeaturePageFrame::NamedBit;
using FeaturePageFrame::PageRow;

// ---- page 7: encryption

constexpr NamedBit kFxEncryptionFlags[] = {
    {0, "ATTR_VALUE_FLAG1_ENCRYPTION_SUPPORTED", "ATTR_VALUE_FLAG1_ENCRYPTION_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG1_ENCRYPTION_KEY_MANAGER_MODE_CONVERSION_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_KEY_MANAGER_MODE_CONVERSION_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_FLAG1_ENCRYPTION_AND_SSD_BRISKLANE_MIXING_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_AND_SSD_BRISKLANE_MIXING_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_FLAG1_ENCRYPTION_AND_LUMBREL_MIXING_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_AND_LUMBREL_MIXING_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_FLAG1_ENCRYPTION_DYNAMIC_ROLES_AND_SERVICES_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_DYNAMIC_ROLES_AND_SERVICES_NOT_SUPPORTED"},
    {5, "ATTR_VALUE_FLAG1_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_NOT_SUPPORTED"},
    {6, "ATTR_VALUE_FLAG1_ENCRYPTION_FEATURE_DISABLEMENT_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_FEATURE_DISABLEMENT_NOT_SUPPORTED"},
    {7, "ATTR_VALUE_FLAG1_ENCRYPTION_UEFI_KMS_SUPPORTED",
     "ATTR_VALUE_FLAG1_ENCRYPTION_UEFI_KMS_NOT_SUPPORTED"},
};
// Ties a byte of the page to its meta name and its table of bits. No mask of unknown bits is given
// because all eight bits have names: for 0x81 bits 0 and 7 take their supported texts and the
// other six their not-supported ones.
constexpr MemberRow kFxEncryptionMembers[] = {
    {"bFlags1", "ATTR_NAME_FLAG1", kFxEncryptionFlags},
};
// A page row holds the page number, the sub-page number, the name it is reported under, the name
// of the layout it is decoded with and the members to explain. The last two belong together, since
// the member names are those of the layout.
constexpr PageRow kFxEncryption = {0x07, 0x01, "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1",
                                   "SENSE_FEATURE_PAGE_7_ENCRYPTION_SUB_PAGE_1",
                                   kFxEncryptionMembers};

// ---- page 8: I/O

constexpr NamedBit kFxIOFlags[] = {
    {0, "ATTR_VALUE_FLAG_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED",
     "ATTR_VALUE_FLAG_FLEXIBLE_LATENCY_SCHEDULER_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG_IO_BYPASS_SUPPORTED", "ATTR_VALUE_FLAG_IO_BYPASS_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_FLAG_WRITE_VERIFY_SWITCH_SUPPORTED",
     "ATTR_VALUE_FLAG_WRITE_VERIFY_SWITCH_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_FLAG_IO_ACCEL_ADVANCED_WRITES_SUPPORTED",
     "ATTR_VALUE_FLAG_IO_ACCEL_ADVANCED_WRITES_NOT_SUPPORTED"},
    {5, "ATTR_VALUE_FLAG_CBE_ON_NVME_SUPPORTED", "ATTR_VALUE_FLAG_CBE_ON_NVME_NOT_SUPPORTED"},
};
// The fourth entry is a mask of bits that have no name but are still looked at. 0xC0 covers bits 6
// and 7; bit 4 is neither named nor in the mask, so this row has nothing to say about it.
constexpr MemberRow kFxIOMembers[] = {
    {"bFlags", "ATTR_NAME_FLAG", kFxIOFlags, 0xC0},
};
// The first of the two rows for page 8. Whether it decodes also decides whether kFxAIO is tried at
// all, so the two must be kept in this order.
constexpr PageRow kFxIO = {0x08, 0x01, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1",
                           "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_1", kFxIOMembers};

// One table serves all four AIO members, because read and write support by firmware and by driver
// use the same bit for the same group of levels. A changed text or bit here changes all four.
constexpr NamedBit kFxAIOLevels[] = {
    {0, "ATTR_VALUE_FLAG_RAID_0_SUPPORTED", "ATTR_VALUE_FLAG_RAID_0_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG_RAID_1_10_1N_SUPPORTED", "ATTR_VALUE_FLAG_RAID_1_10_1N_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_FLAG_RAID_5_50_SUPPORTED", "ATTR_VALUE_FLAG_RAID_5_50_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_FLAG_RAID_6_60_SUPPORTED", "ATTR_VALUE_FLAG_RAID_6_60_NOT_SUPPORTED"},
};
// The four rows differ only in the member they read and share one meta name, so a reader tells
// them apart by the member an entry hangs under. For 0x03 the first two level groups are supported
// and the last two are not; 0xF0 covers the four unnamed bits.
constexpr MemberRow kFxAIOMembers[] = {
    {"bFWAIOReadSupport", "ATTR_NAME_FLAG", kFxAIOLevels, 0xF0},
    {"bDriverAIOReadSupport", "ATTR_NAME_FLAG", kFxAIOLevels, 0xF0},
    {"bFWAIOWriteSupport", "ATTR_NAME_FLAG", kFxAIOLevels, 0xF0},
    {"bDriverAIOWriteSupport", "ATTR_NAME_FLAG", kFxAIOLevels, 0xF0},
};
// The two names differ on purpose: the first is what the report shows, the second picks the layout
// that holds the four AIO members. Making them equal would either rename the node or lose the
// members.
constexpr PageRow kFxAIO = {0x08, 0x02, "SENSE_FEATURE_PAGE_8_IO_SUB_PAGE_2",
                            "SENSE_FEATURE_PAGE_8_AIO_SUB_PAGE_2", kFxAIOMembers};

// ---- page 9: power management

constexpr NamedBit kFxPowerModes[] = {
    {0, "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_MAX_PERFORMANCE_SUPPORTED",
     "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_MAX_PERFORMANCE_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_MIN_POWER_SUPPORTED",
     "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_MIN_POWER_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_BALANCED_SUPPORTED",
     "ATTR_VALUE_POWER_MODE_SUPPORT_MAP_BALANCED_NOT_SUPPORTED"},
};
// Supported, configurable and always enabled are independent bits, each with a text for both
// states. A value of 0x05 therefore reads as supported, not configurable and always enabled.
constexpr NamedBit kFxSurvivalMode[] = {
    {0, "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_SUPPORTED",
     "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_CONFIGURABLE",
     "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_NOT_CONFIGURABLE"},
    {2, "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_ALWAYS_ENABLED",
     "ATTR_VALUE_SURVIVAL_MODE_FLAG_SURVIVAL_MODE_NOT_ALWAYS_ENABLED"},
};
// Bit 3 is the only bit named here. Its row carries the number 3 itself, so its place in the table
// does not matter.
constexpr NamedBit kFxPowerSubCommands[] = {
    {3, "ATTR_VALUE_POWER_MODE_SUB_CMD_GET_DEFAULT_MODE_FLAG_ENABLED",
     "ATTR_VALUE_POWER_MODE_SUB_CMD_GET_DEFAULT_MODE_FLAG_NOT_ENABLED"},
};
// The first two masks, 0xF8, begin right after the three named bits. The third, 0xF0, begins after
// bit 3, so bits 0 to 2 of that member have neither a name nor a place in the mask.
constexpr MemberRow kFxPowerMembers[] = {
    {"bPowerModeSupportBitmap", "ATTR_NAME_POWER_MODE_SUPPORT_MAP", kFxPowerModes, 0xF8},
    {"bSurvivalModeFlag", "ATTR_NAME_SURVIVAL_MODE_FLAG", kFxSurvivalMode, 0xF8},
    {"bPowerModeSubCommandSupportBitmap", "ATTR_NAME_POWER_MODE_SUB_CMD_GET_DEFAULT_MODE_FLAG",
     kFxPowerSubCommands, 0xF0},
};
constexpr PageRow kFxPower = {0x09, 0x01, "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1",
                              "SENSE_FEATURE_PAGE_9_POWER_MANAGEMENT_SUB_PAGE_1", kFxPowerMembers};

// ---- pages 0x0A and 0x0B: software RAID, Durvish

constexpr NamedBit kFxSoftwareRaidFlags[] = {
    {0, "ATTR_VALUE_FLAG1_CONTROLLER_IS_SOFTWARE_RAID",
     "ATTR_VALUE_FLAG1_CONTROLLER_IS_NOT_SOFTWARE_RAID"},
};
// Only bit 0 has a meaning, and the mask 0xFE covers the other seven. For 0x03 bit 0 gives the
// software RAID text and bit 1 falls under the mask.
constexpr MemberRow kFxSoftwareRaidMembers[] = {
    {"bFlags1", "ATTR_NAME_FLAG1", kFxSoftwareRaidFlags, 0xFE},
};
constexpr PageRow kFxSoftwareRaid = {0x0A, 0x01, "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1",
                                     "SENSE_FEATURE_PAGE_A_SOFTWARE_RAID_SUB_PAGE_1",
                                     kFxSoftwareRaidMembers};

constexpr NamedBit kFxDurvishFlags[] = {
    {0, "ATTR_VALUE_FLAG1_SMR_VIRTUALIZATION_SUPPORTED",
     "ATTR_VALUE_FLAG1_SMR_VIRTUALIZATION_NOT_SUPPORTED"},
};
// Has the same shape as the software RAID row, with the same member name and meta name. The page
// row that points here keeps the two apart, as each names a layout of its own.
constexpr MemberRow kFxDurvishMembers[] = {
    {"bFlags1", "ATTR_NAME_FLAG1", kFxDurvishFlags, 0xFE},
};
constexpr PageRow kFxDurvish = {0x0B, 0x01, "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1",
                                "SENSE_FEATURE_PAGE_B_DURVISH_SUB_PAGE_1", kFxDurvishMembers};

// ---- page 0x0C: miscellaneous

constexpr NamedBit kFxMiscFlags1[] = {
    {0, "ATTR_VALUE_FLAG1_DIAGNOSTIC_MODE_ENABLED", "ATTR_VALUE_FLAG1_DIAGNOSTIC_MODE_DISABLED"},
    {1, "ATTR_VALUE_FLAG1_32_MB_EXPAND_FIX_SUPPORTED",
     "ATTR_VALUE_FLAG1_32_MB_EXPAND_FIX_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_FLAG1_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_SUPPORTED",
     "ATTR_VALUE_FLAG1_INCONSISTENCY_EVENT_NOTIFICATION_CONTROL_NOT_SUPPORTED"},
};
// Bit 2 is left out, and since this page has no masks a set bit 2 is not mentioned at all. For
// 0x24 bit 5 gives its TRUE text, bit 2 nothing, and the other named bits their clear texts.
constexpr NamedBit kFxMiscFlags2[] = {
    {0, "ATTR_VALUE_FLAG2_VOD_SUPPORTED", "ATTR_VALUE_FLAG2_VOD_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG2_ACE_SUPPORTED", "ATTR_VALUE_FLAG2_ACE_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_FLAG2_MOVE_LUN_SUPPORTED", "ATTR_VALUE_FLAG2_MOVE_LUN_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_FLAG2_LUN_PROFILING_SUPPORTED", "ATTR_VALUE_FLAG2_LUN_PROFILING_NOT_SUPPORTED"},
    {5, "ATTR_VALUE_FLAG2_SIGNED_FIRMWARE_REQUIRED_TRUE",
     "ATTR_VALUE_FLAG2_SIGNED_FIRMWARE_REQUIRED_FALSE"},
    {6, "ATTR_VALUE_FLAG2_SUPPORTS_SETTING_DCACHE_ERROR_HANDLING_TRUE",
     "ATTR_VALUE_FLAG2_SUPPORTS_SETTING_DCACHE_ERROR_HANDLING_FALSE"},
    {7, "ATTR_VALUE_FLAG2_SUPPORTS_SETTING_ICACHE_ERROR_HANDLING_TRUE",
     "ATTR_VALUE_FLAG2_SUPPORTS_SETTING_ICACHE_ERROR_HANDLING_FALSE"},
};
// All eight bits are named. The prefix of the first pair differs from the others; these strings
// are the values put in the report, so they have to stay exactly as they are wherever a reader
// looks them up.
constexpr NamedBit kFxMiscFlags3[] = {
    {0, "ATTR_VALUE_LICENSE_FLAG3_CLEAR_NVRAM_SUPPORTED_TRUE",
     "ATTR_VALUE_LICENSE_FLAG3_CLEAR_NVRAM_SUPPORTED_FALSE"},
    {1, "ATTR_VALUE_FLAG3_FAMILY_ID_SUPPORTED_TRUE", "ATTR_VALUE_FLAG3_FAMILY_ID_SUPPORTED_FALSE"},
    {2, "ATTR_VALUE_FLAG3_MISSING_DRIVE_COUNT_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG3_MISSING_DRIVE_COUNT_SUPPORTED_FALSE"},
    {3, "ATTR_VALUE_FLAG3_CONTROLLER_SUPPORTS_SS_PERIOD_TRUE",
     "ATTR_VALUE_FLAG3_CONTROLLER_SUPPORTS_SS_PERIOD_FALSE"},
    {4, "ATTR_VALUE_FLAG3_CONTROLLER_SUPPORTS_OFA_TRUE",
     "ATTR_VALUE_FLAG3_CONTROLLER_SUPPORTS_OFA_FALSE"},
    {5, "ATTR_VALUE_FLAG3_UEFI_CLI_UTILITY_AVAILABLE_TRUE",
     "ATTR_VALUE_FLAG3_UEFI_CLI_UTILITY_AVAILABLE_FALSE"},
    {6, "ATTR_VALUE_FLAG3_CONTROLLER_SHOULD_BE_FLASHED_ONCE_TRUE",
     "ATTR_VALUE_FLAG3_CONTROLLER_SHOULD_BE_FLASHED_ONCE_FALSE"},
    {7, "ATTR_VALUE_FLAG3_DEBUG_TOKEN_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG3_DEBUG_TOKEN_SUPPORTED_FALSE"},
};
// All eight bits have a pair of texts, so each value of the byte is described in full: 0x00 gives
// eight FALSE texts and 0xFF eight TRUE ones.
constexpr NamedBit kFxMiscFlags4[] = {
    {0, "ATTR_VALUE_FLAG4_PERSISTENT_EVENT_LOG_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_EVENT_LOG_SUPPORTED_FALSE"},
    {1, "ATTR_VALUE_FLAG4_PERSISTENT_REPORT_VARIANT_ID_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_REPORT_VARIANT_ID_SUPPORTED_FALSE"},
    {2, "ATTR_VALUE_FLAG4_PERSISTENT_HANG_DETECTION_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_HANG_DETECTION_SUPPORTED_FALSE"},
    {3, "ATTR_VALUE_FLAG4_PERSISTENT_LOG_ACROSS_WARM_BOOT_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_LOG_ACROSS_WARM_BOOT_SUPPORTED_FALSE"},
    {4, "ATTR_VALUE_FLAG4_PERSISTENT_LOG_ACROSS_COLD_BOOT_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_LOG_ACROSS_COLD_BOOT_SUPPORTED_FALSE"},
    {5, "ATTR_VALUE_FLAG4_PERSISTENT_DRIVE_UNFAILING_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_DRIVE_UNFAILING_SUPPORTED_FALSE"},
    {6, "ATTR_VALUE_FLAG4_PERSISTENT_EVENT_COALESCING_STATUS_REPORTING_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_EVENT_COALESCING_STATUS_REPORTING_FALSE"},
    {7, "ATTR_VALUE_FLAG4_PERSISTENT_LOG_POLICY_CHANGE_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_PERSISTENT_LOG_POLICY_CHANGE_SUPPORTED_FALSE"},
};
// These bits belong to the fifth byte although their texts carry the FLAG4 prefix, in line with
// the meta name that byte shares with the fourth. Bits 4 to 7 have no row.
constexpr NamedBit kFxMiscFlags5[] = {
    {0, "ATTR_VALUE_FLAG4_UBM_CAPABILITY_FIELD_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_UBM_CAPABILITY_FIELD_SUPPORTED_FALSE"},
    {1, "ATTR_VALUE_FLAG4_UBM_CHUNK_FW_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_UBM_CHUNK_FW_SUPPORTED_FALSE"},
    {2, "ATTR_VALUE_FLAG4_HARDWARE_SECURITY_UPDATE_COMMAND_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_HARDWARE_SECURITY_UPDATE_COMMAND_SUPPORTED_FALSE"},
    {3, "ATTR_VALUE_FLAG4_ERASE_LOGS_AND_EVENTS_SUPPORTED_TRUE",
     "ATTR_VALUE_FLAG4_ERASE_LOGS_AND_EVENTS_SUPPORTED_FALSE"},
};
// No unknown bits on this page; bFlags5 shares bFlags4's meta name.
constexpr MemberRow kFxMiscMembers[] = {
    {"bFlags1", "ATTR_NAME_FLAG1", kFxMiscFlags1}, {"bFlags2", "ATTR_NAME_FLAG2", kFxMiscFlags2},
    {"bFlags3", "ATTR_NAME_FLAG3", kFxMiscFlags3}, {"bFlags4", "ATTR_NAME_FLAG4", kFxMiscFlags4},
    {"bFlags5", "ATTR_NAME_FLAG4", kFxMiscFlags5},
};
// Five members hang on this single row, and the frame handles them as one sub-page: the row is
// found or not found for all of them together.
constexpr PageRow kFxMisc = {0x0C, 0x01, "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1",
                             "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", kFxMiscMembers};

// ---- page 0x0D: NVMe; page 0x0E sub-page 2: perform device management

constexpr NamedBit kFxNVMeFlags[] = {
    {0, "ATTR_VALUE_NVME_FLAG_NVME_SUPPORTED", "ATTR_VALUE_NVME_FLAG_NVME_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_NVME_FLAG_NVME_CONFIGURATION_SUPPORTED",
     "ATTR_VALUE_NVME_FLAG_NVME_CONFIGURATION_NOT_SUPPORTED"},
};
// Bits 0 and 1 are named and 0xFC covers the remaining six, so each bit of the byte is in exactly
// one of the two sets. A newly named bit has to be taken out of the mask, or it would be in both.
constexpr MemberRow kFxNVMeMembers[] = {
    {"bNVMeFlags", "ATTR_NAME_NVME_FLAG", kFxNVMeFlags, 0xFC},
};
constexpr PageRow kFxNVMe = {0x0D, 0x01, "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1",
                             "SENSE_FEATURE_PAGE_D_NVME_SUB_PAGE_1", kFxNVMeMembers};

// A single named bit of a 32-bit word. The other 31 are covered by the mask in the member row
// below.
constexpr NamedBit kFxDetailBits[] = {
    {0, "ATTR_VALUE_SUPPORTED_DETAIL_BITS_REQUERY_SUPPORTED",
     "ATTR_VALUE_SUPPORTED_DETAIL_BITS_REQUERY_NOT_SUPPORTED"},
};
// Written with designated names because wideBitNumber lies behind fields that keep their defaults.
// C++ requires such names in the order the struct declares them, so a new one cannot simply be
// added at the end.
constexpr MemberRow kFxDeviceMgmtMembers[] = {
    {.member = "dwDetailBitsSupported",
     .attributeName = "ATTR_NAME_SUPPORTED_DETAIL_BITS",
     .named = kFxDetailBits,
     .unknownBits = 0xFFFFFFFE,
     .wideBitNumber = true},
};
// Sub-page 2 of page 0x0E. The sub-pages of this page each have a row and a decoder of their own,
// unlike page 8, whose two rows share one decoder.
constexpr PageRow kFxDeviceMgmt = {
    0x0E, 0x02, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_2_PERFORM_DEVICE_MGMT", kFxDeviceMgmtMembers};

// ---- page 0x0E sub-pages 3 and 4: out-of-band command, identify controller

constexpr NamedBit kFxOOBSubcommands[] = {
    {0, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_PBSI_SET_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_PBSI_SET_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_PBSI_GET_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_PBSI_GET_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_MCTP_GET_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_MCTP_GET_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_MCTP_SET_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_MCTP_SET_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_SWITCH_OOB_MESSAGING_INTERFACE",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_SWITCH_OOB_MESSAGING_INTERFACE_NOT_SUPPORTED"},
};
// The spelling ENABED is part of the values, while the meta name in the member row below is
// spelled ENABLED. Both are text that readers may match, so neither can be changed on its own.
constexpr NamedBit kFxOOBInterfaces[] = {
    {0, "ATTR_VALUE_INTERFACES_ENABED_PBSI_ENABLED", "ATTR_VALUE_INTERFACES_ENABED_PBSI_DISABLED"},
    {1, "ATTR_VALUE_INTERFACES_ENABED_MCTP_ENABLED", "ATTR_VALUE_INTERFACES_ENABED_MCTP_DISABLED"},
};
// One test (the page reaches bSubcommandsSupported) guards all three; of `reserved` only the
// first byte counts.
constexpr MemberRow kFxOOBMembers[] = {
    {"bSubcommandsSupported", "ATTR_NAME_SUBCOMMAND_SUPPORTED", kFxOOBSubcommands, 0xE0, 1},
    {"bInterfacesEnabled", "ATTR_NAME_INTERFACES_ENABLED", kFxOOBInterfaces, 0xFC, 1},
    {"reserved", "ATTR_NAME_FLAG", {}, 0xFF, 1},
};
// Its three members stand or fall together: a page too short for the first member explains none of
// them, and one that reaches it explains all three.
constexpr PageRow kFxOOB = {0x0E, 0x03, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND",
                            "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_3_OOB_COMMAND", kFxOOBMembers};

// Seven named bits, 0 to 6. The mask in the member row therefore starts at bit 7: 0xFF80 is bits 7
// to 15.
constexpr NamedBit kFxIdControllerFlags[] = {
    {0, "ATTR_VALUE_ID_CONTROLLER_FLAG_BOARD_CONFIG_HASH_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_BOARD_CONFIG_HASH_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_ID_CONTROLLER_FLAG_REBOOT_REASONS_FIELD_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_REBOOT_REASONS_FIELD_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_ID_CONTROLLER_FLAG_MARKETING_REVISION_MINOR_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_MARKETING_REVISION_MINOR_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_ID_CONTROLLER_FLAG_LOWEST_SUPPORTED_IMAGE_VERSION_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_LOWEST_SUPPORTED_IMAGE_VERSION_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_ID_CONTROLLER_FLAG_HARDWARE_SECURITY_RELEASE_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_HARDWARE_SECURITY_RELEASE_NOT_SUPPORTED"},
    {5, "ATTR_VALUE_ID_CONTROLLER_FLAG_NAND_TYPE_FIELD_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_NAND_TYPE_FIELD_NOT_SUPPORTED"},
    {6, "ATTR_VALUE_ID_CONTROLLER_FLAG_NOR_TYPE_FIELD_SUPPORTED",
     "ATTR_VALUE_ID_CONTROLLER_FLAG_NOR_TYPE_FIELD_NOT_SUPPORTED"},
};
// The scan for unknown bits stops at bit 15 of the 32-bit word.
constexpr MemberRow kFxIdControllerMembers[] = {
    {"bFlags1", "ATTR_NAME_ID_CONTROLLER_FLAG", kFxIdControllerFlags, 0xFF80},
};
// For a flag value of 0x0081, bit 0 gives the text that the board configuration hash is supported,
// bits 1 to 6 their not-supported texts, and bit 7 is caught by the mask.
constexpr PageRow kFxIdController = {
    0x0E, 0x04, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER", kFxIdControllerMembers};

// ---- page 0x0E sub-pages 5 and 6: controller parameters, online firmware activation

constexpr NamedBit kFxControllerParameterFlags[] = {
    {0, "ATTR_VALUE_FLAG1_CONNECTOR_MODE_CHANGE_AT_RUNTIME_SUPPORTED",
     "ATTR_VALUE_FLAG1_CONNECTOR_MODE_CHANGE_AT_RUNTIME_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG1_CONTROLLER_DRIVER_EVENT_NOTIFICATION_SUPPORTED",
     "ATTR_VALUE_FLAG1_CONTROLLER_DRIVER_EVENT_NOTIFICATION_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_FLAG1_CONTROLLER_PCIE_RELAXED_ORDERING_SUPPORTED",
     "ATTR_VALUE_FLAG1_CONTROLLER_PCIE_RELAXED_ORDERING_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_FLAG1_CONTROLLER_SPIN_UP_AND_SCAN_TIME_SUPPORTED",
     "ATTR_VALUE_FLAG1_CONTROLLER_SPIN_UP_AND_SCAN_TIME_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_FLAG1_CONTROLLER_PREBOOT_HEALTH_REPORT_FEATURE_SUPPORTED",
     "ATTR_VALUE_FLAG1_CONTROLLER_PREBOOT_HEALTH_REPORT_FEATURE_NOT_SUPPORTED"},
};
// Five named bits and the mask 0xE0 for the top three fill the byte. A value of 0x22 gives the
// supported text for bit 1, the clear texts for bits 0, 2, 3 and 4, and one unknown bit, 5.
constexpr MemberRow kFxControllerParameterMembers[] = {
    {"bFlags1", "ATTR_NAME_FLAG1", kFxControllerParameterFlags, 0xE0},
};
constexpr PageRow kFxControllerParameter = {
    0x0E, 0x05, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS", kFxControllerParameterMembers};

// Supported and enabled are separate bits, so 0x01 reads as supported but not enabled. The table
// does not tie one to the other; an enabled bit without the supported bit would be shown just as
// it is.
constexpr NamedBit kFxOFASupport[] = {
    {0, "ATTR_VALUE_FLAG1_OFA_SUPPORTED", "ATTR_VALUE_FLAG1_OFA_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_FLAG1_OFA_ENABLED", "ATTR_VALUE_FLAG1_OFA_NOT_ENABLED"},
    {2, "ATTR_VALUE_FLAG1_OFA_KSR_SUPPORTED", "ATTR_VALUE_FLAG1_OFA_KSR_NOT_SUPPORTED"},
};
// The member is bOFASupport, but its meta name is the general ATTR_NAME_FLAG1, which other pages
// use too. What makes the entries distinct is the value text and the member they hang under.
constexpr MemberRow kFxOFAMembers[] = {
    {"bOFASupport", "ATTR_NAME_FLAG1", kFxOFASupport, 0xF8},
};
constexpr PageRow kFxOFA = {0x0E, 0x06, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA",
                            "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_6_OFA", kFxOFAMembers};

// ---- page 0x0E sub-page 7: backplane discovery protocol

constexpr NamedBit kFxBPProtocols[] = {
    {0, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_AUTODETECT_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_AUTODETECT_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_UBM_SAS_SATA_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SGPIO_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SGPIO_NOT_SUPPORTED"},
    {6, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_VPP_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_VPP_NOT_SUPPORTED"},
    {7, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_DIRECT_ATTACH_NOT_SUPPORTED"},
};
// Reading and setting are separate bits: 0x03 means the current and next-reboot protocols can be
// queried but not set, since bit 2 is clear, and that the defaults cannot be queried, since bit 3
// is clear.
constexpr NamedBit kFxBPSubCommands[] = {
    {0, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_CURRENT_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_CURRENT_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_NEXT_REBOOT_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_NEXT_REBOOT_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_SET_NEXT_REBOOT_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_SET_NEXT_REBOOT_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_DEFAULTS_SUPPORTED",
     "ATTR_VALUE_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND_GET_DEFAULTS_NOT_SUPPORTED"},
};
// One bit with a text for each state. Its member row has a mask of 0, so a set bit 1 to 7 is
// passed over silently instead of being shown as unknown.
constexpr NamedBit kFxBPDirectAttach[] = {
    {0, "ATTR_VALUE_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH_TRUE",
     "ATTR_VALUE_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH_FALSE"},
};
// The bit number is not the width: bits 0, 1 and 2 stand for widths 1, 2 and 4. A value of 0x05
// therefore means widths 1 and 4 are supported and width 2 is not.
constexpr NamedBit kFxBPLinkWidths[] = {
    {0, "ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_TRUE",
     "ATTR_VALUE_PORT_LINK_WIDTH_1_SUPPORTED_FALSE"},
    {1, "ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_TRUE",
     "ATTR_VALUE_PORT_LINK_WIDTH_2_SUPPORTED_FALSE"},
    {2, "ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_TRUE",
     "ATTR_VALUE_PORT_LINK_WIDTH_4_SUPPORTED_FALSE"},
};
// Only the protocol entries have a length test; the three after them are read from the scratch
// copy whatever the page length says.
constexpr MemberRow kFxBPMembers[] = {
    {.member = "bAllowedProtocols",
     .attributeName = "ATTR_NAME_BP_DISCOVERY_PROTOCOL",
     .named = kFxBPProtocols,
     .unknownBits = 0x38,
     .threshold = 0,
     .entries = 16},
    {"bSupportedSubCommands", "ATTR_NAME_BP_DISCOVERY_PROTOCOL_SUPPORTED_SUB_COMMAND",
     kFxBPSubCommands, 0xF0, kNoTest},
    {"bFlags", "ATTR_NAME_SUPPORTED_BACKPLANES_FOR_DIRECT_ATTACH", kFxBPDirectAttach, 0, kNoTest},
    {"bLinkWidthSupport", "ATTR_NAME_PORT_LINK", kFxBPLinkWidths, 0xF8, kNoTest},
};
// In the protocol member the mask 0x38 lies between the named bits: 0 to 2 and 6 to 7 have names,
// and 3 to 5 are unknown. This is applied to each of the sixteen entries, so an entry of 0x41
// names autodetect and VPP as supported.
constexpr PageRow kFxBP = {
    0x0E, 0x07, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL", kFxBPMembers};

// ---- page 0x0E sub-pages 8, 0x0C, 0x0D, 0x0F

constexpr NamedBit kFxOEMIds[] = {
    {0, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_DEFAULT", nullptr},
    {1, "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_1", nullptr},
};
// With the enumerated kind the first number of each row is compared with the whole value and is
// not a bit position. A value of 0 gives the default text, 1 the text for id 1, and 2 or more the
// fallback. That is why the rows have no clear text.
constexpr MemberRow kFxManufacturingMembers[] = {
    {.member = "bOEMID",
     .attributeName = "ATTR_NAME_MANUFACTURING_DATA_OEM_ID",
     .named = kFxOEMIds,
     .kind = MemberKind::Enumerated,
     .fallback = "ATTR_VALUE_MANUFACTURING_DATA_OEM_ID_UNKNOWN"},
};
// The reported name ends in COMMAND and the layout name does not, so the two strings cannot be
// swapped or merged.
constexpr PageRow kFxManufacturing = {
    0x0E, 0x08, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA", kFxManufacturingMembers};

// Three bits of a 32-bit word, each with a text for both states, so a value of 0 still gives three
// not-supported texts.
constexpr NamedBit kFxSecuritySubcommands[] = {
    {0, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_FAILED_FIRMWARE_FLASH_INFO_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_FAILED_FIRMWARE_FLASH_INFO_NOT_SUPPORTED"},
    {1, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_INCREMENT_DEBUG_TOKEN_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_INCREMENT_DEBUG_TOKEN_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_SUBCOMMAND_SUPPORTED_VALIDATE_DEBUG_TOKEN_SUPPORTED",
     "ATTR_VALUE_SUBCOMMAND_SUPPORTED_VALIDATE_DEBUG_TOKEN_NOT_SUPPORTED"},
};
// The mask of 0 means set bits above bit 2 are not reported. It has to be written out because the
// threshold follows it by position, and leaving it out would turn the threshold into the mask.
constexpr MemberRow kFxSecurityMembers[] = {
    {"dwSupportedSubcommands", "ATTR_NAME_SUBCOMMAND_SUPPORTED", kFxSecuritySubcommands, 0, 0},
};
constexpr PageRow kFxSecurity = {0x0E, 0x0C, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY",
                                 "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_C_SECURITY",
                                 kFxSecurityMembers};

// The fourth entry is a meta name for that bit alone, which replaces the one the member row would
// normally give. The clear texts are null, so 0x05 gives two entries, for bits 0 and 2, and 0x00
// gives none.
constexpr NamedBit kFxSPDMFlags[] = {
    {0, "ATTR_VALUE_SPDM_GET_CONTROLLER_INFO_COMMAND_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_GET_CONTROLLER_INFO_COMMAND_SUPPORTED"},
    {1, "ATTR_VALUE_SPDM_GET_SLOT_INFO_COMMAND_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_GET_SLOT_INFO_COMMAND_SUPPORTED"},
    {2, "ATTR_VALUE_SPDM_GET_SLOT_CERTIFICATE_COMMAND_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_GET_SLOT_CERTIFICATE_COMMAND_SUPPORTED"},
    {3, "ATTR_VALUE_SPDM_SET_SECURITY_CERTIFICATE_COMMAND_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_SET_SECURITY_CERTIFICATE_COMMAND_SUPPORTED"},
    {4, "ATTR_VALUE_SPDM_SET_INVALIDATE_SLOT_COMMAND_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_SET_INVALIDATE_SLOT_COMMAND_SUPPORTED"},
    {5, "ATTR_VALUE_SPDM_GET_AUTHORITY_KEY_IDENTIFIER_SUPPORTED_TRUE", nullptr,
     "ATTR_NAME_SPDM_GET_AUTHORITY_KEY_IDENTIFIER_SUPPORTED"},
};
// The member has no meta name of its own because each bit brings one; a bit added without its own
// name would have none at all. The SetOnly kind matches the null clear texts in the table, so
// clear bits are not given a text.
constexpr MemberRow kFxSPDMMembers[] = {
    {.member = "bFlags",
     .attributeName = nullptr,
     .named = kFxSPDMFlags,
     .threshold = 0,
     .kind = MemberKind::SetOnly},
};
// As with the manufacturing data page, the reported name has the COMMAND ending and the layout
// name lacks it.
constexpr PageRow kFxSPDM = {0x0E, 0x0D, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM_COMMAND",
                             "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_0D_SPDM", kFxSPDMMembers};

// Bit 2 has no row, and the member row below gives no mask, so a set bit 2 leaves no trace among
// the explained flags. For 0x0C only bit 3 gives a TRUE text, and bits 0 and 1 give FALSE.
constexpr NamedBit kFxIdPhysDriveFlags[] = {
    {0, "ATTR_VALUE_GET_BACKPLANE_INFO_SUPPORTED_TRUE",
     "ATTR_VALUE_GET_BACKPLANE_INFO_SUPPORTED_FALSE"},
    {1, "ATTR_VALUE_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED_TRUE",
     "ATTR_VALUE_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED_FALSE"},
    {3, "ATTR_VALUE_NVME_MDTS_VALUE_SUPPORTED_TRUE", "ATTR_VALUE_NVME_MDTS_VALUE_SUPPORTED_FALSE"},
};
// Mask and threshold are left at the defaults of the row type. The meta name ATTR_NAME_FLAG is the
// same one the page 8 members use.
constexpr MemberRow kFxIdPhysDriveMembers[] = {
    {"bFlags", "ATTR_NAME_FLAG", kFxIdPhysDriveFlags},
};
constexpr PageRow kFxIdPhysDrive = {
    0x0E, 0x0F, "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_F_ID_PHYS_DRIVE_COMMAND", kFxIdPhysDriveMembers};

// ---- page 0x0E sub-pages 0x15 and 0x16: catalogue members only

constexpr PageRow kFxOneControllerParam = {
    0x0E,
    0x15,
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_15_ONE_CONTROLLER_PARAM",
    {}};
// The empty member list means no flag is explained; the row serves only to find the sub-page and
// report it through its layout. Flags can later be explained by adding a member table here,
// without touching the decoder.
constexpr PageRow kFxOneControllerFunc = {
    0x0E,
    0x16,
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC",
    "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_16_ONE_CONTROLLER_FUNC",
    {}};

}  // namespace

// The one path from the decoders below to the frame code. It unpacks the raw page bytes and their
// size, and adds this object and its device handle, so a decoder has only to choose its row. The
// result tells whether the row was decoded; only the I/O decoder looks at it.
bool ReadDeviceDiagnosticInfo::DecodeFeaturePageRow(const FeaturePages& pages,
                                                    const FeaturePageFrame::PageRow& row,
                                                    const Node& parent) {
    return FeaturePageFrame::DecodeFeaturePage(*this, pages.Bytes(), pages.ByteSize(), row, parent,
                                               deviceHandle_);
}

// This and the following decoders with a single row drop the result: a page that was not found is
// no error and simply adds nothing for the caller to handle.
void ReadDeviceDiagnosticInfo::DecodeEncryptionFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxEncryption, parent);
}
// The only decoder here with two rows. If sub-page 1 is not decoded, sub-page 2 is not looked for
// even when the reply holds it, and the result of the second call is dropped.
void ReadDeviceDiagnosticInfo::DecodeIOFeaturePage(const FeaturePages& pages, Node parent) {
    // The AIO sub-page counts only behind the I/O sub-page.
    if (DecodeFeaturePageRow(pages, kFxIO, parent)) DecodeFeaturePageRow(pages, kFxAIO, parent);
}
void ReadDeviceDiagnosticInfo::DecodePowerManagementFeaturePage(const FeaturePages& pages,
                                                                Node parent) {
    DecodeFeaturePageRow(pages, kFxPower, parent);
}
void ReadDeviceDiagnosticInfo::DecodeSoftwareRaidFeaturePage(const FeaturePages& pages,
                                                             Node parent) {
    DecodeFeaturePageRow(pages, kFxSoftwareRaid, parent);
}
void ReadDeviceDiagnosticInfo::DecodeDurvishFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxDurvish, parent);
}
// One call covers all five flag bytes, since they are members of the same sub-page row.
void ReadDeviceDiagnosticInfo::DecodeMiscFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxMisc, parent);
}
void ReadDeviceDiagnosticInfo::DecodeNVMeFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxNVMe, parent);
}
void ReadDeviceDiagnosticInfo::DecodePerformDeviceMgmtFeaturePage(const FeaturePages& pages,
                                                                  Node parent) {
    DecodeFeaturePageRow(pages, kFxDeviceMgmt, parent);
}
void ReadDeviceDiagnosticInfo::DecodeOOBCommandFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxOOB, parent);
}
void ReadDeviceDiagnosticInfo::DecodeIdControllerFeaturePage(const FeaturePages& pages,
                                                             Node parent) {
    DecodeFeaturePageRow(pages, kFxIdController, parent);
}
void ReadDeviceDiagnosticInfo::DecodeControllerParameterFeaturePage(const FeaturePages& pages,
                                                                    Node parent) {
    DecodeFeaturePageRow(pages, kFxControllerParameter, parent);
}
void ReadDeviceDiagnosticInfo::DecodeOFAFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxOFA, parent);
}
// The sixteen protocol entries and the three single members are all described by the row, so no
// loop over the entries is needed here.
void ReadDeviceDiagnosticInfo::DecodeBPDiscoveryProtocolFeaturePage(const FeaturePages& pages,
                                                                    Node parent) {
    DecodeFeaturePageRow(pages, kFxBP, parent);
}
// The choice between matching a value and testing bits is made by the kind in the member row, so
// this decoder looks like the ones for flag pages.
void ReadDeviceDiagnosticInfo::DecodeManufacturingDataFeaturePage(const FeaturePages& pages,
                                                                  Node parent) {
    DecodeFeaturePageRow(pages, kFxManufacturing, parent);
}
void ReadDeviceDiagnosticInfo::DecodeSecurityFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxSecurity, parent);
}
// Adds explained entries only for the commands whose bits are set, so the absence of an entry is
// what marks a command as not supported.
void ReadDeviceDiagnosticInfo::DecodeSPDMFeaturePage(const FeaturePages& pages, Node parent) {
    DecodeFeaturePageRow(pages, kFxSPDM, parent);
}
void ReadDeviceDiagnosticInfo::DecodeIdPhysDriveFeaturePage(const FeaturePages& pages,
                                                            Node parent) {
    DecodeFeaturePageRow(pages, kFxIdPhysDrive, parent);
}
// This decoder and the next pass rows without members, so they add what the layout itself
// describes and no flag meanings.
void ReadDeviceDiagnosticInfo::DecodeOneControllerParamFeaturePage(const FeaturePages& pages,
                                                                   Node parent) {
    DecodeFeaturePageRow(pages, kFxOneControllerParam, parent);
}
void ReadDeviceDiagnosticInfo::DecodeOneControllerFuncFeaturePage(const FeaturePages& pages,
                                                                  Node parent) {
    DecodeFeaturePageRow(pages, kFxOneControllerFunc, parent);
}

}  // namespace Operations
