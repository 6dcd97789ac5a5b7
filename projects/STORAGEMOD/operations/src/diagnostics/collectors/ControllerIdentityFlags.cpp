// The flag explanations of a controller's IDENTIFY_CONTROLLER: cabling and controller flags,
// expand disable codes, the three 128-drive maps tied to their drives, the redundant-controller
// group, and the later flag words up to dwEvenMoreControllerFlags.
#include <cstdint>
#include <span>
#include <string>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

using FlagsNode = ReadDeviceDiagnosticInfo::Node;
using MemberAnnotations::BitMeaning;

constexpr char kFlagsInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
constexpr char kFlagsWarning[] = "ATTR_VALUE_STATUS_WARNING";
constexpr char kSwappedCable[] = "ATTR_NAME_SWAPPED_CABLE_FLAG";
constexpr char kControllerFlag[] = "ATTR_NAME_CONTROLLER_FLAG";

// clang-format off
constexpr char kUnsupportedFormatMoved[] = "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_INFORMATION_FORMAT";
// clang-format on

constexpr BitMeaning kSwappedCableRows[] = {
    {0, "ATTR_VALUE_SWAPPED_CABLE_FLAG_CABLES_INTERCHANGED", kFlagsInformational},
    {1, "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_DETECTED", kFlagsInformational},
    {2, "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT", ATTR_VALUE_STATUS_CRITICAL},
    {3, "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT_WHILE_EXPANDING",
     ATTR_VALUE_STATUS_CRITICAL},
    {4, "ATTR_VALUE_SWAPPED_CABLE_FLAG_LOGICAL_DRIVE_ADDED_FROM_DRIVE_MOVEMENT",
     kFlagsInformational},
    {5, "ATTR_VALUE_SWAPPED_CABLE_FLAG_MAXIMUM_LOGICAL_DRIVE_COUNT_EXCEEDED_FROM_DRIVE_MOVEMENT",
     ATTR_VALUE_STATUS_CRITICAL},
    {6, "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_TO_CONTROLLER_WITH_FEWER_DRIVES_SUPPORTED",
     kFlagsWarning},
    {7, kUnsupportedFormatMoved, kFlagsWarning},
};

constexpr BitMeaning kControllerFlagRows[] = {
    {0, "ATTR_VALUE_CONTROLLER_FLAG_BOOT_BLOCK_INSTALLED", kFlagsWarning},
    {1, "ATTR_VALUE_CONTROLLER_FLAG_DIAGNOSTIC_MODE", kFlagsWarning},
    {2, "ATTR_VALUE_CONTROLLER_FLAG_EXPAND_32MB_FIX"},
    {3, "ATTR_VALUE_CONTROLLER_FLAG_MORE_THAN_7_SUPPORTED"},
    {4, "ATTR_VALUE_CONTROLLER_FLAG_DAISY_CHAIN_SUPPORTED"},
    {5, "ATTR_VALUE_CONTROLLER_FLAG_SNAPSHOTS_SUPPORTED"},
    {6, "ATTR_VALUE_CONTROLLER_FLAG_MDC_SUPPORTED"},
    {7, "ATTR_VALUE_CONTROLLER_FLAG_BIG_MAPS_SUPPORTED"},
};

constexpr BitMeaning kExpandDisableRows[] = {
    {0, "ATTR_VALUE_EXPAND_DISABLE_CODE_EXPAND_NOT_NEEDED"},
    {1, "ATTR_VALUE_EXPAND_DISABLE_CODE_MISSING_CACHE_BOARD"},
    {2, "ATTR_VALUE_EXPAND_DISABLE_CODE_WCXC_FATAL_CACHE_BITS"},
    {3, "ATTR_VALUE_EXPAND_DISABLE_CODE_CACHE_PERMANENTLY_DISABLED"},
    {4, "ATTR_VALUE_EXPAND_DISABLE_CODE_RAM_ALLOCATION_FAILED"},
    {5, "ATTR_VALUE_EXPAND_DISABLE_CODE_BATTERIES_DISCHARGED"},
    {6, "ATTR_VALUE_EXPAND_DISABLE_CODE_BATTERIES_REMOVED"},
    {7, "ATTR_VALUE_EXPAND_DISABLE_CODE_REBUILD_RUNNING"},
};

// Bit 2 pairs the group's name with the disable-other-controller capability's value.
constexpr BitMeaning kRedundancyModesRows[] = {
    {0, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ACTIVE_STANDBY"},
    {1, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_PRIMARY_SECONDARY"},
    {2, "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE"},
    {3, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ASYMMETRICAL_ACTIVE_ACTIVE"},
    {4, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_SYMMETRICAL_ACTIVE_ACTIVE"},
};

constexpr BitMeaning kRedundancyModeRows[] = {
    {0, "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY"},
    {1, "ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY"},
    {3, "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE"},
};

// Bit 0 (location) is reported in both states and stands apart.
constexpr BitMeaning kRedundantStatusRows[] = {
    {1, "ATTR_VALUE_CONTROLLER_STATUS_REDUNDANT_CONTROLLER_DETECTED"},
    {2, "ATTR_VALUE_CONTROLLER_STATUS_PREFERRED"},
    {3, "ATTR_VALUE_CONTROLLER_STATUS_REALLY_ASYMMETRICAL_ACTIVE_ACTIVE"},
};

constexpr BitMeaning kMoreSwappedCableRows[] = {
    {0, "ATTR_VALUE_SWAPPED_CABLE_FLAG_SPARE_DRIVE_SETTINGS_CLEARED", kFlagsWarning},
    {1, "ATTR_VALUE_SWAPPED_CABLE_FLAG_ACL_DATA_LUN_CONFLICT", kFlagsWarning},
    {2, "ATTR_VALUE_SWAPPED_CABLE_FLAG_INSUFFICIENT_ACL_RESOURCES", kFlagsWarning},
    {3, "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_RAID6_DRIVE_DETECTED", kFlagsWarning},
    {4, "ATTR_VALUE_SWAPPED_CABLE_FLAG_PHYSICAL_DRIVE_WITH_UNSUPPORTED_RAID6_DRIVE_DETECTED",
     kFlagsWarning},
    {5, "ATTR_VALUE_SWAPPED_CABLE_FLAG_DEVICE_TABLE_OVERFLOWED", ATTR_VALUE_STATUS_CRITICAL},
    {6, "ATTR_VALUE_SWAPPED_CABLE_FLAG_REDUNDANT_CABLING_ON_AN_UNSUPPORTED_CONTROLLER",
     ATTR_VALUE_STATUS_CRITICAL},
    {7, "ATTR_VALUE_SWAPPED_CABLE_FLAG_REDUNDANT_PATH_OVERFLOW_FROM_EXCESS_CABLING",
     ATTR_VALUE_STATUS_CRITICAL},
};

constexpr BitMeaning kMoreControllerFlagRows[] = {
    {0, "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_ATTACHED"},
    {1, "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH", kFlagsWarning},
    {2, "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2", kFlagsWarning},
    {3, "ATTR_VALUE_CONTROLLER_FLAG_DEFERRED_DRIVE_FW_UPDATES_SUPPORTED"},
    {4, "ATTR_VALUE_CONTROLLER_FLAG_SPLIT_MIRRORS_SUPPORTED"},
    {5, "ATTR_VALUE_CONTROLLER_FLAG_SAS_SUPPORTED"},
    {6, "ATTR_VALUE_CONTROLLER_FLAG_EXTENDED_PHYSICAL_DRIVE_MAPS_SUPPORTED"},
    {7, "ATTR_VALUE_CONTROLLER_FLAG_GREATER_THAN_2TB_VOLUMES_SUPPORTED"},
};

constexpr BitMeaning kYetMoreControllerFlagRows[] = {
    {0, "ATTR_VALUE_CONTROLLER_FLAG_RAID_WITH_PARITY_NOT_SUPPORTED", kFlagsInformational},
    {1, "ATTR_VALUE_CONTROLLER_FLAG_SAS_ZRNT_SUPPORTED"},
    {2, "ATTR_VALUE_CONTROLLER_FLAG_SAS_REORDER_LUNS_SUPPORTED"},
    {3, "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_LOCKUP_OCCURED", kFlagsWarning},
    {4, "ATTR_VALUE_CONTROLLER_FLAG_MULTIPLE_PARITY_GROUPS_SUPPORTED"},
    {5, "ATTR_VALUE_CONTROLLER_FLAG_MMR_CONTROLLER"},
    {6, "ATTR_VALUE_CONTROLLER_FLAG_ONE_OR_MORE_DEVICES_ATTACHED_HAVE_REDUNDANT_CABLING"},
    {7, "ATTR_VALUE_CONTROLLER_FLAG_ALL_DEVICES_ATTACHED_HAVE_REDUNDANT_CABLING"},
    {8, "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_PORT_CABLING_IS_FULLY_REDUNDANT"},
    {9, "ATTR_VALUE_CONTROLLER_FLAG_NCQ_SUPPORTED"},
    {10, "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_QBX_CACHE_ALGORITHM_SUPPORTED"},
    {11, "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_QBX_SURFACE_DELAY_ALGORITHM_SUPPORTED"},
    {12, "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_QBX_PREFERRED_PATH_ALGORITHM_SUPPORTED"},
    {13, "ATTR_VALUE_CONTROLLER_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED"},
    {14, "ATTR_VALUE_CONTROLLER_FLAG_DRIVE_WRITE_CACHE_ENABLE_SUPPORTED"},
    {15, "ATTR_VALUE_CONTROLLER_FLAG_SAT_PASS_THROUGH_READ_SUPPORTED"},
    {16, "ATTR_VALUE_CONTROLLER_FLAG_SAT_PASS_THROUGH_WRITE_SUPPORTED"},
    {17, "ATTR_VALUE_CONTROLLER_FLAG_MULTI_DOMAIN_SUPPORTED"},
    {18, "ATTR_VALUE_CONTROLLER_FLAG_SAS_ZONING_SUPPORTED"},
    {19, "ATTR_VALUE_CONTROLLER_FLAG_USING_DYNAMIC_DEVICE_NUMBERING_SCHEME"},
    {20, "ATTR_VALUE_CONTROLLER_FLAG_FIXED_FIELDS_LENGTH_SUPPORTED"},
    {21, "ATTR_VALUE_CONTROLLER_FLAG_SET_PHY_LOSS_INFORMATION_SUPPORTED"},
    {22, "ATTR_VALUE_CONTROLLER_FLAG_SENSE_EXPANSION_ABILITY_SUPPORTED"},
    {23, "ATTR_VALUE_CONTROLLER_FLAG_EJECT_ACCEPT_SUPPORTED"},
    {25, "ATTR_VALUE_CONTROLLER_FLAG_HBA_MODE_SUPPORTED"},
    {26, "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_IS_SOFTWARE_RAID"},
    {27, "ATTR_VALUE_CONTROLLER_FLAG_CACHE_CONFIG_FLAGS_SUPPORTED"},
    {28, "ATTR_VALUE_CONTROLLER_FLAG_BOOT_VOLUME_SUPPORTED"},
    {29, "ATTR_VALUE_CONTROLLER_FLAG_PERIODIC_SAMPLING_SUPPORTED"},
    {30, "ATTR_VALUE_CONTROLLER_FLAG_STEP_INTERNAL_OPTION_ROM_SUPPORTED"},
    {31, "ATTR_VALUE_CONTROLLER_FLAG_FLASH_BACKED_WRITE_CACHE_SUPPORTED"},
};

constexpr BitMeaning kYetMoreSwappedCableRows[] = {
    {0, "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_MIXED_IO_MODULES_CABLED",
     kFlagsInformational},
    {1, "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_DIRECT_LOOPBACK",
     kFlagsInformational},
    {12, "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNFLUSHABLE_DIRTY_CACHE_FROM_LOCKED_SED",
     kFlagsInformational},
};

// Bit 31 alone when set; these rows only while it is clear.
constexpr BitMeaning kSenseFeaturesRow[] = {
    {31, "ATTR_VALUE_CONTROLLER_FLAG_SENSE_FEATURES_COMMAND_SUPPORTED"}};
constexpr BitMeaning kEvenMoreControllerFlagRows[] = {
    {16, "ATTR_VALUE_CONTROLLER_FLAG_RAPID_PARITY_INITIALIZATION_SUPPORTED"},
    {17, "ATTR_VALUE_CONTROLLER_FLAG_IO_BYPASS_FUNCTION_SUPPORTED"},
    {18, "ATTR_VALUE_CONTROLLER_FLAG_ROAMING_SPARES_SUPPORTED"},
    {22, "ATTR_VALUE_CONTROLLER_FLAG_RSYNC_ROLLBACK_SUPPORTED"},
    {23, "ATTR_VALUE_CONTROLLER_FLAG_ENHANCED_RAPID_PARITY_INITIALIZATION_SUPPORTED"},
    {26, "ATTR_VALUE_CONTROLLER_FLAG_READ_CACHE_ALLOCATED_BUT_NOT_MAPPED"},
    {27, "ATTR_VALUE_CONTROLLER_FLAG_HAS_DEGRADED_CACHE_AT_FAILSAFE_SPEED"},
    {28, "ATTR_VALUE_CONTROLLER_FLAG_IN_ZMR_DUE_TO_BAD_CACHE"},
    {29, "ATTR_VALUE_CONTROLLER_FLAG_RAPID_REBUILD_SUPPORTED"},
    {30, "ATTR_VALUE_CONTROLLER_FLAG_FLS_ELEVATOR_SUPPORTED"},
};

// A member of the identity reply, by the catalogue's place.
std::uint64_t IdentityMember(std::span<const std::uint8_t> bytes, const char* member) {
    return StructureCatalogue::ReadField(
        bytes, StructureCatalogue::LocateField("IDENTIFY_CONTROLLER", member));
}

void AddIdentitySetBits(const FlagsNode& structure, std::span<const std::uint8_t> bytes,
                        const char* member, const char* metaName,
                        std::span<const BitMeaning> rows) {
    MemberAnnotations::AddSetBits(structure, member, IdentityMember(bytes, member), metaName, rows);
}

// One drive bit entry per drive (0-127) whose bit is set in a 16-byte map.
void AddBigMapDrives(const FlagsNode& structure, std::span<const std::uint8_t> bytes,
                     const char* member) {
    const StructureCatalogue::FieldPlace place =
        StructureCatalogue::LocateField("IDENTIFY_CONTROLLER", member);
    if (!place.Found() || place.offset > bytes.size()) return;
    const ReadDeviceDiagnosticInfo::BitMap map = ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(
        bytes.data() + place.offset,
        std::min<std::uint64_t>(place.size, bytes.size() - place.offset));
    const FlagsNode entry = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    for (unsigned short n = 0; n < 128; ++n) {
        if (!ReadDeviceDiagnosticInfo::IsBitSet(map.data(), n)) continue;
        Core::AttributeMap bit;
        bit[ATTR_NAME_VALUE].Assign(n);
        bit[ATTR_NAME_ASSOCIATION] =
            Core::AttributeValue(ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(n));
        ReadDeviceDiagnosticInfo::AddNode(entry, ATTR_NAME_BIT_POSITION, bit);
    }
}

}  // namespace

void ReadDeviceDiagnosticInfo::ExplainIdentityFlags(
    const Common::copy_ptr<BmicBytes<1024>>& identify, const Node& structure) {
    const std::span<const std::uint8_t> bytes(identify.Bytes(), identify.ByteSize());

    AddIdentitySetBits(structure, bytes, "bSwappedCableFlags", kSwappedCable, kSwappedCableRows);
    AddIdentitySetBits(structure, bytes, "bControllerFlags", kControllerFlag, kControllerFlagRows);
    AddIdentitySetBits(structure, bytes, "bExpandDisableCode", "ATTR_NAME_EXPAND_DISABLE_CODE",
                       kExpandDisableRows);
    for (const char* map : {"pbBigDrivePresentMap", "pbBigExternalDriveMap", "pbBigNonDiskMap"})
        AddBigMapDrives(structure, bytes, map);

    AddIdentitySetBits(structure, bytes, "bSupportedRedundantControllerModes",
                       "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", kRedundancyModesRows);
    const Node mode = FindChildByName(structure, "bCurrentRedundantControllerMode");
    if (IdentityMember(bytes, "bCurrentRedundantControllerMode") != 0)
        AddIdentitySetBits(structure, bytes, "bCurrentRedundantControllerMode",
                           "ATTR_NAME_REDUNDANCY_MODE", kRedundancyModeRows);
    else
        MemberAnnotations::SetMemberMeta(
            mode, "ATTR_NAME_REDUNDANCY_MODE",
            Core::AttributeValue(std::string("ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT")));

    const std::uint64_t status = IdentityMember(bytes, "bRedundantControllerStatus");
    MemberAnnotations::AddBitMeaning(
        FindChildByName(structure, "bRedundantControllerStatus"), 0, "ATTR_NAME_CONTROLLER_STATUS",
        (status & 1u) != 0 ? "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_INTERNAL"
                           : "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_EXTERNAL");
    MemberAnnotations::AddSetBits(structure, "bRedundantControllerStatus", status,
                                  "ATTR_NAME_CONTROLLER_STATUS", kRedundantStatusRows);

    const std::uint8_t reason =
        static_cast<std::uint8_t>(IdentityMember(bytes, "bRedundantFailureReason"));
    if (reason != 0)
        MemberAnnotations::SetMemberMeta(
            FindChildByName(structure, "bRedundantFailureReason"), "ATTR_NAME_REDUNDANCY_STATE",
            Core::AttributeValue(RedundancyFailureText(&reason)), ATTR_VALUE_STATUS_CRITICAL);

    AddIdentitySetBits(structure, bytes, "bMoreSwappedCableFlags", kSwappedCable,
                       kMoreSwappedCableRows);
    AddIdentitySetBits(structure, bytes, "bMoreControllerFlags", kControllerFlag,
                       kMoreControllerFlagRows);
    AddIdentitySetBits(structure, bytes, "dwYetMoreControllerFlags", kControllerFlag,
                       kYetMoreControllerFlagRows);
    AddIdentitySetBits(structure, bytes, "wYetMoreSwappedCableFlags", kSwappedCable,
                       kYetMoreSwappedCableRows);

    // The fixed part must reach past dwEvenMoreControllerFlags (offset 268, not its end).
    const StructureCatalogue::FieldPlace evenMore =
        StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER", "dwEvenMoreControllerFlags">();
    const bool fixedFields =
        (IdentityMember(bytes, "dwYetMoreControllerFlags") & (1u << 20)) != 0 &&
        IdentityMember(bytes, "dwFixedStructureLength") > evenMore.offset;
    if (!fixedFields) return;
    const std::uint64_t flags = StructureCatalogue::ReadField(bytes, evenMore);
    if ((flags & (1u << 31)) != 0)
        MemberAnnotations::AddSetBits(structure, "dwEvenMoreControllerFlags", flags,
                                      kControllerFlag, kSenseFeaturesRow);
    else
        MemberAnnotations::AddSetBits(structure, "dwEvenMoreControllerFlags", flags,
                                      kControllerFlag, kEvenMoreControllerFlagRows);
}

}  // namespace Operations
