// The last explanations of a controller's IDENTIFY_CONTROLLER: the extra controller flags, the
// extended drive maps, encryption status and reboot reasons of controllers beyond 128 drives, and
// the managed SED mode status.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticCommandTraits.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/collectors/DriveMapEntries.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

namespace {

using IdentityNode = ReadDeviceDiagnosticInfo::Node;
using IdentityFieldPlace = StructureCatalogue::FieldPlace;

struct IdentityBit {
    std::uint8_t bit;
    const char* meaning;
};
struct IdentityFlagMember {
    const char* member;
    std::size_t offset;
    const char* metaName;
    std::initializer_list<IdentityBit> bits;
};

constexpr std::size_t kIdentityYetMoreFlagsAt = 184;
constexpr std::size_t kIdentityFixedLengthAt = 240;
constexpr std::uint32_t kExtraFlagsFixedLength = 286;

const IdentityFlagMember kExtraControllerFlags = {
    "dwExtraControllerFlags",
    286,
    "ATTR_NAME_EXTRA_CONTROLLER_FLAGS",
    {{0, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_SOME_LDRIVES_PLAINTEXT_SOME_ENCRYPTED"},
     {1, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_ALL_LDRIVES_ENCRYPTED"},
     {2, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_OPO_SUPPORTED"},
     {3, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_CLEAR_CONFIG_SUPPORTED"},
     {4, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_DISABLE_RIGHT_PHYS_SUPPORTED"},
     {11, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_SANITIZE_SUPPORTED"},
     {12, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_MIXED_MODE_SUPPORTED"},
     {15, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_LONG_CONNECTOR_NAMES_SUPPORTED"},
     {24, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_MIN_STRIP_SIZE_SUPPORTED"},
     {25, "ATTR_VALUE_EXTRA_CONTROLLER_FLAGS_LONG_BOX_CONNECTOR_NAME_SUPPORTED"}}};

const IdentityFlagMember kEncryptionStatus = {
    "dwEncryptionStatus",
    282,
    "ATTR_NAME_CONTROLLER_ENCRYPTION_STATUS",
    {{0, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_ENCRYPTION_ENABLED"},
     {2, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_LOCAL_KEY_MODE"},
     {3, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_HAS_FAILED_ASIC"},
     {4, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_FAILED_CSP_NVRAM"},
     {5, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_FAILED_RTC_SRAM"},
     {8, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_MASTER_KEY_RESET_IN_PROGRESS"},
     {10, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_LOCAL_KEY_CACHE_ENABLED"},
     {11, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_CRYPTO_PASSWORD_SET"},
     {12, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_USER_PASSWORD_SET"},
     {14, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_FW_LOCKED"},
     {16, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_RECOVERY_PARAMS_SET"},
     {17, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_LOCAL_KEY_NAME_SET"},
     {18, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_HAS_DRIVES_LOCKED"},
     {19, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_CAN_CREATE_PLAINTEXT"},
     {24, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_CREATION_NOT_ALLOWED"},
     {25, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_CONTROLLER_PASSWORD_ENABLED"},
     {26, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_MASTER_KEY_MISMATCH"},
     {27, "ATTR_VALUE_CONTROLLER_ENCRYPTION_STATUS_REMOTE_KEY_NAME_SET"}}};

const IdentityFlagMember kRebootReasonFlags = {
    "dwRebootReasons",
    527,
    "ATTR_NAME_CONTROLLER_REBOOT_REASON",
    {{0, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_FIRMWARE_UPDATE"},
     {1, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_CPLD_UPDATE"},
     {2, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_POWER_MODE_CHANGED"},
     {3, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_BACKPLANE_DISCOVERY_PROTOCOL_CHANGED"},
     {4, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_OUT_OF_BAND_MESSAGING_PROTOCOL_CHANGED"},
     {5, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_UNLOCKED_SED_WITH_RIS_DISCOVERED"},
     {6, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_PCIE_RELAXED_ORDERING_CHANGED"},
     {7, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_MRRS_CHANGED"},
     {8, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_UEFI_KMS_ENCRYPTION_ENABLEMENT"},
     {9, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_UEFI_KMS_MASTER_KEY_REKEY_RESET"},
     {10, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_SANITIZE_POLICY_CHANGE"},
     {11, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_MSED_ENCRYPTION_ENABLEMENT"},
     {12, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_MSED_REKEY_RESET"},
     {13, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_FLUSH_CACHE"},
     {14, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_REENABLE_CACHE"},
     {15, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_CACHE_RECOVERY"},
     {16, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_MORDAX_TALVEX_DATA_CHANGED"},
     {17, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_PCIE_RATE_CHANGED"},
     {19, "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_DEBUG_TOKEN_INVALIDATED"},
     {31, "ATTR_VALUE_CONTROLLER_REBOOT_REASON_COLD_REBOOT_REQUIRED"}}};

const IdentityFlagMember kManagedSEDModeStatus = {
    "dwManagedSEDModeStatus",
    540,
    "ATTR_NAME_MANAGED_SED_MODE_STATUS",
    {{0, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_ENABLED"},
     {1, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_ENABLED_LOCAL_MODE"},
     {2, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_ENABLED_REMOTE_MODE"},
     {3, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_ADAPTER_PASSWORD_ENABLED"},
     {4, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_KMS_NOT_ACTIVE"},
     {5, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_OPERATION_IN_PROGRESS"},
     {6, "ATTR_VALUE_MANAGED_SED_MODE_STATUS_MASTER_KEY_EXTRACTED"}}};

std::uint32_t IdentityWord32(const std::uint8_t* bytes, std::uint64_t size, std::size_t at) {
    return Common::GetLe32({bytes, static_cast<std::size_t>(size)}, at);
}

// One bit entry per named bit that is set, under the member's entry (none when the structure node
// lacks it).
void AddExtendedIdentityBits(const IdentityNode& structure, const IdentityFlagMember& member,
                             const std::uint8_t* bytes, std::uint64_t size) {
    const IdentityNode entry = ReadDeviceDiagnosticInfo::FindChildByName(structure, member.member);
    const std::uint32_t value = IdentityWord32(bytes, size, member.offset);
    for (const IdentityBit& row : member.bits) {
        if ((value & (1u << row.bit)) == 0) continue;
        Core::AttributeMap map;
        map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(row.bit));
        map[ATTR_NAME_META_VALUE] = Core::AttributeValue(
            Core::Attribute(std::string(member.metaName), Core::AttributeValue(row.meaning)));
        ReadDeviceDiagnosticInfo::AddNode(entry, ATTR_NAME_BIT_POSITION, map);
    }
}

}  // namespace

void ReadDeviceDiagnosticInfo::ExplainIdentityExtended(
    const BMICDevice& bmic, const Common::copy_ptr<_IDENTIFY_CONTROLLER>& identify,
    const Node& structure) {
    const std::uint8_t* bytes = identify.Bytes();
    const std::uint64_t size = identify.ByteSize();
    const bool fixedFields =
        (IdentityWord32(bytes, size, kIdentityYetMoreFlagsAt) & (1u << 20)) != 0;
    if (fixedFields && IdentityWord32(bytes, size, kIdentityFixedLengthAt) > kExtraFlagsFixedLength)
        AddExtendedIdentityBits(structure, kExtraControllerFlags, bytes, size);
    if (bmic.GetMaxPhysicalDrives() > 128) {
        using DriveMapEntries::AddExtendedMapMember;
        using DriveMapEntries::MapSize;
        AddExtendedMapMember<IdentifyControllerDrivePresentMap>(
            structure, "bExtendedDrivePresentMap", bmic, identify, MapSize::kBits);
        AddExtendedMapMember<DiagnosticReads::ExternalDriveMap>(
            structure, "bExtendedExternalDriveMap", bmic, identify, MapSize::kBits);
        AddExtendedMapMember<DiagnosticReads::NonDiskMap>(structure, "bExtendedNonDiskMap", bmic,
                                                          identify, MapSize::kBits);
        const IdentityFieldPlace& zoned = DiagnosticReads::ZonedInDriveMap::ExtendedOffset();
        if (Schema::Field::Read(bytes, size, zoned) != 0)
            AddExtendedMapMember<DiagnosticReads::ZonedInDriveMap>(
                structure, "bExtendedZonedInDriveMap", bmic, identify, MapSize::kBits);
        AddExtendedIdentityBits(structure, kEncryptionStatus, bytes, size);
        AddExtendedIdentityBits(structure, kRebootReasonFlags, bytes, size);
    }
    AddExtendedIdentityBits(structure, kManagedSEDModeStatus, bytes, size);
}

}  // namespace Operations
