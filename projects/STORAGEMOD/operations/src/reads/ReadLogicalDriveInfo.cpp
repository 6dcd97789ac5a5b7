/*
 * Reads a logical drive's configuration and status and spreads them over the drive's attributes.
 * The visit method has two phases. The normal one senses the configuration, then the status, then
 * extras that may fail quietly. The register write phase works out the drive type and boot target.
 * The Publish helpers hand data on through the attributes as well as through the replies, so later
 * ones depend on what earlier ones stored, and their order in visit matters.
 */
#include "STORAGEMOD/operations/src/reads/ReadLogicalDriveInfo.h"

#include <cstdio>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveCacheAndSurface.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveProgress.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ReenumerateContext.h"

namespace Operations {

namespace {

using ConfigData = LogicalDriveConfigData;
using StatusData = Progress::StatusData;
using IdentifyLogicalData = Common::copy_ptr<IdentifyLogicalDriveTrait::Structure>;
using EraseData = Common::copy_ptr<SenseDriveEraseProgressTrait::Structure>;

// LOGICAL_DRIVE_CONFIG.
constexpr auto kSignature = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwSignature">;
// These constants hold the address of a field lookup, not its outcome. The lookup runs when the
// constant is called, as in kSignature().Number(config), so nothing is looked up while the program
// starts.
constexpr auto kOtherSignature = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwOtherVolumeSignature">;
constexpr auto kBiosDisableFlag = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bBIOSDisableFlag">;
constexpr auto kDriveTypeMix = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bDriveTypeMixFlag">;
constexpr auto kFaultToleranceMode = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wFaultToleranceMode">;
constexpr auto kDistributionMode = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bDataDistributionMode">;
constexpr auto kDrivesConsumed =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wDrivesConsumedForFaultTolerance">;
constexpr auto kParityGroups = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bNumberOfParityGroups">;
constexpr auto kDistributionBlocks = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wDistributionBlocks">;
constexpr auto kBlockSize = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wBlockSize">;
constexpr auto kParityShift = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bParityShiftFactor">;
constexpr auto kParityDistribution =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bParityDistributionMode">;
constexpr auto kLdConfigurationFlags =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bConfigurationFlags">;
constexpr auto kBackupTimestamp =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwKVTScratchPadBackupTimestamp">;
constexpr auto kLdMoreUnitFlags = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags">;
constexpr auto kProperty =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bKVTScratchPadLogicalDriveProperty">;
constexpr auto kLdAssignedDrives = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wAssignedDrives">;
constexpr auto kBlocksOnVolume = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "dwBlocksOnVolume">;
constexpr auto kBigBlocks = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "qwBigBlocksInLogicalDrive">;
// The geometry fields below have offsets counted from the start of this nested table, not of the
// configuration, and are read through ParamTable.
constexpr auto kParamTable = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable">;
constexpr auto kMaxHeads = &CatalogueField<"DRIVE_PARAM_TABLE", "bMaxHeads">;
constexpr auto kSectorsPerTrack = &CatalogueField<"DRIVE_PARAM_TABLE", "bSectorsPerTrack">;
constexpr auto kMaxCylinders = &CatalogueField<"DRIVE_PARAM_TABLE", "wMaxCylinders">;
// IDENTIFY_LOGICAL_DRIVE.
constexpr auto kVolumeLabel = &CatalogueField<"IDENTIFY_LOGICAL_DRIVE", "sVolumeLabel">;
constexpr auto kPage83 = &CatalogueField<"IDENTIFY_LOGICAL_DRIVE", "bPage83Identifier">;
// LOGICAL_DRIVE_STATUS.
constexpr auto kLdUnitStatus = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bUnitStatus">;
constexpr auto kEncryptionFlags = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bEncryptionFlags">;
constexpr auto kStatusFixedLength =
    &CatalogueField<"LOGICAL_DRIVE_STATUS", "dwFixedStructureLength">;
constexpr auto kAdditionalEncryption =
    &CatalogueField<"LOGICAL_DRIVE_STATUS", "bAdditionalEncryptionFlags">;
constexpr auto kRedundantCabling =
    &CatalogueField<"LOGICAL_DRIVE_STATUS", "bRedundantCablingFlags">;
constexpr auto kMediaExchanged = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bMediaExchanged">;
constexpr auto kExpandFailure = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bExpandFailure">;
constexpr auto kMissingDrives = &CatalogueField<"LOGICAL_DRIVE_STATUS", "wMissingDriveCount">;
constexpr auto kDriveRebuilding = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bBigDriveRebuilding">;
constexpr auto kExtendedDriveRebuilding =
    &CatalogueField<"LOGICAL_DRIVE_STATUS", "wExtendedDriveRebuilding">;
constexpr auto kSpareStatus = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bSpareStatus">;
constexpr auto kManagedSedFlags = &CatalogueField<"LOGICAL_DRIVE_STATUS", "bManagedSEDVolumeFlags">;

// bKVTScratchPadLogicalDriveProperty: a split-mirror backup candidate, a cache logical drive.
constexpr std::uint64_t kBackupCandidate = 0x02;
constexpr std::uint64_t kCacheDrive = 0x04;

void SetLdAttribute(Core::AttributeSubscriber& device, const char* name,
                    const Core::AttributeValue& value) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(device, Core::Attribute(name, value));
}
void SetYesNo(Core::AttributeSubscriber& device, const char* name, bool flag) {
    // The text depends on the attribute's name. Code that compares such an attribute later asks
    // Rows::YesNo with the same name instead of spelling out a text.
    SetLdAttribute(device, name, Rows::YesNo(name, flag));
}

// A field of the configuration's drive parameter table.
std::uint64_t ParamTable(const ConfigData& config, const FieldPlace& member) {
    // Adds the table's place in the configuration to the member's place in the table. Reading a
    // member directly from the configuration would hit a field near its start.
    return Schema::Field::Read(config.Bytes(), config.ByteSize(),
                               kParamTable().offset + member.offset,
                               static_cast<unsigned>(member.size));
}

// Sense Logical Drive Configuration into a result that is dropped; zeros when it fails.
ConfigData ConfigurationAside(Schema::LogicalDrive& drive) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> command(
        Schema::GetDriveNumber(drive));
    // The separate result keeps a failure of this extra command out of what visit returns. Callers
    // then see every property bit as 0, thus neither a cache drive nor a backup candidate.
    Core::OperationReturn aside;
    if (ExecuteAndReport(command, &drive, aside)) return command.GetBuffer();
    return ConfigData();
}

// The 64-byte volume label, scanned from its end: trailing zeros and unprintable bytes are
// dropped, inner ones become spaces.
std::string CleanLabel(const std::string& label) {
    std::string out(label.size(), '\0');
    // Trimming starts only when the last byte is zero, and it ends at the first printable byte met
    // from the back. A label that fills its field and ends in another unprintable byte gets a
    // space there.
    bool trailing = !label.empty() && label.back() == '\0';
    for (std::size_t i = label.size(); i-- > 0;) {
        const auto c = static_cast<unsigned char>(label[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out[i] = static_cast<char>(c);
            trailing = false;
        } else {
            // For the bytes A, B, 0x01, C, 0, 0 the two zeros stay zero, C ends the trimming and
            // 0x01 becomes a space, so the result is "AB C".
            out[i] = trailing ? '\0' : ' ';
        }
    }
    // Cuts at the first zero. A label without one is returned whole, and one made up of zeros
    // comes out empty.
    return out.substr(0, out.find('\0'));
}

std::string TwoDigits(std::uint64_t value) {
    // 7 gives "07" and 12 gives "12"; longer numbers are not cut.
    KVT_GCC12_BOGUS_RESTRICT(return (value < 10 ? "0" : "") + std::to_string(value);)
}

void PublishConfiguration(Schema::LogicalDrive& drive, const ConfigData& config) {
    const Core::DevicePtr self = drive.GetSelf();
    SetLdAttribute(drive, ATTR_NAME_SIGNATURE,
                   Common::UInt64ToDecimal(kSignature().Number(config)));
    SetLdAttribute(drive, ATTR_NAME_SIGNATURE_OTHER,
                   Common::UInt64ToDecimal(kOtherSignature().Number(config)));
    // Two bits of this byte are used: 0x02 here for a hidden volume and 0x01 further down for
    // disabled boot support.
    const std::uint64_t biosFlags = kBiosDisableFlag().Number(config);
    SetYesNo(drive, ATTR_NAME_IS_VOLUME_HIDDEN, (biosFlags & 0x02) != 0);
    const std::uint64_t mix = kDriveTypeMix().Number(config);
    SetYesNo(drive, ATTR_NAME_DRIVE_MIX, mix == 1);
    SetLdAttribute(drive, ATTR_NAME_DRIVE_MIX_FLAG,
                   Core::AttributeValue(static_cast<std::uint8_t>(mix)));
    const auto distribution = static_cast<std::uint8_t>(kDistributionMode().Number(config));
    const auto consumed = static_cast<std::uint16_t>(kDrivesConsumed().Number(config));
    SetLdAttribute(drive, ATTR_NAME_RAID,
                   RaidLevelText(static_cast<std::uint8_t>(kFaultToleranceMode().Number(config)),
                                 distribution, consumed));
    // Removed first because the count is published for distribution mode 7 alone. A drive that
    // changed its RAID level would otherwise keep the count of the old one.
    drive.RemoveAttribute(ATTR_NAME_PARITY_GROUP_COUNT);
    if (distribution == 7)
        SetLdAttribute(
            drive, ATTR_NAME_PARITY_GROUP_COUNT,
            Core::AttributeValue(static_cast<std::uint8_t>(kParityGroups().Number(config))));
    const std::uint64_t stripe = kDistributionBlocks().Number(config);
    const std::uint64_t blockSize = kBlockSize().Number(config);
    SetLdAttribute(drive, ATTR_NAME_STRIPE_SIZE,
                   Core::AttributeValue(static_cast<std::uint32_t>(stripe)));
    // Blocks times block size, turned into KB: 256 blocks of 512 bytes are 131072 bytes, which
    // gives 128.
    SetLdAttribute(drive, ATTR_NAME_STRIPE_SIZE_KB,
                   Core::AttributeValue(static_cast<std::uint32_t>((blockSize * stripe) >> 10)));
    std::uint64_t dataOffset = 0, blocksPerDrive = 0;
    // Fills both numbers by reference. The data offset is used here; PublishGeometry makes the
    // same call for the blocks per drive.
    Schema::LogicalDrive::ResolveBlockCounts(drive, config, dataOffset, blocksPerDrive);
    SetLdAttribute(drive, ATTR_NAME_DATA_OFFSET, Common::UInt64ToDecimal(dataOffset));
    SetLdAttribute(drive, ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE, Common::UInt64ToDecimal(consumed));
    // Levels without parity must not show these two, so they go before the level is tested and
    // come back only for parity levels.
    drive.RemoveAttribute(ATTR_NAME_PARITY_SHIFT);
    drive.RemoveAttribute(ATTR_NAME_PARITY_DISTRIBUTION);
    bool parityLevel = true;
    for (const char* level :
         {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_10, ATTR_VALUE_RAID_1E})
        if (drive.AttributeEquals(ATTR_NAME_RAID, level)) parityLevel = false;
    if (parityLevel) {
        const std::uint64_t shift = kParityShift().Number(config);
        // For 0 and 4 the factor acts as a power of two: 1 stripe and 16 stripes. The value 64
        // stands for no shift at all, and other values are shown as unknown.
        SetLdAttribute(drive, ATTR_NAME_PARITY_SHIFT,
                       shift == 0    ? ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE
                       : shift == 4  ? ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES
                       : shift == 64 ? ATTR_VALUE_PARITY_SHIFT_NEVER
                                     : ATTR_VALUE_PARITY_SHIFT_UNKNOWN);
        const char* const distributions[] = {ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC,
                                             ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC,
                                             ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC,
                                             ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC};
        SetLdAttribute(drive, ATTR_NAME_PARITY_DISTRIBUTION,
                       distributions[kParityDistribution().Number(config) & 0x03]);
    }
    SetLdAttribute(drive, ATTR_NAME_BOOT_SUPPORT,
                   (biosFlags & 0x01) != 0 ? ATTR_VALUE_BOOT_SUPPORT_DISABLED
                                           : ATTR_VALUE_BOOT_SUPPORT_ENABLED);
    if ((kLdConfigurationFlags().Number(config) & 0x01) != 0)
        AddStateValue(drive, ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP);

    // Name and identifier: Identify Logical Drive, else the SCSI identification page. A label
    // removed since the last read leaves no name behind.
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_NAME);
    // Removing the identifier also steers the fallback below, which runs when the attribute is
    // absent. An old identifier left in place would hide a failed identify command.
    drive.RemoveAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(Schema::GetDriveNumber(drive));
    // Executed without reporting, so a failure leads to the fallback and leaves the caller's
    // result alone.
    if (identify.Execute(drive)) {
        const IdentifyLogicalData& id = identify.GetBuffer();
        SetLdAttribute(drive, ATTR_NAME_LOGICAL_DRIVE_NAME,
                       CleanLabel(kVolumeLabel().AllBytes(id)));
        const std::string page83 = kPage83().AllBytes(id);
        // An identifier made up of zeros counts as none, and the SCSI page is asked instead.
        if (page83.find_first_not_of('\0') != std::string::npos)
            SetLdAttribute(drive, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                           FormatHexBytes(reinterpret_cast<const std::uint8_t*>(page83.data()),
                                          page83.size(), ""));
    }
    if (!drive.HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER)) {
        std::uint8_t record[VolumeIdentification::kRecordSize] = {};
        // The page writes into the local record, of which the first 16 bytes are published as
        // hexadecimal digits.
        VolumeIdentification page(record);
        if (page.Execute(drive))
            SetLdAttribute(drive, ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER,
                           FormatHexBytes(record, 16, ""));
    }

    // A packed time: minutes in bits 0 to 5, hours in 6 to 10, the day in 11 to 15, the month in
    // 16 to 19 and the year above. The low bits 901 are 14 * 64 + 5 and print as "14:05". Zero
    // means no backup; visit has already removed the old attribute.
    const std::uint64_t t = kBackupTimestamp().Number(config);
    if (t != 0)
        SetLdAttribute(drive, ATTR_NAME_BACKUP_TIMESTAMP,
                       std::to_string(t >> 20) + "-" + TwoDigits((t >> 16) & 0xF) + "-" +
                           TwoDigits((t >> 11) & 0x1F) + " " + TwoDigits((t >> 6) & 0x1F) + ":" +
                           TwoDigits(t & 0x3F));
    SetLdAttribute(drive, ATTR_NAME_SPARE_REBUILD_MODE,
                   (kLdMoreUnitFlags().Number(config) & 0x01) != 0
                       ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                       : ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED);

    // The warning is present or absent, never shown as No, so it is taken away before the
    // conditions are tested again.
    drive.RemoveAttribute(ATTR_NAME_ENCRYPTION_KESTOR_MIXING_WARNING);
    const Core::DevicePtr array = Schema::FindOwningArray(self);
    const Core::DevicePtr controller = Schema::FindOwningController(self);
    // The warning needs an accelerated array, an encrypted drive and a controller that says it
    // does not support mixing. PublishStatus, which sets the drive's encryption attribute, runs
    // later in the same visit, so the value tested here is the one the drive already had.
    if (array && controller &&
        array->AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                               ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH) &&
        drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                              ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON) &&
        controller->AttributeEquals(
            ATTR_NAME_ENCRYPTION_KESTOR_MIXING_SUPPORTED,
            Rows::YesNo(ATTR_NAME_ENCRYPTION_KESTOR_MIXING_SUPPORTED, false)))
        SetYesNo(drive, ATTR_NAME_ENCRYPTION_KESTOR_MIXING_WARNING, true);
}

void PublishGeometry(Schema::LogicalDrive& drive, const ConfigData& config) {
    SetLdAttribute(drive, ATTR_NAME_HEADS,
                   Common::UInt64ToDecimal(ParamTable(config, kMaxHeads())));
    SetLdAttribute(drive, ATTR_NAME_SECTORS,
                   Common::UInt64ToDecimal(ParamTable(config, kSectorsPerTrack())));
    SetLdAttribute(drive, ATTR_NAME_CYLINDERS,
                   Common::UInt64ToDecimal(ParamTable(config, kMaxCylinders())));
    std::uint64_t dataOffset = 0, blocksPerDrive = 0;
    Schema::LogicalDrive::ResolveBlockCounts(drive, config, dataOffset, blocksPerDrive);
    // Counts the blocks on all assigned drives, including the space used for fault tolerance. The
    // useable blocks below are the volume's own size.
    SetLdAttribute(drive, ATTR_NAME_TOTAL_BLOCKS,
                   Common::UInt64ToDecimal(kLdAssignedDrives().Number(config) * blocksPerDrive));
    // PublishRebuild and PublishStatus divide by this attribute, and by the useable blocks below,
    // so the geometry must be published before the status.
    SetLdAttribute(drive, ATTR_NAME_BLOCKS_PER_DRIVE, Common::UInt64ToDecimal(blocksPerDrive));
    const std::uint64_t blockSize = kBlockSize().Number(config);
    SetLdAttribute(drive, ATTR_NAME_BLOCK_SIZE, Common::UInt64ToDecimal(blockSize));
    std::uint64_t usable = kBlocksOnVolume().Number(config);
    // The largest 32-bit number marks a volume whose size is held in the 64-bit field. A smaller
    // number is the size itself.
    if (usable == 0xFFFFFFFF) usable = kBigBlocks().Number(config);
    SetLdAttribute(drive, ATTR_NAME_USEABLE_BLOCKS, Core::AttributeValue(usable));
    SetLdAttribute(drive, ATTR_NAME_VOLUME_SIZE_KB,
                   Core::AttributeValue((usable * blockSize) >> 10));
    if ((kProperty().Number(config) & 0x01) != 0)
        SetYesNo(drive, ATTR_NAME_IS_BIG_LOGICAL_DRIVE, true);
    const Core::DevicePtr array = Schema::FindOwningArray(drive.GetSelf());
    // Without an owning array the alignment is 0, which counts as aligned below and also keeps the
    // remainder from dividing by zero.
    const std::uint64_t alignment =
        array ? Common::ParseUInt64Value(array->GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE)) : 0;
    const std::uint64_t driveBlock = array ? Common::ParseUInt64Value(array->GetAttributeString(
                                                 ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE))
                                           : 0;
    // The start of the data in bytes must be a multiple of the alignment. With 512-byte blocks and
    // an alignment of 4096, offset 64 gives 32768 and is aligned; offset 63 gives 32256, leaves
    // 3584 and is not.
    SetYesNo(drive, ATTR_NAME_ALIGNED,
             alignment == 0 || (driveBlock * dataOffset) % alignment == 0);
}

void PublishFullStripeSize(Schema::LogicalDrive& drive, const ConfigData& config) {
    // The last of the three is not set again on the early returns below, so an old verdict has to
    // go first.
    for (const char* name :
         {ATTR_NAME_STRIPE_SIZE_FULL_VOLUME, ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB,
          ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM})
        drive.RemoveAttribute(name);
    // The number of data drives scales the stripe sizes that PublishConfiguration stored on the
    // drive. With 3 data drives, a stripe of 256 blocks or 128 KB becomes 768 blocks or 384 KB.
    const std::int64_t n = drive.RaidDataDriveCountForConfig();
    const std::int64_t s = Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_STRIPE_SIZE));
    const std::int64_t k =
        Common::ParseInt64Value(drive.GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB));
    SetLdAttribute(drive, ATTR_NAME_STRIPE_SIZE_FULL_VOLUME,
                   Core::AttributeValue(static_cast<std::uint64_t>(n * s)));
    SetLdAttribute(drive, ATTR_NAME_STRIPE_SIZE_FULL_VOLUME_KB,
                   Core::AttributeValue(static_cast<std::uint64_t>(n * k)));
    // A cache logical drive gets its full stripe size but no verdict on transformation.
    if ((kProperty().Number(config) & kCacheDrive) != 0) return;
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    const std::int64_t cache = controller ? Common::ParseInt64Value(controller->GetAttributeString(
                                                ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB))
                                          : 0;
    // Zero stands for a missing controller as well as for a size that is not known or is 0. No
    // verdict is given then.
    if (cache == 0) return;
    // Measured for one parity group, not for the whole volume. With 256 KB stripes and 4 data
    // drives in a group, 1024 KB are needed: a cache of 512 KB is too small, one of 1024 KB is
    // enough.
    SetYesNo(drive, ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
             cache < k * drive.RaidDataDrivesPerGroupForConfig());
}

// Marks the physical drive being rebuilt REBUILDING and the other OK drives of the replacement
// map REBUILD_WAIT.
void MarkRebuildingDrive(const Core::DevicePtr& adapter, std::uint64_t rebuilding,
                         const DriveMap& replacement) {
    if (!adapter) return;
    // Looks downward from the adapter for a physical drive with this device number. The outcome
    // can be null, and both uses check it.
    const auto find = [&](std::uint64_t number) {
        Core::DeviceFinder finder(adapter);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DEVICE_NUMBER,
                            Core::AttributeValue(Common::UInt64ToDecimal(number)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    };
    // Marked whatever its status was, even if an earlier call in the same pass had set it to wait.
    if (const Core::DevicePtr drive = find(rebuilding))
        drive->SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_REBUILDING));
    for (std::uint64_t i = 0; i < replacement.BitCapacity(); ++i) {
        // The drive being rebuilt is usually in the replacement map too and must not be set to
        // wait.
        if (i == rebuilding || !replacement.IsBitSet(i)) continue;
        const Core::DevicePtr waiting = find(i);
        // Only an OK drive is set to wait. A failed drive keeps its status, and so does one that
        // an earlier call marked as rebuilding.
        if (waiting && waiting->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
            waiting->SetAttribute(ATTR_NAME_STATUS,
                                  Core::AttributeValue(ATTR_VALUE_STATUS_REBUILD_WAIT));
    }
}

void PublishRebuild(Schema::LogicalDrive& drive, const StatusData& status, std::uint64_t left) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive.GetSelf());
    const LogicalDriveStatusReplacementDriveMap replacement(drive, status);
    // The number of the rebuilding drive has two places. 0xFF in the byte field sends the search
    // to the 16-bit field, and 0xFFFF there means that neither names a drive, so the percentages
    // of the single drives are searched.
    const std::uint64_t byteIndex = kDriveRebuilding().Number(status);
    const std::uint64_t wordIndex = kExtendedDriveRebuilding().Number(status);
    if (byteIndex != 0xFF) {
        MarkRebuildingDrive(adapter, byteIndex, replacement);
    } else if (wordIndex != 0xFFFF) {
        MarkRebuildingDrive(adapter, wordIndex, replacement);
    } else {
        const LogicalDriveStatusRebuildPercentArray percentages(drive, status);
        for (std::uint64_t i = 0; i < percentages.Capacity(); ++i) {
            const auto percent = percentages.Entry(i);
            // 1 to 99 means a rebuild under way; 0 and 100 are passed over. Several drives may
            // match. If drives 2 and 5 do, the first call may set 5 to wait, the second marks 5 as
            // rebuilding, and 2 keeps its mark because it is no longer OK.
            if (percent && *percent >= 1 && *percent <= 99)
                MarkRebuildingDrive(adapter, i, replacement);
        }
    }
    SetLdAttribute(drive, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, Common::UInt64ToDecimal(left));
    const auto rebuild = Progress::PercentDone(
        Common::ParseUInt64Value(drive.GetAttributeString(ATTR_NAME_BLOCKS_PER_DRIVE)), left);
    Progress::Publish(drive, ATTR_NAME_REBUILD_PERCENT_COMPLETE, Progress::Text(rebuild));
    // The fault tolerance figure is computed from the rebuild percentage, so without one it is not
    // published.
    if (!rebuild) return;
    // Comes from PublishConfiguration, which must have run before.
    const std::uint16_t k =
        Common::ParseUInt16Value(drive.GetAttributeString(ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE));
    Progress::Publish(
        drive, ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE,
        Progress::Text(Progress::FaultTolerancePercent(k, replacement.CountSetBits(), *rebuild)));
}

void PublishStatus(Schema::LogicalDrive& drive, const StatusData& status) {
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetParent());
    // Stored first, since the choice of progress figures below starts from this text.
    drive.SetAttribute(ATTR_NAME_STATUS,
                       Core::AttributeValue(Schema::LogicalDrive::GetStatusText(status)));
    if (controller && controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                  ATTR_VALUE_ENCRYPTION_ENABLED_TRUE)) {
        const std::uint64_t flags = kEncryptionFlags().Number(status);
        const bool encrypted = (flags & 0x01) != 0;
        SetLdAttribute(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                       encrypted ? ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON
                                 : ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF);
        // The cache drive flag is in the configuration, which this helper is not given, so it is
        // sensed again. If that fails, the drive is treated as an ordinary one.
        const ConfigData config = ConfigurationAside(drive);
        if (encrypted && (kProperty().Number(config) & kCacheDrive) == 0) {
            const char* const names[] = {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT,
                                         ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
                                         ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
                                         ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
                                         ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING};
            // Bit 0 was used above for the encryption itself, so bit 1 belongs to the first name
            // and bit 5 to the last.
            for (unsigned bit = 1; bit <= 5; ++bit)
                SetYesNo(drive, names[bit - 1], (flags & (1u << bit)) != 0);
            // The reply states how long its fixed part is. The additional flags are read only when
            // that length goes past their offset; with an offset of 40, a length of 40 does not
            // hold them and 41 does.
            if (kStatusFixedLength().Number(status) > kAdditionalEncryption().offset) {
                const std::uint64_t more = kAdditionalEncryption().Number(status);
                SetYesNo(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
                         (more & 0x01) != 0);
                SetYesNo(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_BACKUP,
                         (more & 0x02) != 0);
                const char* const states[] = {
                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP,
                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_IN_PROGRESS,
                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_AND_SET_IN_PROGRESS,
                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS,
                    ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_DELETE_IN_PROGRESS};
                // The state sits in bits 2 to 4. Flags of 0x0D give 3, a restore in progress. The
                // states 5 to 7 have no text and are shown as the first entry.
                const std::uint64_t state = (more >> 2) & 0x07;
                SetLdAttribute(drive, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                               state < 5 ? states[state] : states[0]);
            }
        }
    }
    if (controller && Rows::EqualsTrue(*controller, ATTR_NAME_MULTI_PATH_SUPPORTED))
        SetLdAttribute(drive, ATTR_NAME_MULTI_DOMAIN_STATUS,
                       (kRedundantCabling().Number(status) & 0x02) != 0
                           ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                           : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK);

    const std::uint64_t left = Progress::BlocksLeft(status);
    // Removed in every state, so that a finished rebuild or expansion leaves no figures behind.
    // The branches put back those that fit the present state.
    for (const char* name :
         {ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND,
          ATTR_NAME_REBUILD_PERCENT_COMPLETE, ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE,
          ATTR_NAME_EXPAND_PERCENT_COMPLETE, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED})
        drive.RemoveAttribute(name);
    // Copied before the end of this function, where the status may be replaced. The progress
    // therefore follows the state that the drive itself reported.
    const std::string state = drive.GetAttributeString(ATTR_NAME_STATUS);
    const std::string zero = Common::DoubleToString(0.0);
    if (state == ATTR_VALUE_STATUS_RECOVERING) {
        PublishRebuild(drive, status, left);
    } else if (state == ATTR_VALUE_STATUS_READY_FOR_RECOVERY) {
        // Waiting drives show the blocks left and a plain zero, as nothing has been done yet. A
        // queued expansion below is handled in the same way.
        SetLdAttribute(drive, ATTR_NAME_BLOCKS_LEFT_TO_REBUILD, Common::UInt64ToDecimal(left));
        SetLdAttribute(drive, ATTR_NAME_REBUILD_PERCENT_COMPLETE, zero);
    } else if (state == ATTR_VALUE_STATUS_EXPANDING ||
               state == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING ||
               state == ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION) {
        SetLdAttribute(drive, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, Common::UInt64ToDecimal(left));
        Progress::Publish(
            drive, ATTR_NAME_EXPAND_PERCENT_COMPLETE,
            Progress::Text(Progress::PercentDone(
                Common::ParseUInt64Value(drive.GetAttributeString(ATTR_NAME_USEABLE_BLOCKS)),
                left)));
    } else if (state == ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION) {
        SetLdAttribute(drive, ATTR_NAME_BLOCKS_LEFT_TO_EXPAND, Common::UInt64ToDecimal(left));
        SetLdAttribute(drive, ATTR_NAME_EXPAND_PERCENT_COMPLETE, zero);
    } else if (state == ATTR_VALUE_STATUS_RPI_IN_PROGRESS) {
        const auto percent = Progress::PercentDone(
            Common::ParseUInt64Value(drive.GetAttributeString(ATTR_NAME_BLOCKS_PER_DRIVE)), left);
        // Without a computable percentage the attribute stays absent.
        if (percent)
            SetLdAttribute(drive, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED, *percent);
    }

    // This flag and the expansion failure below exist only as Yes. They are removed first, so
    // absence means that the status did not report them.
    drive.RemoveAttribute(ATTR_NAME_MEDIA_EXCHANGE_READY);
    if (kMediaExchanged().Number(status) != 0)
        SetYesNo(drive, ATTR_NAME_MEDIA_EXCHANGE_READY, true);
    drive.RemoveAttribute(ATTR_NAME_EXPAND_FAILURE);
    if (kExpandFailure().Number(status) != 0) SetYesNo(drive, ATTR_NAME_EXPAND_FAILURE, true);
    // Replaces the reported status when the drive has a caching association that its controller
    // does not support. It has to follow the progress branches, and the erase test in visit sees
    // the replaced text.
    if (controller && !Rows::EqualsTrue(*controller, ATTR_NAME_SSD_CACHING_SUPPORTED) &&
        !drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_NONE))
        drive.SetAttribute(ATTR_NAME_STATUS,
                           Core::AttributeValue(ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER));
    if (controller && controller->IsAttributeTrue(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED))
        SetLdAttribute(
            drive, ATTR_NAME_MISSING_DRIVE_COUNT,
            Core::AttributeValue(static_cast<std::uint16_t>(kMissingDrives().Number(status))));
}

void PublishSpareStatus(Schema::LogicalDrive& drive, const StatusData& status) {
    // One byte holds both groups below: bits 0 to 5 the general spare states, bits 6 and 7 the
    // predictive rebuild.
    const std::uint64_t flags = kSpareStatus().Number(status);
    // These names are published only while the experimental switch is on. Their order is the bit
    // order, so the entry at index 4 is the activated spare, bit 0x10.
    if (WriteSetCapabilityMask::ExperimentalFeaturesEnabled) {
        const char* const names[] = {ATTR_NAME_VOLUME_SPARE_STATUS_DESIGNATED,
                                     ATTR_NAME_VOLUME_SPARE_STATUS_REBUILDING,
                                     ATTR_NAME_VOLUME_SPARE_STATUS_SPARE_REBUILT,
                                     ATTR_NAME_VOLUME_SPARE_STATUS_ONLINE_SPARE_FAILED,
                                     ATTR_NAME_VOLUME_SPARE_STATUS_ACTIVATED,
                                     ATTR_NAME_VOLUME_SPARE_STATUS_AVAILABLE_FOR_ACTIVATION};
        for (unsigned bit = 0; bit < 6; ++bit)
            SetYesNo(drive, names[bit], (flags & (1u << bit)) != 0);
    }
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive.GetParent());
    if (adapter &&
        adapter->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                 Rows::Enabled(ATTR_NAME_PREDICTIVE_SPARE_REBUILD, true))) {
        SetYesNo(drive, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_ACTIVE,
                 (flags & 0x40) != 0);
        SetYesNo(drive, ATTR_NAME_VOLUME_SPARE_STATUS_PREDICTIVE_REBUILD_COMPLETE,
                 (flags & 0x80) != 0);
    }
}

void PublishManagedSedStatus(Schema::LogicalDrive& drive, const StatusData& status) {
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED))
        return;
    const std::uint64_t flags = kManagedSedFlags().Number(status);
    SetYesNo(drive, ATTR_NAME_MANAGED_SED_VOLUME_SECURED, (flags & 0x01) != 0);
    SetYesNo(drive, ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY, (flags & 0x02) != 0);
    const Core::DevicePtr array = Schema::FindOwningArray(drive.GetSelf());
    // The secured bit goes on the owning array as well. Each logical drive of an array writes the
    // same attribute, so the one read last decides it.
    if (array && dynamic_cast<Schema::Array*>(array.Get()) != nullptr)
        SetYesNo(*array, ATTR_NAME_MANAGED_SED_ARRAY_SECURED, (flags & 0x01) != 0);
}

void PublishEraseProgress(Schema::LogicalDrive& drive) {
    SenseControllerCommand<SenseDriveEraseProgressTrait> command(0);
    // On failure the erase attributes stay absent, since visit removed them earlier, and the
    // result of the visit does not change.
    if (!command.Execute(drive)) return;
    const LogicalDriveEraseStateArray states(drive, command.GetBuffer());
    const auto entry = states.Entry(Schema::GetDriveNumber(drive));
    if (!entry) return;  // the reply holds no code for this drive
    // An entry packs the status in bits 0 to 2, the pattern in bits 5 to 7 and the percentage in
    // bits 8 to 14. For 0x3242 that is status 2, erasing, pattern index 2 and 50 percent.
    const std::uint64_t e = *entry;
    const std::uint64_t s = e & 0x07;
    // Eight entries cover every value of the three bits, so the index needs no check. The codes 0,
    // 6 and 7 share the text of code 2.
    const char* const statuses[] = {
        ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE,
        ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_STATUS_COMPLETED,
        ATTR_VALUE_ERASE_STATUS_FAILED,  ATTR_VALUE_ERASE_STATUS_ABORTED,
        ATTR_VALUE_ERASE_STATUS_ERASING, ATTR_VALUE_ERASE_STATUS_ERASING};
    SetLdAttribute(drive, ATTR_NAME_ERASE_STATUS, statuses[s]);
    // Pattern and percentage are published only for a queued erase, 1, or a running one, 2.
    if (s != 1 && s != 2) return;
    const char* const patterns[] = {ATTR_VALUE_ERASE_PATTERN_1,
                                    ATTR_VALUE_ERASE_PATTERN_2,
                                    ATTR_VALUE_ERASE_PATTERN_3,
                                    ATTR_VALUE_ERASE_PATTERN_4,
                                    ATTR_VALUE_ERASE_RESTRICTED_SANITIZE,
                                    ATTR_VALUE_ERASE_UNRESTRICTED_SANITIZE,
                                    ATTR_VALUE_ERASE_UNMAP,
                                    ATTR_VALUE_ERASE_PATTERN_2};
    SetLdAttribute(drive, ATTR_NAME_ERASE_PATTERN, patterns[(e >> 5) & 0x07]);
    SetLdAttribute(drive, ATTR_NAME_ERASE_PERCENT_COMPLETE,
                   Core::AttributeValue(static_cast<std::uint8_t>((e >> 8) & 0x7F)));
}

void PublishBootTarget(Schema::LogicalDrive& drive) {
    const Core::DevicePtr controller = Schema::FindOwningController(drive.GetSelf());
    if (!controller || !controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY)) return;
    // The identifier is published by PublishConfiguration, so in the normal phase this has to run
    // after it.
    const std::string id = drive.GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER);
    if (id == controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_PRIMARY) ||
        id == controller->GetAttributeString(ATTR_NAME_BOOT_VOLUME_SECONDARY))
        drive.SetAttribute(ATTR_NAME_BOOT_TARGET,
                           Core::AttributeValue(Rows::YesNo(ATTR_NAME_BOOT_TARGET, true)));
}

void PublishLogicalDriveType(Schema::LogicalDrive& drive) {
    drive.RemoveAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE);
    const char* type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
    // Sensed afresh because the register write phase has no configuration at hand. A failed read
    // clears both property bits, and the drive cannot then become a cache or backup type.
    const std::uint64_t property = kProperty().Number(ConfigurationAside(drive));
    // The cache flag outranks the split mirror tests.
    if ((property & kCacheDrive) != 0) {
        type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE;
    } else if (drive.HasAttribute(ATTR_NAME_SIGNATURE) &&
               drive.HasAttribute(ATTR_NAME_SIGNATURE_OTHER)) {
        const bool backup = (property & kBackupCandidate) != 0;
        const Core::DevicePtr self = drive.GetSelf();
        // The tests below use the partner's hidden flag, backup time and status, which this same
        // operation publishes. The partner must have been read before its values can count.
        const Core::DevicePtr partner = FindPartnerLogicalDrive(self);
        const bool hiddenPartner =
            partner && partner->AttributeEquals(ATTR_NAME_IS_VOLUME_HIDDEN,
                                                Rows::YesNo(ATTR_NAME_IS_VOLUME_HIDDEN, true));
        if (partner &&
            Schema::IsSplitMirrorPair(self, Schema::FindOwningController(self), partner)) {
            // A backup candidate is a proper backup if its partner is visible, has no backup time
            // and has not failed; otherwise it is an orphan. A drive that is not a candidate is
            // the primary if its partner is hidden and has a backup time, and plain data if not.
            if (backup)
                type = !hiddenPartner && !partner->HasAttribute(ATTR_NAME_BACKUP_TIMESTAMP) &&
                               !partner->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED)
                           ? ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP
                           : ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
            else if (hiddenPartner && partner->HasAttribute(ATTR_NAME_BACKUP_TIMESTAMP))
                type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY;
        } else if (backup) {
            // Marked as a backup candidate, but no drive forms a pair with it.
            type = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
        }
    }
    drive.SetAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE, Core::AttributeValue(type));
}

}  // namespace

ReadLogicalDriveInfo::ReadLogicalDriveInfo() : Core::DeviceOperation(15) {}

ReadLogicalDriveInfo::~ReadLogicalDriveInfo() = default;

Core::OperationReturn ReadLogicalDriveInfo::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    // In this phase the drive's other attributes are left as the normal phase published them.
    // Without a context the normal phase runs.
    if (context && context->IsRegisterWritePhase()) {
        PublishLogicalDriveType(drive);
        PublishBootTarget(drive);
        return result;
    }
    // Cleared before the first command, since the code below sets these only under certain
    // conditions. A state flag that is no longer reported, or an erase that has ended, would
    // otherwise stay visible.
    for (const char* name :
         {ATTR_NAME_STATE, ATTR_NAME_ERASE_STATUS, ATTR_NAME_ERASE_PATTERN,
          ATTR_NAME_ERASE_PERCENT_COMPLETE, ATTR_NAME_BACKUP_TIMESTAMP, ATTR_NAME_BOOT_TARGET})
        drive.RemoveAttribute(name);
    const std::uint16_t number = Schema::GetDriveNumber(drive);
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
    // A failure here ends the visit with the six attributes above gone and the rest as it was.
    if (!ExecuteAndReport(config, &drive, result)) return result;
    PublishConfiguration(drive, config.GetBuffer());
    PublishGeometry(drive, config.GetBuffer());
    PublishCacheAttributes(drive, config.GetBuffer());
    // Needs the stripe sizes from PublishConfiguration, so it cannot move ahead of it.
    PublishFullStripeSize(drive, config.GetBuffer());

    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
    // If the status cannot be read, the new configuration attributes stay on the drive, next to
    // the status attributes of an earlier read.
    if (!ExecuteAndReport(status, &drive, result)) return result;
    PublishStatus(drive, status.GetBuffer());
    PublishSpareStatus(drive, status.GetBuffer());
    PublishManagedSedStatus(drive, status.GetBuffer());
    // Tests the text that PublishStatus has just stored. The progress is an extra command, sent
    // only while an erase is running.
    if (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS))
        PublishEraseProgress(drive);

    SenseControllerCommand<SenseSurfaceStatusTrait> surface;
    // Optional: a controller that does not answer leaves the surface attributes alone and does not
    // turn the result into a failure.
    if (surface.Execute(drive)) PublishSurfaceStatus(drive, surface.GetBuffer());
    // Runs in this phase too, because the attribute was removed above and the identifier may have
    // changed.
    PublishBootTarget(drive);
    return result;
}

}  // namespace Operations
