#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"

#include "COMMANDMOD/core/src/bmic/LogicalDriveFirstBlock.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveAttributes.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace {

using Schema::Field::ConfigParamTable;
using Schema::Field::DriveParamTable;
using Schema::Field::LogicalDriveConfig;
using Schema::Field::Read;
using Schema::Field::Write;

constexpr std::uint32_t kWide = 0xFFFFFFFF;

// The first array controller at or below the drive's owning adapter supports drives over 2 TiB.
bool SupportsLargeDrives(Schema::LogicalDrive& drive) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive.GetSelf());
    if (!adapter) return false;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Core::DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    return controller &&
           controller->AttributeEquals(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                       ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
}

bool ControllerSays(const Common::shared_ptr<Core::Device>& controller, const char* name) {
    return controller && controller->IsAttributeTrue(name);
}

}  // namespace

void FillDiskParameterTable(std::uint8_t* table, std::uint8_t heads, std::uint8_t sectorsPerTrack,
                            std::uint16_t cylinders) {
    if (table == nullptr) return;
    Write(table, kDriveParamTableSize, DriveParamTable<"wMaxCylinders">(), cylinders);
    Write(table, kDriveParamTableSize, DriveParamTable<"bMaxHeads">(), heads);
    Write(table, kDriveParamTableSize, DriveParamTable<"wLandingZone">(), cylinders);
    Write(table, kDriveParamTableSize, DriveParamTable<"bSectorsPerTrack">(), sectorsPerTrack);
    Write(table, kDriveParamTableSize, DriveParamTable<"wPreCompCylinder">(), 0xFFFF);
    Write(table, kDriveParamTableSize, DriveParamTable<"bDriveControl">(), heads > 8 ? 8 : 0);
    // The checksum makes the table's bytes sum to 0.
    const std::uint64_t checksum = DriveParamTable<"bChecksum">().offset;
    if (checksum >= kDriveParamTableSize) return;
    std::uint8_t sum = 0;
    for (std::uint64_t i = 0; i < checksum; ++i) sum = static_cast<std::uint8_t>(sum + table[i]);
    table[checksum] = static_cast<std::uint8_t>(-sum);
}

std::uint32_t MakeConfigTimestamp(const std::tm& local, std::uint16_t value) {
    return (static_cast<std::uint32_t>(local.tm_sec) & 0x3F) |
           ((static_cast<std::uint32_t>(local.tm_min) & 0x3F) << 6) |
           ((static_cast<std::uint32_t>(local.tm_hour) & 0x1F) << 12) |
           ((static_cast<std::uint32_t>(local.tm_mday) & 0x1F) << 17) |
           ((static_cast<std::uint32_t>(local.tm_mon) & 0x0F) << 22) |
           ((std::uint32_t{value} & 0x3F) << 26);
}

std::uint32_t MakeConfigTimestamp(std::uint16_t value) {
    return MakeConfigTimestamp(Platform::Services::GetClock().LocalTime(), value);
}

std::uint32_t MakeBackupTimestamp(const std::tm& local) {
    return (static_cast<std::uint32_t>(local.tm_min) & 0x3F) |
           ((static_cast<std::uint32_t>(local.tm_hour) & 0x1F) << 6) |
           ((static_cast<std::uint32_t>(local.tm_mday) & 0x1F) << 11) |
           ((static_cast<std::uint32_t>(local.tm_mon + 1) & 0x0F) << 16) |
           ((static_cast<std::uint32_t>(local.tm_year + 1900) & 0xFFF) << 20);
}

void MakeBackupTimestamp(std::uint32_t& stamp) {
    stamp = MakeBackupTimestamp(Platform::Services::GetClock().LocalTime());
}

std::string DataDistributionModeText(std::uint8_t mode) {
    switch (mode) {
        case 0:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_OS_MAPPING";
        case 1:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DIRECT_MAPPING";
        case 2:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING";
        case 3:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_BLOCK_INTERLEAVE_MAPPING";
        case 4:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_BLOCK_INTERLEAVE_MAPPING";
        case 5:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_MULTI_BLOCK_INTERLEAVE_MAPPING";
        case 6:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MIXED_DRIVE_CAPACITY_MAPPING";
        case 7:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_PARITY_GROUP_MAPPING";
        case 10:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_GROUP_INTERLEAVE_MAPPING";
        default:
            return "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN";
    }
}

bool StampDiskSignature(BMICDevice& transport, const std::uint16_t& driveNumber, bool flag,
                        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    const std::uint16_t blockSize = static_cast<std::uint16_t>(
        Read(config.Bytes(), config.ByteSize(), LogicalDriveConfig<"wBlockSize">()));
    if (blockSize == 512)
        return StampDiskSignature<_READ_WRITE_BUFFER_512>(transport, driveNumber, flag, config);
    if (blockSize == 4096)
        return StampDiskSignature<_READ_WRITE_BUFFER_4K>(transport, driveNumber, flag, config);
    return true;
}

void ClearFirstBlock(BMICDevice& transport, const std::uint16_t& driveNumber,
                     const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config) {
    const std::uint16_t blockSize = static_cast<std::uint16_t>(
        Read(config.Bytes(), config.ByteSize(), LogicalDriveConfig<"wBlockSize">()));
    if (blockSize == 512)
        ClearFirstBlock<_READ_WRITE_BUFFER_512>(transport, driveNumber, config);
    else if (blockSize == 4096)
        ClearFirstBlock<_READ_WRITE_BUFFER_4K>(transport, driveNumber, config);
}

namespace Schema {

void LogicalDrive::ResolveBlockCounts(LogicalDrive& drive, const ConfigBuffer& config,
                                      std::uint64_t& dataOffset, std::uint64_t& blocksPerDrive) {
    ResolveBlockCounts(SupportsLargeDrives(drive), config, dataOffset, blocksPerDrive);
}

void LogicalDrive::ResolveBlockCounts(bool largeDrives, const ConfigBuffer& config,
                                      std::uint64_t& dataOffset, std::uint64_t& blocksPerDrive) {
    const std::uint8_t* bytes = config.Bytes();
    const std::uint64_t length = config.ByteSize();
    dataOffset = Read(bytes, length, LogicalDriveConfig<"dwDataOffset">());
    blocksPerDrive = Read(bytes, length, LogicalDriveConfig<"dwBlocksPerDrive">());
    if (!largeDrives) return;
    if (dataOffset == kWide)
        dataOffset = Read(bytes, length, LogicalDriveConfig<"qwExtendedOffsetToData">());
    if (blocksPerDrive == kWide)
        blocksPerDrive = Read(bytes, length, LogicalDriveConfig<"qwExtendedBlocksPerDrive">());
}

void LogicalDrive::StoreDataOffset(LogicalDrive& drive, ConfigBuffer& config,
                                   std::uint64_t dataOffset) {
    std::uint8_t* bytes = config.Bytes();
    const std::uint64_t length = config.ByteSize();
    Write(bytes, length, LogicalDriveConfig<"dwDataOffset">(), dataOffset & kWide);
    if (dataOffset < kWide) return;
    // Without support for large drives 0xFFFFFFFF is just that offset. Beyond 32 bits the low bits
    // alone would name a wrong place, so the 64-bit field takes the offset there too (and a
    // controller without that support refuses the configuration rather than misplacing data).
    if (dataOffset == kWide && !SupportsLargeDrives(drive)) return;
    Write(bytes, length, LogicalDriveConfig<"dwDataOffset">(), kWide);
    Write(bytes, length, LogicalDriveConfig<"qwExtendedOffsetToData">(), dataOffset);
}

void LogicalDrive::InitLogicalDriveConfig(Common::shared_ptr<Core::Device> controller,
                                          BMICDevice& transport, ConfigBuffer& config) {
    std::uint8_t* bytes = config.Bytes();
    const std::uint64_t length = config.ByteSize();
    Write(bytes, length, LogicalDriveConfig<"bKVTScratchPadGUIMajorVer">(), 0);
    Write(bytes, length, LogicalDriveConfig<"bKVTScratchPadGUIMinorVer">(), 0);
    Write(bytes, length, LogicalDriveConfig<"bKVTScratchPadGUIOptions">(), 8);
    const LogicalDriveConfigSpareDriveMap spares(transport, config);
    const std::uint64_t bigBlocks =
        Read(bytes, length, LogicalDriveConfig<"qwBigBlocksInLogicalDrive">());
    const std::uint64_t moreUnitFlags = Read(bytes, length, LogicalDriveConfig<"bMoreUnitFlags">());
    const std::uint64_t property =
        Read(bytes, length, LogicalDriveConfig<"bKVTScratchPadLogicalDriveProperty">());
    // The geometry counts only when the whole parameter table is there.
    const bool table = Field::Inside(length, LogicalDriveConfig<"logicalDriveParamTable">());
    const std::uint64_t sectors =
        table ? Read(bytes, length, ConfigParamTable<"bSectorsPerTrack">()) : 0;
    const std::uint64_t cylinders =
        table ? Read(bytes, length, ConfigParamTable<"wMaxCylinders">()) : 0;
    std::uint8_t version = 4;
    if (ControllerSays(controller, ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT))
        version = 20;
    else if (ControllerSays(controller, ATTR_NAME_SSD_CACHING_CONFIG_CACHE_LINE_SUPPORTED))
        version = 19;
    else if (ControllerSays(controller, ATTR_NAME_CONTROLLER_SUPPORTS_NVME_CONFIGURATION))
        version = 18;
    else if (ControllerSays(controller, ATTR_NAME_4K_RAID_SUPPORTED))
        version = 17;
    else if (Read(bytes, length, LogicalDriveConfig<"bLUCacheWritePolicy">()) == 3)
        version = 16;
    else if (Read(bytes, length, LogicalDriveConfig<"bKVTScratchPadVolumeAlignExponent">()) != 0 ||
             ControllerSays(controller, ATTR_NAME_ENCRYPTION_SUPPORTED))
        version = 15;
    else if ((moreUnitFlags & 0x08) != 0)
        version = 14;
    else if ((property & 0x04) != 0 || (moreUnitFlags & 0x01) != 0)
        version = 13;
    else if ((property & 0x02) != 0 ||
             (Read(bytes, length, LogicalDriveConfig<"bFastParityInitialization">()) & 0x01) != 0)
        version = 11;
    else if (NeedsExtendedAddressing(transport, config))
        version = 10;
    else if (bigBlocks > kWide)
        version = 9;
    else if (sectors == 32 && cylinders == 65535 && bigBlocks != 0)
        version = 8;
    else if (spares.CountSetBits() > 1)
        version = 7;
    else if (bigBlocks != 0)
        version = 5;
    Write(bytes, length, LogicalDriveConfig<"bKVTScratchPadConfigModMajorVer">(), version);
}

}  // namespace Schema
