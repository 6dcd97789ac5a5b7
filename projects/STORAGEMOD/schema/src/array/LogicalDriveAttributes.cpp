/*
 * Turns firmware codes and configuration fields into attribute texts and yes-or-no answers about
 * logical drives. The text functions are lookups with a fallback for unknown codes; the RAID level
 * text also feeds the extended-addressing check, which works out how many blocks a data drive must
 * hold. The other checks compare device attributes, as texts or as parsed block counts, and answer
 * false for a missing drive.
 */
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace {

using Schema::Field::ConfigParamTable;
using Schema::Field::LogicalDriveConfig;
using Schema::Field::LogicalDriveStatus;
using Schema::Field::Read;

// bUnitStatus 0 to 31.
constexpr const char* kUnitStatusTexts[] = {
    "ATTR_VALUE_STATUS_OK",
    "ATTR_VALUE_STATUS_FAILED",
    "ATTR_VALUE_STATUS_NOT_CONFIGURED",
    "ATTR_VALUE_STATUS_INTERIM_RECOVERY",
    "ATTR_VALUE_STATUS_READY_FOR_RECOVERY",
    "ATTR_VALUE_STATUS_RECOVERING",
    "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
    "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
    "ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING",
    "ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED",
    "ATTR_VALUE_STATUS_EXPANDING",
    "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE",
    "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
    "ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT",
    "ATTR_VALUE_STATUS_EJECTED",
    "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
    "ATTR_VALUE_STATUS_UNKNOWN",
    "ATTR_VALUE_STATUS_UNKNOWN",
    "ATTR_VALUE_STATUS_RPI_IN_PROGRESS",
    "ATTR_VALUE_STATUS_RPI_QUEUED",
    "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY",
    "ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE",
    "ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION",
    "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING",
    "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF",
    "ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED",
    "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED",
    "ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER",
    "ATTR_VALUE_STATUS_SED_LOCKED",
    "ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS",
    "ATTR_VALUE_STATUS_SED_QUAL_FAILED",
    "ATTR_VALUE_STATUS_MANAGED_SED_LOCKED",
};

// Both devices carry the attribute with equal texts.
bool BothEqual(const Core::Device& a, const Core::Device& b, const char* name) {
    // An attribute missing from both devices gives false: unknown is treated as different.
    return a.HasAttribute(name) && b.HasAttribute(name) &&
           a.GetAttributeString(name) == b.GetAttributeString(name);
}

// a's name1 and b's name2 are both present and equal.
bool CrossEqual(const Core::Device& a, const char* name1, const Core::Device& b,
                const char* name2) {
    return a.HasAttribute(name1) && b.HasAttribute(name2) &&
           a.GetAttributeString(name1) == b.GetAttributeString(name2);
}

bool IsStriped(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
}
bool IsMirrored(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_1) ||
           drive.AttributeEquals(ATTR_NAME_RAID, ATTR_VALUE_RAID_10);
}

}  // namespace

// NeedsExtendedAddressing passes the fault-tolerance mode as m, the data-distribution mode as d
// and the drives consumed for fault tolerance as c. d and c split levels that share a mode: m 2
// gives RAID 1 with c 1 but RAID 10 with c 4, and m 3 gives RAID 5 with d 2, otherwise RAID 50. An
// unknown combination gives an empty text.
std::string RaidLevelText(std::uint8_t m, std::uint8_t d, std::uint16_t c) {
    switch (m) {
        case 0:
            return ATTR_VALUE_RAID_0;
        case 1:
            return ATTR_VALUE_RAID_4;
        case 2:
            return c == 1 ? ATTR_VALUE_RAID_1 : ATTR_VALUE_RAID_10;
        case 3:
            return d == 2 ? ATTR_VALUE_RAID_5 : ATTR_VALUE_RAID_50;
        case 4:
            return ATTR_VALUE_RAID_51;
        case 5:
            return d == 2 ? ATTR_VALUE_RAID_6 : ATTR_VALUE_RAID_60;
        case 6:
            if (d != 2) return std::string();
            return c <= 2 ? ATTR_VALUE_RAID_1TVL : ATTR_VALUE_RAID_10TVL;
        default:
            return std::string();
    }
}

// A code that isn't listed, such as 0x80, gives the ANY text rather than an empty one.
std::string ExpandFailureReasonText(std::uint8_t expandFailure) {
    switch (expandFailure) {
        case 0x00:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_SUCCESS";
        case 0x81:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_CACHE_BOARD_MISSING";
        case 0x82:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_PROGRESS_DATA_INVALID";
        case 0x83:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_ERROR";
        case 0x84:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_SET_CONFIG_ISSUED";
        case 0x85:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_CACHE_ERROR";
        default:
            return "ATTR_VALUE_EXPAND_FAILURE_REASON_ANY";
    }
}

// Only codes 1 to 3 name an obstacle; 0 and unlisted codes read as OK.
std::string TransformationCapabilityStatusText(std::uint8_t status) {
    switch (status) {
        case 1:
            return "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_CONFIGURED";
        case 2:
            return "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED";
        case 3:
            return "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_NO_RESERVED_SECTORS";
        default:
            return "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK";
    }
}

namespace Schema {

std::string LogicalDrive::GetStatusText(const std::uint8_t* status, std::uint64_t length) {
    const auto unit = Read(status, length, LogicalDriveStatus<"bUnitStatus">());
    // The bound check turns codes of 32 and up into unknown, as the table itself does for 16 and
    // 17; code 18 gives RPI in progress.
    std::string text =
        unit < std::size(kUnitStatusTexts) ? kUnitStatusTexts[unit] : ATTR_VALUE_STATUS_UNKNOWN;
    // Bit 7 of bUnitFlags counts only while the unit status is OK, so a failed or recovering drive
    // keeps its own text.
    if (text == ATTR_VALUE_STATUS_OK &&
        (Read(status, length, LogicalDriveStatus<"bUnitFlags">()) & 0x80) != 0)
        text = ATTR_VALUE_STATUS_ERASE_IN_PROGRESS;
    return text;
}

// Tells whether the data offset or the blocks needed on one drive exceed 32 bits. The latter is
// worked out from the volume's size, the strip size and the number of data drives.
bool NeedsExtendedAddressing(const BMICDevice& transport,
                             const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    const std::uint8_t* bytes = config.Bytes();
    const std::uint64_t length = config.ByteSize();
    const LogicalDriveConfigDataDriveMap dataDrives(transport, config);
    const auto n = static_cast<std::uint16_t>(dataDrives.CountSetBits());
    const std::string level = RaidLevelText(
        static_cast<std::uint8_t>(Read(bytes, length, LogicalDriveConfig<"wFaultToleranceMode">())),
        static_cast<std::uint8_t>(
            Read(bytes, length, LogicalDriveConfig<"bDataDistributionMode">())),
        static_cast<std::uint16_t>(
            Read(bytes, length, LogicalDriveConfig<"wDrivesConsumedForFaultTolerance">())));
    std::uint16_t d = 0;
    ValidateRaidDriveCount(level, n,
                           static_cast<std::uint8_t>(
                               Read(bytes, length, LogicalDriveConfig<"bNumberOfParityGroups">())),
                           d);
    // The call above fills in d and its return value isn't used. Leaving on 0 also keeps the
    // divisions below from dividing by zero.
    if (d == 0) return false;
    // 0xFFFF cylinders means the size is taken from the 64-bit field; otherwise the geometry gives
    // it, for example 32 sectors * 255 heads * 1000 cylinders = 8160000 blocks.
    const std::uint64_t cylinders = Read(bytes, length, ConfigParamTable<"wMaxCylinders">());
    const std::uint64_t blocks =
        cylinders == 0xFFFF ? Read(bytes, length, LogicalDriveConfig<"qwBigBlocksInLogicalDrive">())
                            : Read(bytes, length, ConfigParamTable<"bSectorsPerTrack">()) *
                                  Read(bytes, length, ConfigParamTable<"bMaxHeads">()) * cylinders;
    const std::uint64_t s = Read(bytes, length, LogicalDriveConfig<"wDistributionBlocks">());
    std::uint64_t perDrive = 0;
    if (s == 0) {
        // No strip size: the blocks spread evenly, rounded up.
        perDrive = blocks / d + (blocks % d != 0 ? 1 : 0);
    } else if ((blocks / s) % d != 0) {
        // The last stripe is only partly filled, so the fullest drive needs one more strip,
        // counted whole: 1000 blocks with s 128 and d 3 make 7 full strips, 7 % 3 = 1, and (2 + 1)
        // * 128 = 384.
        perDrive = (blocks / (s * d) + 1) * s;
    } else {
        // The full strips divide evenly, so just the leftover blocks are added: 1200 blocks with s
        // 128 and d 3 make 9 strips, 3 on each drive, and 3 * 128 + 48 = 432.
        perDrive = (blocks / (s * d)) * s + blocks % s;
    }
    // Either value alone is enough. 0xFFFFFFFF still counts as fitting; 0x100000000 is the first
    // that doesn't.
    return Read(bytes, length, LogicalDriveConfig<"qwExtendedOffsetToData">()) > 0xFFFFFFFFull ||
           perDrive > 0xFFFFFFFFull;
}

// A null drive gives false, and just these three SED states count.
bool HasBadSedStatus(Common::shared_ptr<Core::Device> drive) {
    return drive &&
           (drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_LOCKED) ||
            drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS) ||
            drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_FAILED));
}

// Without a drive or a volume association the answer is false. Null entries in the association are
// skipped.
bool IsVolumeInUse(Common::shared_ptr<Core::Device> drive) {
    if (!drive || !drive->HasAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE)) return false;
    const auto association = drive->GetAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE);
    if (!association) return false;
    // A logical drive may carry several volumes; any one in use keeps it.
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it && (*it)->AttributeEquals(ATTR_NAME_VOLUME_IN_USE, ATTR_VALUE_VOLUME_IN_USE_TRUE))
            return true;
    return false;
}

// Decides whether a and b are the halves of one split mirror, ruling out mismatches in identity,
// then layout, then encryption. controller may be null: mixed RAID levels then don't pair, and the
// encryption checks are skipped.
bool IsSplitMirrorPair(Common::shared_ptr<Core::Device> a,
                       Common::shared_ptr<Core::Device> controller,
                       Common::shared_ptr<Core::Device> b) {
    if (!a || !b) return false;
    if (GetDriveNumber(*a) == GetDriveNumber(*b)) return false;
    // They name each other.
    if (!CrossEqual(*b, ATTR_NAME_SIGNATURE, *a, ATTR_NAME_SIGNATURE_OTHER) ||
        !CrossEqual(*b, ATTR_NAME_SIGNATURE_OTHER, *a, ATTR_NAME_SIGNATURE))
        return false;
    const bool nway =
        controller && controller->AttributeEquals(ATTR_NAME_NWAY_MIRRORING_SUPPORTED,
                                                  ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_TRUE);
    // Two RAID 0 drives pair on any controller; a RAID 0 with a mirrored drive needs n-way
    // mirroring support. Two mirrored drives never pair.
    const bool levelsPair = (IsStriped(*a) && IsStriped(*b)) ||
                            (nway && IsStriped(*a) && IsMirrored(*b)) ||
                            (nway && IsMirrored(*a) && IsStriped(*b));
    if (!levelsPair) return false;
    std::uint64_t blocksA = Common::ParseUInt64Value(a->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    std::uint64_t blocksB = Common::ParseUInt64Value(b->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    // A mirrored drive is compared at half its total blocks: a RAID 10 of 2000 blocks matches a
    // RAID 0 of 1000.
    if (nway && IsMirrored(*a)) blocksA >>= 1;
    if (nway && IsMirrored(*b)) blocksB >>= 1;
    if (blocksA != blocksB) return false;
    // A drive lacking one of these attributes can't pair, even when the other lacks it too.
    for (const char* name : {ATTR_NAME_STRIPE_SIZE, ATTR_NAME_SECTORS, ATTR_NAME_ARRAY_ACCELERATOR,
                             ATTR_NAME_DATA_OFFSET})
        if (!BothEqual(*a, *b, name)) return false;
    if (!controller || !controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                    ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
        return true;
    if (!BothEqual(*a, *b, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION)) return false;
    // Both values are known to be equal here, so testing a covers b; the states below matter only
    // when encryption is on.
    if (!a->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                            ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON))
        return true;
    for (const char* name :
         {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
          ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING})
        if (!BothEqual(*a, *b, name)) return false;
    const bool volatileA = a->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    const bool volatileB = b->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
    // Absence on both sides is accepted here because BothEqual would call it a mismatch; an
    // attribute present on just one side still fails the pair.
    if (!volatileA && !volatileB) return true;
    return BothEqual(*a, *b, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE);
}

}  // namespace Schema
