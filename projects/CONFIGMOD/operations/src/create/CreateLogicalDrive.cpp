// OPERATION_WRITE_CREATE_LOGICAL_DRIVE: new logical drives in an array's free space.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/create/DeviceOrder.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveConfigFields.h"
#include "CONFIGMOD/operations/src/create/LogicalDriveParameters.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "STORAGEMOD/schema/src/array/LogicalDriveConfig.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/ResultMarks.h"

namespace Operations {

namespace {

using NewLdSense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
using NewLdSet = SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait>;
using NewLdChange = SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait>;
using NewLdIdentifyController = SenseControllerCommand<IdentifyControllerTrait>;
using NewLdParametersSense = SenseControllerCommand<SenseControllerParametersTrait>;
using NewLdParametersSet = SetControllerCommand<SetControllerParametersTrait>;
using NewLdCacheSense = SenseControllerCommand<SenseControllerCacheConfigStatusTrait>;
using NewLdCacheSet = SetControllerCommand<SetControllerCacheConfigStatusTrait>;
using NewLdCap = Common::shared_ptr<Core::Capability>;

// Sectors per track of the two drive geometries, and the smallest volume of each.
constexpr std::uint8_t kSectors32 = 32;
constexpr std::uint8_t kSectors63 = 63;
// Both minimums are whole cylinders of the 255-head geometry that ValidateVolumeSize uses: two
// cylinders of 255 x 63 = 16065 blocks here, and four cylinders of 255 x 32 = 8160 blocks for the
// other geometry.
constexpr std::uint64_t kMinimumBlocks63 = 32130;
constexpr std::uint64_t kMinimumBlocks32 = 32640;
// FinishCreatedVolumes writes this into the controller parameters after the controller's first
// volume, when the controller supports the threshold.
constexpr std::uint64_t kBigBlockBypassLimit = 65;
// The smallest cache volume (and the smallest data volume worth caching).
constexpr std::uint64_t kMinimumCacheVolumeBlocks = 33554432;

// The first class named name at or below node (instances searched through).
NewLdCap FindClassBelow(const NewLdCap& node, const char* name) {
    // An empty node gives an empty handle, so callers can pass on a failed lookup without testing
    // it first.
    if (!node) return NewLdCap();
    for (auto it = node->ChildrenBegin(); it != node->ChildrenEnd(); ++it) {
        // The search goes depth first: a child is compared, then everything under it, before the
        // next sibling. The starting node's own name is not compared. The first match in that
        // order wins.
        if ((*it)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) == name) return *it;
        if (NewLdCap found = FindClassBelow(*it, name)) return found;
    }
    return NewLdCap();
}

// A parameter's children store their value under the attribute that the parameter itself names, so
// the key is read from the parameter and then looked up in each child. The comparison is on text:
// "064" does not match an offered "64". A missing parameter offers nothing.
bool OffersValue(const NewLdCap& parameter, const std::string& value) {
    if (!parameter) return false;
    for (auto it = parameter->ChildrenBegin(); it != parameter->ChildrenEnd(); ++it)
        if ((*it)->GetAttributeString(parameter->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME)) ==
            value)
            return true;
    return false;
}

std::uint16_t DataDriveCount(Schema::Array& array) {
    return static_cast<std::uint16_t>(array.GetDataDriveMap().CountSetBits());
}

bool LargeDrivesSupported(Core::Device& controller) {
    return controller.AttributeEquals(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                                      ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
}

// dwDataOffset, or beyond 32 bits the 64-bit field where the controller has it.
void PutDataOffset(Core::Device& controller, WriteCreateLogicalDrive::ConfigBuffer& config,
                   std::uint64_t offset) {
    // The 32-bit field can hold 0xFFFFFFFE at most as a real offset here. From 0xFFFFFFFF on, a
    // controller with large drive support gets all ones in it and the true offset in the 64-bit
    // field.
    if (offset >= 0xFFFFFFFFull && LargeDrivesSupported(controller)) {
        PutConfigField<"dwDataOffset">(config, 0xFFFFFFFFull);
        PutConfigField<"qwExtendedOffsetToData">(config, offset);
    } else {
        PutConfigField<"dwDataOffset">(config, offset & 0xFFFFFFFFull);
    }
}

// Turns an enabled map into the disabled one the controller stores, and back.
void InvertVolumeMap(DriveMap& map, std::uint64_t volumes) {
    // With four volumes and bits 0 and 2 set, the result has bits 1 and 3 set. Applying it twice
    // with the same volume count gives the first map back, which is how the cache code goes from
    // the disabled form to the enabled form and back.
    for (std::uint64_t n = 0; n < volumes; ++n)
        n < map.BitCapacity() && map.IsBitSet(n) ? map.ClearBit(n) : map.SetBit(n);
}

// What a volume does with the number the free-number walk meets at it (volumes in drive-number
// order, numbers counted from 0): one without a number passes over any, one with a number passes
// over only the number its text spells in plain decimal (and leaves every other free).
constexpr std::int32_t kVolumePassesAnyNumber = -1;
// The two markers are negative, while the walk counts from 0 to 0xFFFF, so neither can be mistaken
// for a number.
constexpr std::int32_t kVolumePassesNoNumber = -2;

// The number (0 to 0xFFFF, all the walk counts) whose plain decimal text is text.
std::int32_t NumberSpelledBy(std::string_view text) {
    // Five digits are enough for 0xFFFF and keep the sum far from overflowing 32 bits. "0" passes,
    // "012" does not because of its leading zero, and "70000" is read but rejected at the end as
    // too large.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return kVolumePassesNoNumber;
    std::int32_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return kVolumePassesNoNumber;
        value = value * 10 + (digit - '0');
    }
    return value <= 0xFFFF ? value : kVolumePassesNoNumber;
}

std::int32_t NumberTakenBy(const Core::AttributeText& number) {
    // A missing attribute and an unreadable one differ: the first lets the volume use up whatever
    // number the walk has reached, the second uses up none.
    return number.Found() ? NumberSpelledBy(number.View()) : kVolumePassesAnyNumber;
}

std::int32_t NumberTakenBy(const Core::Device& volume) {
    return NumberTakenBy(Core::AttributeText(volume, ATTR_NAME_DRIVE_NUMBER));
}

// count free numbers, lowest first, with taken (NumberTakenBy of each volume) in drive-number
// order: the walk CollectFreeDriveNumbers makes over the volumes themselves.
void CollectFreeNumbersAmong(const std::vector<std::int32_t>& taken,
                             std::vector<std::uint16_t>& numbers, std::uint16_t count) {
    // Example: taken is 0, 1, 3 and two numbers are wanted. 0 and 1 match and are passed, 2 does
    // not match the waiting 3 and is collected, 3 is passed, 4 is collected: the result is 2 and
    // 4.
    numbers.clear();
    std::uint32_t counter = 0;
    std::size_t volume = 0;
    while (numbers.size() < count && counter <= 0xFFFF) {
        // One entry waits at a time, and the walk moves to the next when the waiting one matches.
        // That is why the entries must be in ascending order: an entry whose number is already
        // behind the counter would hold back those after it.
        if (volume < taken.size() && (taken[volume] == kVolumePassesAnyNumber ||
                                      taken[volume] == static_cast<std::int32_t>(counter)))
            ++volume;
        else
            numbers.push_back(static_cast<std::uint16_t>(counter));
        // The counter is wider than the numbers it yields, so it can pass 0xFFFF and end the loop.
        // The list may then be shorter than asked for; BuildConfiguration compares its size with
        // the count.
        ++counter;
    }
}

// NumberTakenBy of the logical drives below controller in the order the sort by
// ATTR_NAME_DRIVE_NUMBER leaves them. The tree lists them by number already, so one walk reads
// them; only a list out of strict order is listed again and sorted (the caller holds the tree
// lock: both listings are the same).
std::vector<std::int32_t> NumbersTakenInDriveOrder(const Core::DevicePtr& controller) {
    std::vector<std::int32_t> taken;
    std::uint64_t last = 0;
    bool ordered = true;
    Schema::EachDeviceOfType(
        controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE, [&](const Core::DevicePtr& volume) {
            // The walk goes on after a volume out of order, but the rest is ignored: the list
            // gathered so far is thrown away and rebuilt from the sorted volumes.
            if (!ordered) return;
            const Core::AttributeText number(*volume, ATTR_NAME_DRIVE_NUMBER);
            // The sort's key: the text as a signed 64-bit number, compared unsigned.
            const auto key =
                static_cast<std::uint64_t>(Common::ParseInt64Value(std::string(number.View())));
            // The first volume has nothing before it and passes. After that the key must rise
            // strictly, so two volumes with the same number also lead to the sort.
            ordered = taken.empty() || last < key;
            last = key;
            taken.push_back(NumberTakenBy(number));
        });
    if (ordered) return taken;
    Schema::DeviceHandleList volumes = Schema::FindLogicalDrives(controller);
    SortDevices(volumes.Begin(), volumes.End(),
                DeviceAttributeOrder(ATTR_NAME_DRIVE_NUMBER, false));
    taken.clear();
    for (const auto& volume : volumes) taken.push_back(NumberTakenBy(*volume));
    return taken;
}

}  // namespace

WriteCreateLogicalDrive::WriteCreateLogicalDrive() : Core::DeviceOperation(7) {}
WriteCreateLogicalDrive::~WriteCreateLogicalDrive() = default;

// ---- configuration building ----

void WriteCreateLogicalDrive::SetFaultTolerance(Schema::Array& array, ConfigBuffer& config,
                                                std::string& raid) const {
    // The level's text is handed back through raid, and ValidateRaidDriveCount fills carrying,
    // from which the drives given to redundancy follow: 8 drives of which 7 carry leave 1. A
    // request without a parity group count is taken as one group.
    raid = GetAttributeString(ATTR_NAME_RAID);
    const std::uint16_t groups = HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                                     ? GetAttributeAsUInt8(ATTR_NAME_PARITY_GROUP_COUNT)
                                     : 1;
    const std::uint16_t drives = DataDriveCount(array);
    std::uint16_t carrying = 0;
    ValidateRaidDriveCount(raid, drives, groups, carrying);
    const int mode = FaultToleranceModeOf(raid);
    // A level without a mode code leaves the configuration untouched.
    if (mode < 0) return;
    PutConfigField<"wFaultToleranceMode">(config, static_cast<std::uint64_t>(mode));
    // The subtraction is unsigned: without the test, a carrying count above the drive count would
    // wrap to a huge number.
    const std::uint64_t consumed = drives >= carrying ? drives - carrying : 0;
    if (raid == ATTR_VALUE_RAID_6) {
        PutConfigField<"wDrivesConsumedForFaultTolerance">(config, 2);
    } else if (raid == ATTR_VALUE_RAID_50 || raid == ATTR_VALUE_RAID_60) {
        // These replace the distribution mode 2 that FillConfigurationLayout put in beforehand, so
        // this method has to run after those starting values. The group count is written for RAID
        // 50 and RAID 60 and for no other level.
        PutConfigField<"bDataDistributionMode">(config, 7);
        PutConfigField<"bNumberOfParityGroups">(config, groups);
        PutConfigField<"wDrivesConsumedForFaultTolerance">(config, consumed);
    } else if (raid == ATTR_VALUE_RAID_1 || raid == ATTR_VALUE_RAID_10) {
        // The mirror half: a two-drive mirror reads back as RAID 1, not RAID 1+0.
        PutConfigField<"wDrivesConsumedForFaultTolerance">(config, drives / 2);
    } else if (raid == ATTR_VALUE_RAID_1TVL || raid == ATTR_VALUE_RAID_10TVL) {
        PutConfigField<"bDataDistributionMode">(config, 2);
        PutConfigField<"wDrivesConsumedForFaultTolerance">(config, consumed);
    } else if (raid == ATTR_VALUE_RAID_5 || raid == ATTR_VALUE_RAID_4) {
        // The parity drive: every later change of the volume sends the count it reads back, and
        // the controller refuses a change whose count does not match the level.
        PutConfigField<"wDrivesConsumedForFaultTolerance">(config, consumed);
    }
}

void WriteCreateLogicalDrive::SetParityLayout(ConfigBuffer& config, const std::string& raid) const {
    // Without the experimental setting, the shift factor 4 and distribution mode 0 from
    // FillConfigurationLayout stand, whatever the request asks.
    if (!WriteSetCapabilityMask::ExperimentalFeaturesEnabled) return;
    // RAID 0 and the mirror levels hold no parity, so a requested parity layout is passed over for
    // them without an error.
    for (const char* mirror : {ATTR_VALUE_RAID_0, ATTR_VALUE_RAID_1, ATTR_VALUE_RAID_10,
                               ATTR_VALUE_RAID_1E, ATTR_VALUE_RAID_1TVL, ATTR_VALUE_RAID_10TVL})
        if (raid == mirror) return;
    if (HasAttribute(ATTR_NAME_PARITY_DISTRIBUTION))
        PutConfigField<"bParityDistributionMode">(
            config, ParityDistributionCode(GetAttributeString(ATTR_NAME_PARITY_DISTRIBUTION)));
    if (HasAttribute(ATTR_NAME_PARITY_SHIFT))
        PutConfigField<"bParityShiftFactor">(
            config, ParityShiftCode(GetAttributeString(ATTR_NAME_PARITY_SHIFT)));
}

void WriteCreateLogicalDrive::SetParityInitialization(Schema::Array&, ConfigBuffer& config) const {
    if (AttributeEquals(ATTR_NAME_PARITY_INITIALIZATION_METHOD,
                        ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID))
        PutConfigField<"bFastParityInitialization">(
            config, GetConfigField<"bFastParityInitialization">(config) | 0x01);
}

// The level is read from the configuration, not from the request, so SetFaultTolerance must have
// run on the buffer before. Mode 0 is the level without redundancy: spares are of use to it just
// when the controller rebuilds predictively.
bool WriteCreateLogicalDrive::AreSparesAllowed(Core::Device& controller,
                                               const ConfigBuffer& config) {
    return GetConfigField<"wFaultToleranceMode">(config) != 0 ||
           controller.AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                      ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
}

// Gives the largest volume the array's free blocks can hold at this level and geometry. An array
// without data drives or a device that is no array controller gives 0, which ValidateVolumeSize
// then treats as no room for a volume of any size.
std::uint64_t WriteCreateLogicalDrive::GetMaximumVolumeBlocks(Schema::Array& array,
                                                              Core::Device& controller,
                                                              const std::string& raid) const {
    const std::uint16_t drives = DataDriveCount(array);
    auto* arrayController = dynamic_cast<Schema::ArrayController*>(&controller);
    if (drives == 0 || arrayController == nullptr) return 0;
    std::uint16_t blockSize =
        Common::StringToUInt16(array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    if (blockSize == 0) blockSize = 512;
    // A cache volume is measured with 32 sectors and a stripe of 128 blocks, whatever the request
    // carries for them.
    const std::uint8_t sectors =
        isCachingVolume_ ? kSectors32 : GetAttributeAsUInt8(ATTR_NAME_SECTORS);
    std::uint64_t stripe = GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE);
    if (isCachingVolume_)
        stripe = 128;
    else if (HasAttribute(ATTR_NAME_STRIPE_SIZE_KB) &&
             GetAttributeAsUInt64(ATTR_NAME_STRIPE_SIZE_KB) != 0)
        stripe = GetAttributeAsUInt64(ATTR_NAME_STRIPE_SIZE_KB) * 1024 / blockSize;
    const std::uint16_t groups = HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)
                                     ? GetAttributeAsUInt8(ATTR_NAME_PARITY_GROUP_COUNT)
                                     : 1;
    std::uint16_t carrying = 0;
    ValidateRaidDriveCount(raid, drives, groups, carrying);
    // A negative count of free blocks is raised to 0 before the conversion; as an unsigned value
    // it would look like an enormous free space.
    const auto free = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_FREE_BLOCKS))));
    // The stripe parameter has 16 bits, so a larger stripe is capped at 0xFFFF and not cut to its
    // low bits.
    return Schema::LogicalDrive::ComputeSizeBlocks(
        free, drives, static_cast<std::uint16_t>(std::min<std::uint64_t>(stripe, 0xFFFF)), carrying,
        sectors, arrayController->IsLargeVolumeSupported());
}

// Count comes in with its default and leaves with the number the request asks for. The reason is
// filled when the answer is false, and the configuration is written after the checks have passed,
// so a refused size leaves the buffer alone.
bool WriteCreateLogicalDrive::ValidateVolumeSize(ConfigBuffer& config, Core::Device& controller,
                                                 std::uint16_t& count,
                                                 std::uint64_t configuredVolumes,
                                                 std::uint64_t maximumBlocks,
                                                 std::uint16_t blockSize,
                                                 std::string& reason) const {
    if (blockSize == 0) blockSize = 512;
    const std::uint8_t sectors =
        HasAttribute(ATTR_NAME_SECTORS) ? GetAttributeAsUInt8(ATTR_NAME_SECTORS) : kSectors32;
    const std::uint64_t minimum = sectors == kSectors63 ? kMinimumBlocks63 : kMinimumBlocks32;
    // The size in blocks is the starting value and a size in KiB replaces it. 1048576 KiB on
    // 512-byte blocks become 2097152 blocks.
    std::uint64_t size = GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    if (HasAttribute(ATTR_NAME_VOLUME_SIZE_KB)) {
        const std::uint64_t kb = GetAttributeAsUInt64(ATTR_NAME_VOLUME_SIZE_KB);
        // A size whose bytes do not fit 64 bits is larger than any array.
        size = kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024 / blockSize;
    }
    const bool perVolume = AttributeEquals(ATTR_NAME_USEABLE_BLOCKS_MODIFIER,
                                           ATTR_VALUE_USEABLE_BLOCKS_MODIFIER_PER_VOLUME);
    if (HasAttribute(ATTR_NAME_VOLUMES_TO_CREATE))
        count = GetAttributeAsUInt16(ATTR_NAME_VOLUMES_TO_CREATE);
    const std::uint64_t limit =
        controller.HasAttribute(ATTR_NAME_MAX_LOGICAL_VOLUMES)
            ? Common::StringToUInt16(controller.GetAttributeString(ATTR_NAME_MAX_LOGICAL_VOLUMES))
            : 32;
    // Zero has to be refused before the division of the total size below.
    if (count == 0) {
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_SMALL;
        return false;
    }
    // Unless the request says the size is per volume, it is the total for all of them: 1000000
    // blocks for 4 volumes give 250000 each. The checks that follow work on the size of one
    // volume.
    if (!perVolume) size /= count;
    std::uint64_t total = 0;
    // The first test protects the subtraction in the second from wrapping below zero. With a limit
    // of 64 and 60 volumes configured, 4 more pass and 5 do not.
    if (configuredVolumes > limit || count > limit - configuredVolumes) {
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG;
        return false;
    }
    // The product is checked for overflow first, since a wrapped total could look small enough to
    // fit. This also catches the capped value of an oversized KiB request.
    if (__builtin_mul_overflow(size, std::uint64_t{count}, &total) || total > maximumBlocks) {
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_BIG;
        return false;
    }
    if (size < minimum) {
        reason = ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_TOO_SMALL;
        return false;
    }
    PutConfigField<"wOS">(config, sectors == kSectors32 ? 0xFD00 : 0xFE00);
    constexpr std::uint8_t kHeads = 255;
    // One cylinder is 255 heads times the sectors, 8160 blocks at 32 sectors. The count is rounded
    // down, so a part of a cylinder at the end is not counted in the geometry.
    std::uint64_t cylinders = size / (std::uint64_t{kHeads} * sectors);
    // The table has 16 bits for cylinders. At 32 sectors, a volume of 534773760 blocks (65536
    // cylinders) or more is past that: the flag bit is set, the exact size goes into the 64-bit
    // field and the cylinders stay at their maximum.
    if (cylinders > 0xFFFF) {
        PutConfigField<"bKVTScratchPadLogicalDriveProperty">(
            config, GetConfigField<"bKVTScratchPadLogicalDriveProperty">(config) | 0x01);
        PutConfigField<"qwBigBlocksInLogicalDrive">(config, size);
        cylinders = 0xFFFF;
    }
    const auto& table =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable">();
    // FillDiskParameterTable receives a raw pointer into the buffer, so the table's place and size
    // are checked first. If it does not fit, it is left unwritten and the size still counts as
    // valid.
    if (Schema::Field::Inside(config.ByteSize(), table) && table.size >= kDriveParamTableSize)
        FillDiskParameterTable(config.Bytes() + table.offset, kHeads, sectors,
                               static_cast<std::uint16_t>(cylinders));
    return true;
}

// The offsets are per drive while the free blocks cover the whole array, so the need is multiplied
// by the data drives. The tree is not reread between the volumes of one request: the distance from
// the tree's next offset to the new one therefore counts the volumes just made as well as the
// alignment gap.
bool WriteCreateLogicalDrive::HasSpaceForNextVolume(Core::Device& array, std::uint64_t nextOffset,
                                                    std::uint64_t blocksPerDrive,
                                                    std::uint64_t alignmentBytes,
                                                    std::uint16_t blockSize) {
    if (blockSize == 0) blockSize = 512;
    auto* schemaArray = dynamic_cast<Schema::Array*>(&array);
    const std::uint64_t drives = schemaArray ? DataDriveCount(*schemaArray) : 0;
    const auto free = Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_FREE_BLOCKS));
    const auto base = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_NEXT_DATA_OFFSET))));
    // An alignment below one block aligns to blocks.
    const std::uint64_t alignment = std::max<std::uint64_t>(alignmentBytes / blockSize, 1);
    // Rounds up to the next multiple. A next offset of 1000 with an alignment of 512 blocks
    // becomes 1024; with 4 drives, a tree offset of 0 and 1000 blocks per drive, the need is then
    // 4 x 2024 = 8096 blocks.
    std::uint64_t raised = (nextOffset + alignment - 1) / alignment * alignment;
    // An offset before the tree's own next offset would make the unsigned difference below wrap,
    // and a negative free count would turn into a huge one when cast.
    if (raised < base || free < 0) return false;
    std::uint64_t need = 0;
    if (__builtin_mul_overflow(drives, raised - base + blocksPerDrive, &need)) return false;
    return static_cast<std::uint64_t>(free) >= need;
}

void WriteCreateLogicalDrive::CollectFreeDriveNumbers(
    const Common::list<Common::shared_ptr<Core::Device>>& sorted,
    std::vector<std::uint16_t>& numbers, std::uint16_t count) {
    std::vector<std::int32_t> taken;
    // The volumes must already be sorted by drive number, since the walk compares them in the
    // order given.
    for (const auto& volume : sorted) taken.push_back(NumberTakenBy(*volume));
    CollectFreeNumbersAmong(taken, numbers, count);
}

bool WriteCreateLogicalDrive::RequiresFirstBlocksWipe(Core::Device& controller) {
    // The two boards whose firmware leaves old partition data visible on a new volume.
    for (const char* model :
         {"ATTR_VALUE_CONTROLLER_NAME_PORTELL_001", "ATTR_VALUE_CONTROLLER_NAME_PORTELL_002"})
        if (controller.AttributeEquals(ATTR_NAME_CONTROLLER_NAME, model)) return true;
    return false;
}

bool WriteCreateLogicalDrive::IsAcceleratedIOPath(Core::Device& array) {
    return array.AttributeEquals(ATTR_NAME_ACCELERATION_MODE,
                                 ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH);
}

// ---- cache bit of a new volume ----

void WriteCreateLogicalDrive::SetVolumeControllerCache(Schema::Array& array, std::uint16_t number,
                                                       bool firstVolume,
                                                       Core::OperationReturn& result) {
    // A cache volume keeps the controller cache off. For others the array accelerator attribute
    // decides if present, and any value but disabled turns the cache on. Without it, the logical
    // drive accelerator must name the controller cache explicitly.
    bool enable = false;
    if (!isCachingVolume_) {
        enable = HasAttribute(ATTR_NAME_ARRAY_ACCELERATOR)
                     ? !AttributeEquals(ATTR_NAME_ARRAY_ACCELERATOR,
                                        ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED)
                     : AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                       ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE);
    }
    // The settings of all volumes share one structure, so it is read, changed in a copy and sent
    // back whole. Building it from nothing would lose the other volumes' bits and the cache sizes.
    NewLdCacheSense sense;
    if (!ExecuteAndReport(sense, &array, result)) return;
    auto copy = sense.GetBuffer();
    std::uint8_t* bytes = copy.Bytes();
    const std::uint64_t length = copy.ByteSize();
    CacheConfigStatusCacheDisabledMap disabled(copy);
    const std::uint64_t volumes = disabled.BitCapacity();
    const auto& disableFlag = Schema::Field::CacheConfigStatus<"bDisableFlag">();
    if (Schema::Field::Read(bytes, length, Schema::Field::CacheConfigStatus<"dwStatus">()) & 0x04) {
        // Only disabling is possible: the new volume stays off the cache whatever was asked.
        if (number < volumes) disabled.SetBit(number);
        disabled.WriteToStructure(copy);
        // The general disable flag is set once no volume has its cache on, judged over the whole
        // capacity of the map and not just the volumes in use.
        bool everyVolume = true;
        for (std::uint64_t n = 0; n < volumes; ++n)
            everyVolume = everyVolume && disabled.IsBitSet(n);
        if (everyVolume) Schema::Field::Write(bytes, length, disableFlag, 1);
    } else {
        CacheConfigStatusCacheDisabledMap enabled(copy);
        // The map is rebuilt in the enabled sense. The present bits are carried over when this is
        // not the controller's first volume and the cache is not flagged as disabled; otherwise
        // the map starts empty.
        enabled.Reset();
        if (!firstVolume && Schema::Field::Read(bytes, length, disableFlag) == 0) {
            for (std::uint64_t n = 0; n < volumes; ++n)
                if (!disabled.IsBitSet(n)) enabled.SetBit(n);
            if (const Core::DevicePtr controller = Schema::FindOwningController(array.GetSelf())) {
                const double cap = ::GetDirEvizuRatioPercent(controller, 2);
                const auto capWhole = static_cast<std::uint64_t>(cap);
                const auto& writePercent = Schema::Field::CacheConfigStatus<"bPercentWriteCache">();
                // The write share is lowered to the cap but not raised to it. With a cap of 75, a
                // share of 90 becomes 75 with 25 for reading, while a share of 50 is left as it
                // is.
                if (Schema::Field::Read(bytes, length, writePercent) > capWhole) {
                    Schema::Field::Write(bytes, length, writePercent, capWhole);
                    Schema::Field::Write(bytes, length,
                                         Schema::Field::CacheConfigStatus<"bPercentReadCache">(),
                                         static_cast<std::uint64_t>(100 - cap));
                }
                const std::uint64_t total = Schema::Field::Read(
                    bytes, length, Schema::Field::CacheConfigStatus<"wTotalMemorySize">());
                // The same cap in memory units: of a total of 1000, a cap of 75 percent leaves at
                // most 750 for writing, and the reading part becomes the remaining 250 so that
                // both still add up to the total.
                const auto w =
                    static_cast<std::uint16_t>(static_cast<std::uint64_t>(total * cap / 100));
                const auto& writeSize = Schema::Field::CacheConfigStatus<"wWriteCacheSize">();
                if (Schema::Field::Read(bytes, length, writeSize) > w) {
                    Schema::Field::Write(bytes, length, writeSize, w);
                    Schema::Field::Write(bytes, length,
                                         Schema::Field::CacheConfigStatus<"wReadCacheSize">(),
                                         total - w);
                }
            }
        }
        if (number < volumes) enable ? enabled.SetBit(number) : enabled.ClearBit(number);
        // This must come before the inversion. Here a set bit still means enabled, so an empty map
        // means that no volume uses the cache; after the next line the same bits mean disabled.
        Schema::Field::Write(bytes, length, disableFlag, enabled.IsEmpty() ? 1 : 0);
        InvertVolumeMap(enabled, volumes);
        enabled.WriteToStructure(copy);
    }
    // The outcome goes into the caller's result; WriteVolumes replaces a failure by its cache
    // error reason.
    NewLdCacheSet set(copy);
    ExecuteAndReport(set, &array, result);
}

// ---- the SSD cache of a caching volume ----

bool WriteCreateLogicalDrive::CreateLumbrelCache(Schema::Array& array, std::uint16_t dataNumber,
                                                 std::uint16_t cacheNumber,
                                                 Core::OperationReturn& result) {
    // The request is filled with defaults, then with the caller's choices, and checked in full
    // before anything is sent. After that two changes follow in order: the data volume joins the
    // controller cache, then the SSD cache is created on it.
    SetSSDCacheConfigCreate::Buffer request;
    std::uint8_t* bytes = request.Bytes();
    const std::uint64_t length = request.ByteSize();
    // Fields the request leaves out are sent as zero, among them the two command limits, which
    // have no default here.
    std::memset(bytes, 0, length);
    auto put = [&](const StructureCatalogue::FieldPlace& field, std::uint64_t value) {
        Schema::Field::Write(bytes, length, field, value);
    };
    using StructureCatalogue::CatalogueField;
    const auto& algorithm = CatalogueField<"LU_CACHE_CREATE", "bCachingAlgorithm">();
    const auto& policy = CatalogueField<"LU_CACHE_CREATE", "bWritePolicy">();
    const auto& lineBlocks = CatalogueField<"LU_CACHE_CREATE", "dwCacheLineSizeBlocks">();
    put(lineBlocks, 128);
    put(CatalogueField<"LU_CACHE_CREATE", "bWarmDepth">(), 3);
    put(algorithm, 1);
    put(policy, 2);
    std::uint16_t blockSize =
        Common::StringToUInt16(array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    if (blockSize == 0) blockSize = 512;
    const Core::DevicePtr controller = Schema::FindOwningController(array.GetSelf());
    const bool version1 =
        controller && controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1");
    // Without an explicit version 1 the default algorithm code becomes 2, also when no controller
    // was found. An algorithm named in the request still replaces it below.
    if (!version1) put(algorithm, 2);
    put(CatalogueField<"LU_CACHE_CREATE", "wPrimaryLUN">(), dataNumber);

    // A refusal does not end the method: the remaining arguments are still looked at, so with two
    // bad ones the caller is told of the later one. The steps that send commands each test the
    // result first.
    auto refuse = [&](const char* argument) {
        result = Core::OperationReturn::ArgumentInvalid(argument);
    };
    // A coded parameter: its code from the table, or the argument refused.
    using Codes = std::initializer_list<std::pair<const char*, std::uint8_t>>;
    auto coded = [&](const char* name, const StructureCatalogue::FieldPlace& field, Codes codes) {
        // An absent parameter keeps the default put in above. A text that is not in the table is
        // refused, not replaced by the default.
        if (!HasAttribute(name)) return;
        const std::string text = GetAttributeString(name);
        for (const auto& [value, code] : codes)
            if (text == value) return put(field, code);
        refuse(name);
    };
    coded(ATTR_NAME_CACHE_ALGORITHM, algorithm,
          {{ATTR_VALUE_CACHE_ALGORITHM_HASHING, 1},
           {ATTR_VALUE_CACHE_ALGORITHM_HASHING2, 2},
           {ATTR_VALUE_CACHE_ALGORITHM_REGIONAL, 3},
           {ATTR_VALUE_CACHE_ALGORITHM_SIMPLE, 4}});
    std::uint64_t line = 64;
    if (HasAttribute(ATTR_NAME_CACHE_LINE_SIZE_KB)) {
        // 128 KiB lines pass the stripe computation but the cache itself takes 64 or 256.
        line = GetAttributeAsUInt16(ATTR_NAME_CACHE_LINE_SIZE_KB);
        // The field counts 512-byte units whatever the drives' block size: 64 KiB give 128, the
        // default set above, and 256 KiB give 512.
        if (line == 64 || line == 256)
            put(lineBlocks, 2 * line);
        else
            refuse(ATTR_NAME_CACHE_LINE_SIZE_KB);
    }
    coded(ATTR_NAME_CACHE_WRITE_POLICY, policy,
          {{ATTR_VALUE_CACHE_WRITE_POLICY_READONLY, 1},
           {ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH, 2},
           {ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK, 3}});
    for (const auto& [name, field] :
         {std::pair{ATTR_NAME_MAX_LU_WRITE_COMMANDS,
                    &CatalogueField<"LU_CACHE_CREATE", "bMaxWriteCommands">()},
          std::pair{ATTR_NAME_MAX_LU_READ_COMMANDS,
                    &CatalogueField<"LU_CACHE_CREATE", "bMaxReadCommands">()}}) {
        if (!HasAttribute(name)) continue;
        const std::uint8_t commands = GetAttributeAsUInt8(name);
        // The upper limit of 64 is itself accepted; 65 is refused.
        if (commands > 64)
            refuse(name);
        else
            put(*field, commands);
    }
    std::uint64_t size = GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    if (HasAttribute(ATTR_NAME_VOLUME_SIZE_KB)) {
        const std::uint64_t kb = GetAttributeAsUInt64(ATTR_NAME_VOLUME_SIZE_KB);
        size = kb > UINT64_MAX / 1024 ? UINT64_MAX : kb * 1024 / blockSize;
    }
    // The upper limit depends on the caching version and the line size, so the line has to be
    // settled first. The lower limit is 16 GiB with 512-byte blocks. The size is compared in the
    // array's own blocks.
    if (size > GetLargestCacheVolumeBlocks(controller, version1 ? 1 : 2, line) ||
        size < kMinimumCacheVolumeBlocks)
        refuse(ATTR_NAME_USEABLE_BLOCKS);

    Core::DevicePtr data;
    if (result.IsSuccess()) {
        // The data volume is found by its drive number below the controller. A missing controller
        // ends up here as well, because the search from an empty root finds nothing. The type test
        // makes sure that the cast at the final command yields a logical drive.
        data = FirstBelow(controller, ATTR_NAME_DRIVE_NUMBER, std::to_string(dataNumber));
        if (!data)
            refuse(ATTR_NAME_PRIMARY_LUN_TO_CACHE);
        else if (dynamic_cast<Schema::LogicalDrive*>(data.Get()) == nullptr)
            result = Core::OperationReturn::Failure();
    }
    if (result.IsSuccess()) {
        // The data volume joins the controller cache, which now serves writes as the battery
        // allows.
        NewLdCacheSense sense;
        if (ExecuteAndReport(sense, &array, result)) {
            auto copy = sense.GetBuffer();
            std::uint8_t* cache = copy.Bytes();
            const std::uint64_t cacheLength = copy.ByteSize();
            const auto& disableFlag = Schema::Field::CacheConfigStatus<"bDisableFlag">();
            CacheConfigStatusCacheDisabledMap enabled(copy);
            const std::uint64_t volumes = enabled.BitCapacity();
            // The map read from the controller marks disabled volumes. With the cache flagged as
            // disabled as a whole, no volume counts as enabled; otherwise the bits are turned
            // round so that a set bit means enabled.
            if (Schema::Field::Read(cache, cacheLength, disableFlag) != 0)
                enabled.Reset();
            else
                InvertVolumeMap(enabled, volumes);
            // The data volume is added to those already enabled, so the general flag can be
            // cleared next. The map is then inverted again because the controller stores the
            // disabled form.
            if (dataNumber < volumes) enabled.SetBit(dataNumber);
            Schema::Field::Write(cache, cacheLength, disableFlag, 0);
            InvertVolumeMap(enabled, volumes);
            enabled.WriteToStructure(copy);
            const std::uint64_t total = Schema::Field::Read(
                cache, cacheLength, Schema::Field::CacheConfigStatus<"wTotalMemorySize">());
            // All of the cache memory goes to writes unless the battery does not cover all of it.
            // With a total of 2000 and a ratio of 50 percent, 1000 serve writes and the other 1000
            // reads.
            std::uint64_t write = total;
            if (controller &&
                controller->IsAttributeTrue(ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED))
                write = static_cast<std::uint16_t>(static_cast<std::uint64_t>(
                    total * ::GetDirEvizuRatioPercent(controller, 1) / 100));
            Schema::Field::Write(cache, cacheLength,
                                 Schema::Field::CacheConfigStatus<"wWriteCacheSize">(), write);
            Schema::Field::Write(cache, cacheLength,
                                 Schema::Field::CacheConfigStatus<"wReadCacheSize">(),
                                 total - write);
            NewLdCacheSet set(copy);
            ExecuteAndReport(set, &array, result);
        }
    }
    // The SSD cache is created last, after the controller cache took its new settings. The command
    // goes to the data volume and carries the cache volume's number.
    if (result.IsSuccess()) {
        SetSSDCacheConfigCreate create(request, cacheNumber);
        ExecuteAndReport(create, dynamic_cast<Schema::LogicalDrive*>(data.Get()), result);
    }
    return result.IsSuccess();
}

// ---- the visit ----

// What the visit's phases share: the array and its controller, the request's settings read once,
// the configuration being built and the numbers written.
struct WriteCreateLogicalDrive::CreateRun {
    CreateRun(Schema::Array& onArray, Core::DevicePtr handle, Schema::ArrayController& owner)
        : array(onArray),
          controllerHandle(std::move(handle)),
          controller(&owner),
          engine(&owner),
          result(ATTR_VALUE_STATUS_SUCCESS) {}

    Schema::Array& array;
    const Core::DevicePtr controllerHandle;
    Schema::ArrayController* const controller;
    // Bound to this controller for the whole visit, so a login made in VerifyPlaintextLogin is
    // still there for the rekey of each volume and for the logout at the end.
    Encryption engine;
    // The phases pass success or failure on through this one result. Steps whose failure must not
    // count use a result of their own.
    Core::OperationReturn result;
    // ReadRunSettings leaves no 0 in here; later phases divide by it.
    std::uint16_t blockSize = 512;
    bool cacheSupported = false;
    bool plaintext = false;
    // True when the controller has encryption on and also allows mixed volumes. The plaintext
    // request has an effect just in that case.
    bool encrypting = false;
    // Set when this visit logged in with the request's password, so that it logs out a session it
    // opened and leaves one that was there before.
    bool loggedInHere = false;
    std::string raid;
    // What each of the controller's volumes does in the free-number walk, in drive-number order.
    std::vector<std::int32_t> takenNumbers;
    std::vector<std::uint16_t> numbers;
    // The number being worked on; after WriteVolumes it is the last one tried.
    std::uint16_t number = 0;
    LogicalDriveMap created;
    // One buffer serves all volumes of the request. It starts as the controller's answer for the
    // unused first number, and each pass changes what differs, such as the signature and the data
    // offset.
    ConfigBuffer config;
    // Stays false when the controller could not say how many volumes it has, so unanswered is not
    // taken for empty.
    bool firstVolume = false;
    std::uint16_t count = 1;
    bool wipeModel = false;
    bool hidden = false;
    std::uint64_t alignment = 0;
    // Numbers whose configuration the controller accepted, in ascending order. The take-back
    // removes them from the end, and what is left is reported as created.
    std::vector<std::uint16_t> written;
    bool lastWritten = false;
    std::vector<std::uint16_t> takenBack;
    // A take-back that deleted the controller's last volume set its settings to their defaults;
    // a first volume whose controller settings were not all set to their defaults.
    bool defaultsApplied = false;
    std::optional<Core::OperationReturn> defaultsFailed;
};

// The phases run in a fixed order: everything that can refuse the request comes before
// WriteVolumes, the first phase that writes a volume configuration. Later failures are handled by
// removing what was written, and the report comes after that, when it is settled which volumes
// remain.
Core::OperationReturn WriteCreateLogicalDrive::visit(Schema::Array& array) {
    const Core::DevicePtr controllerHandle = Schema::FindOwningController(array.GetSelf());
    auto* controller = dynamic_cast<Schema::ArrayController*>(controllerHandle.Get());
    if (controller == nullptr) return Core::OperationReturn::Failure();
    CreateRun run(array, controllerHandle, *controller);
    ReadRunSettings(run);
    VerifyPlaintextLogin(run);
    CheckRequestAgainstCapability(run);
    ChooseNumbers(run);
    // One sense does two jobs: it shows that the number is unused and delivers the buffer on which
    // the configuration is built.
    if (run.result.IsSuccess() && SenseNumberFree(run, run.number, &run.config))
        BuildConfiguration(run);
    // No guard is needed here, because the loop inside does not start on a failed result.
    WriteVolumes(run);
    if (isCachingVolume_ && run.result.IsSuccess()) BindCacheVolume(run);
    // This has to precede the general take-back. It removes the cache volume itself and empties
    // the list of written numbers, so the step below finds nothing left to do.
    if (isCachingVolume_ && !run.result.IsSuccess() && run.lastWritten) RemoveCacheVolume(run);
    // The volumes of a request whose later step failed go again (all but those a plan without
    // room for the next one left whole): the caller learns which went and which stayed.
    if (!run.result.IsSuccess() && !run.written.empty() &&
        !run.result.AttributeEquals(ATTR_NAME_OPERATION_FAILURE_REASON,
                                    ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ALL_VOLUMES_CREATED))
        run.defaultsApplied =
            TakeBackVolumes(run.controllerHandle, run.raid, run.written, run.takenBack);
    if (run.result.IsSuccess()) FinishCreatedVolumes(run);
    ReportVolumes(run);
    // The logout is reached on success and on failure alike, since no phase returns from the visit
    // early.
    if (run.loggedInHere) run.engine.Logout();
    return run.result;
}

void WriteCreateLogicalDrive::ReadRunSettings(CreateRun& run) const {
    Schema::Array& array = run.array;
    if (array.HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE))
        run.blockSize =
            Common::StringToUInt16(array.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE));
    // Covers an attribute that is present but reads as 0.
    if (run.blockSize == 0) run.blockSize = 512;
    run.cacheSupported = run.controller->IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) &&
                         !run.controller->AttributeEquals(
                             ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED);
    run.plaintext = AttributeEquals(ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME,
                                    ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_TRUE);
    run.encrypting =
        run.controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                        ATTR_VALUE_ENCRYPTION_ENABLED_TRUE) &&
        run.controller->AttributeEquals(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                        ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_TRUE);
}

// A plaintext volume is decided before anything is written: a current login, or a password
// verified now. The password leaves the request once it has been used.
void WriteCreateLogicalDrive::VerifyPlaintextLogin(CreateRun& run) {
    if (run.plaintext && run.encrypting) {
        Encryption& engine = run.engine;
        // A login can exist and still have run out, so both are asked. That difference also picks
        // the reason further down: an expired login is reported as a timeout, a missing one as an
        // invalid password.
        const bool current = engine.IsLoggedIn() && engine.IsLoginCurrent();
        if (!current && HasAttribute(ATTR_NAME_ENCRYPTION_PASSWORD)) {
            std::string password = GetAttributeString(ATTR_NAME_ENCRYPTION_PASSWORD);
            // Without a role in the request, the password is checked as that of the crypto
            // officer.
            const std::uint32_t role = !HasAttribute(ATTR_NAME_ENCRYPTION_MYROLE) ||
                                               AttributeEquals(ATTR_NAME_ENCRYPTION_MYROLE,
                                                               ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO)
                                           ? Encryption::kCryptoOfficer
                                           : Encryption::kUser;
            if (engine.VerifyPassword(role, password))
                run.loggedInHere = true;
            else
                run.result = Core::OperationReturn::Failure(
                    ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
            // Overwrites the local copy in place, whether or not the password was accepted.
            std::fill(password.begin(), password.end(), '\0');
        } else if (!current) {
            run.result = Core::OperationReturn::Failure(
                engine.IsLoggedIn() ? ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT
                                    : ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
        }
    }
    // This runs for requests without a plaintext volume too, so a password given needlessly does
    // not stay in the attributes either. Removing an entry may invalidate the iterator, hence the
    // restart from the beginning after each removal.
    for (auto it = AttributesBegin(); it != AttributesEnd();) {
        if (it->second.first == ATTR_NAME_ENCRYPTION_PASSWORD) {
            RemoveAttribute(*it);
            it = AttributesBegin();
        } else {
            ++it;
        }
    }
}

// The request against what the array offers: a level, stripe or geometry outside the tree would
// be written as the controller's leftovers. What the request leaves out takes the tree's
// defaults, as the pages show them. The array's tree is built once for both: nothing between the
// two uses changes what it is built from. A caching volume takes its defaults from its own tree.
void WriteCreateLogicalDrive::CheckRequestAgainstCapability(CreateRun& run) {
    NewLdCap tree;
    if (run.result.IsSuccess()) {
        // A size given in blocks keeps the tree's KiB default from overriding it.
        const bool blocksOnly =
            HasAttribute(ATTR_NAME_USEABLE_BLOCKS) && !HasAttribute(ATTR_NAME_VOLUME_SIZE_KB);
        // So does a stripe given in blocks (a clone repeats the source volume's).
        const bool stripeBlocksOnly =
            HasAttribute(ATTR_NAME_STRIPE_SIZE) && !HasAttribute(ATTR_NAME_STRIPE_SIZE_KB);
        // The class name in the call turns off virtual dispatch: a caching operation also gets the
        // plain array tree here, which the level and stripe checks below need.
        tree = WriteCreateLogicalDrive::GetCapability(run.array.GetSelf());
        if (dynamic_cast<WriteCreateCachingLogicalDrive*>(this) != nullptr)
            ApplyCapabilityDefaults(run.array.GetSelf());
        else if (tree)
            ApplyCapabilityDefaults(*tree);
        // Removes the first attribute of that name and stops, since the iterator must not be used
        // once its entry is gone.
        const auto dropDefault = [this](const char* name) {
            for (auto it = AttributesBegin(); it != AttributesEnd(); ++it)
                if (it->second.first == name) {
                    RemoveAttribute(*it);
                    break;
                }
        };
        // Whether the request gave blocks alone had to be noted before the defaults were applied.
        // Afterwards a KiB value from the tree looks just like one from the request.
        if (blocksOnly) dropDefault(ATTR_NAME_VOLUME_SIZE_KB);
        if (stripeBlocksOnly) dropDefault(ATTR_NAME_STRIPE_SIZE_KB);
    }
    // Read after the defaults, so a request without a level gets the tree's.
    run.raid = GetAttributeString(ATTR_NAME_RAID);
    if (!run.result.IsSuccess()) return;
    // The array's own layouts, for a cache volume too: its caching tree names the data volume
    // first, and its sizes are checked when the cache is made.
    const NewLdCap level = tree ? tree->FindInstance(ATTR_NAME_RAID, run.raid) : NewLdCap();
    if (!level) {
        run.result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_RAID);
    } else if (HasAttribute(ATTR_NAME_STRIPE_SIZE_KB) &&
               GetAttributeAsUInt64(ATTR_NAME_STRIPE_SIZE_KB) != 0 &&
               !OffersValue(FindClassBelow(level, ATTR_NAME_STRIPE_SIZE_KB),
                            GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB))) {
        run.result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_STRIPE_SIZE_KB);
    } else if (!HasAttribute(ATTR_NAME_STRIPE_SIZE_KB) && HasAttribute(ATTR_NAME_STRIPE_SIZE) &&
               !OffersValue(FindClassBelow(level, ATTR_NAME_STRIPE_SIZE),
                            GetAttributeString(ATTR_NAME_STRIPE_SIZE))) {
        run.result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_STRIPE_SIZE);
    } else if (HasAttribute(ATTR_NAME_SECTORS) &&
               GetAttributeAsUInt8(ATTR_NAME_SECTORS) != kSectors32 &&
               GetAttributeAsUInt8(ATTR_NAME_SECTORS) != kSectors63) {
        run.result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_SECTORS);
    } else if (HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT)) {
        const NewLdCap groups = FindClassBelow(level, ATTR_NAME_PARITY_GROUP_COUNT);
        // A level whose tree has no parity group class is not checked for the count.
        if (groups && !OffersValue(groups, GetAttributeString(ATTR_NAME_PARITY_GROUP_COUNT)))
            run.result = Core::OperationReturn::ArgumentInvalid(ATTR_NAME_PARITY_GROUP_COUNT);
    }
}

// The numbers in use, in order; the first free one is sensed empty before anything else.
void WriteCreateLogicalDrive::ChooseNumbers(CreateRun& run) const {
    run.takenNumbers = NumbersTakenInDriveOrder(run.controllerHandle);
    CollectFreeNumbersAmong(run.takenNumbers, run.numbers, 1);
    // If no number is free, 0 is tried, and the sense that follows finds out whether a volume is
    // there.
    run.number = run.numbers.empty() ? 0 : run.numbers.front();
    run.created = LogicalDriveMap::CopyFrom(run.array.GetLogicalDriveMap());
    run.created.Reset();
    if (run.number < run.created.BitCapacity()) run.created.SetBit(run.number);
}

bool WriteCreateLogicalDrive::SenseNumberFree(CreateRun& run, std::uint16_t n,
                                              ConfigBuffer* into) const {
    NewLdSense sense(n);
    // The answer must come from the controller itself: a stored one could show as free a number
    // that has been used since.
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, &run.array, run.result)) return false;
    // Assigned drives mean that a volume already has this number, even if the tree does not show
    // it. Going on would overwrite its configuration.
    if (Schema::Field::Read(sense.GetBytes(), sense.GetBufferSize(),
                            Schema::Field::LogicalDriveConfig<"wAssignedDrives">()) != 0) {
        run.result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES);
        return false;
    }
    if (into) *into = sense.GetBuffer();
    return true;
}

// The first number's configuration from the request and the array, checked against the
// controller's limits and security, the other numbers sensed free, the initialization flags set.
void WriteCreateLogicalDrive::BuildConfiguration(CreateRun& run) {
    // The layout comes first: it writes the level, and its answer whether the array was empty is
    // needed by the security step.
    const bool arrayEmpty = FillConfigurationLayout(run);
    const std::uint64_t configured = SenseConfiguredVolumes(run);
    if (isCachingVolume_)
        PutConfigField<"bKVTScratchPadLogicalDriveProperty">(
            run.config, GetConfigField<"bKVTScratchPadLogicalDriveProperty">(run.config) | 0x04);
    std::string reason;
    const std::uint64_t maximum = GetMaximumVolumeBlocks(run.array, *run.controller, run.raid);
    // This call also replaces the default count of one by the requested number, so the numbers for
    // all volumes can be collected just after it.
    bool ok = ValidateVolumeSize(run.config, *run.controller, run.count, configured, maximum,
                                 run.blockSize, reason);
    if (ok) ok = SetVolumePathAndSecurity(run, arrayEmpty);
    if (!ok) {
        run.result = Core::OperationReturn::Failure(reason.c_str());
    } else {
        // Every number is sensed free before the first is written.
        CollectFreeNumbersAmong(run.takenNumbers, run.numbers, run.count);
        for (std::size_t i = 1; i < run.numbers.size() && run.result.IsSuccess(); ++i)
            SenseNumberFree(run, run.numbers[i], nullptr);
        // The walk ran out of numbers before the count was reached. The request is refused whole,
        // before a volume is written.
        if (run.numbers.size() < run.count && run.result.IsSuccess())
            run.result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_VOLUME_COUNT_TOO_BIG);
    }
    if (run.result.IsSuccess()) SetInitializationFlags(run);
}

// Level, stripe, parity, the drive maps and where the data starts; true when the array held no
// logical drive.
bool WriteCreateLogicalDrive::FillConfigurationLayout(CreateRun& run) {
    Schema::Array& array = run.array;
    Schema::ArrayController& controller = *run.controller;
    ConfigBuffer& config = run.config;
    PutConfigField<"wCPCPort">(config, 2);
    // The distribution mode and the two parity values are starting points. SetFaultTolerance and
    // SetParityLayout, called further down, replace them where the level or the request needs
    // others, so the order must be kept.
    PutConfigField<"bDataDistributionMode">(config, 2);
    PutConfigField<"bParityShiftFactor">(config, 4);
    PutConfigField<"bParityDistributionMode">(config, 0);
    PutConfigField<"bDriveTypeMixFlag">(config, 0);
    if (controller.HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_COUNT))
        PutConfigField<"wPhysicalDrives">(
            config,
            Common::StringToUInt16(controller.GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_COUNT)));
    PutConfigField<"wBlockSize">(config, run.blockSize);
    // The conversion is the same as in GetMaximumVolumeBlocks, so the size limit is worked out for
    // the stripe that is written: 64 KiB on 512-byte blocks is 128.
    std::uint64_t stripe = GetAttributeAsUInt16(ATTR_NAME_STRIPE_SIZE);
    if (HasAttribute(ATTR_NAME_STRIPE_SIZE_KB) &&
        GetAttributeAsUInt64(ATTR_NAME_STRIPE_SIZE_KB) != 0)
        stripe = GetAttributeAsUInt64(ATTR_NAME_STRIPE_SIZE_KB) * 1024 / run.blockSize;
    PutConfigField<"wDistributionBlocks">(config, stripe);
    SetFaultTolerance(array, config, run.raid);
    SetParityLayout(config, run.raid);
    SetParityInitialization(array, config);
    const bool arrayEmpty = array.GetLogicalDriveMap().IsEmpty();
    // This applies to the first volume of an array; if others exist, the spares stay assigned
    // because those volumes may depend on them. The level must already be in the configuration for
    // the question to be answered.
    if (arrayEmpty && !AreSparesAllowed(controller, config) &&
        array.HasAssociation(ASSOCIATION_SPARE_DRIVE)) {
        // A RAID 0 volume cannot use the spares: they return to the unassigned drives.
        if (const auto spares = array.GetAssociation(ASSOCIATION_SPARE_DRIVE)) {
            for (auto it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it)
                if (*it)
                    (*it)->SetAttribute(ATTR_NAME_DRIVE_TYPE,
                                        Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
            PhysicalDriveMap none = PhysicalDriveMap::CopyFrom(array.GetSpareDriveMap());
            none.Reset();
            array.SetSpareDriveMap(none);
            array.RemoveAssociation(spares);
        }
    }
    LogicalDriveConfigDataDriveMap dataMap(array);
    dataMap.CopyForController(array, array.GetDataDriveMap());
    dataMap.WriteToStructure(config);
    if (controller.IsExtendedDriveMapSupported())
        PutConfigField<"wOffsetToExtendedPhysicalDriveOrderList">(config, 0);
    PutConfigField<"wAssignedDrives">(config, DataDriveCount(array));
    // Asked again independently of the release above: an array with other volumes keeps its
    // spares, but a volume that cannot use them does not get them written into its configuration.
    if (AreSparesAllowed(controller, config)) {
        LogicalDriveConfigSpareDriveMap spareMap(array);
        spareMap.CopyForController(array, array.GetSpareDriveMap());
        spareMap.WriteToStructure(config);
    }
    // A negative offset text is taken as 0 instead of turning into a huge unsigned offset.
    const std::uint64_t nextOffset = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, Common::ParseInt64Value(array.GetAttributeString(ATTR_NAME_NEXT_DATA_OFFSET))));
    run.alignment = Common::ParseUInt64Value(array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    std::uint8_t exponent = 0;
    // Counts how often the alignment in 512-byte units can be halved: 262144 bytes are 512 units,
    // which gives 9. It stays 0 for a volume at offset 0, for drives with other block sizes and
    // for an alignment below two units.
    if (nextOffset > 0 && run.blockSize == 512 && run.alignment / 512 >= 2)
        for (std::uint64_t q = run.alignment / 512; q > 1; q /= 2) ++exponent;
    PutConfigField<"bKVTScratchPadVolumeAlignExponent">(config, exponent);
    PutDataOffset(controller, config, nextOffset);
    return arrayEmpty;
}

// The logical drives the controller holds now (0 when it cannot say); none makes this the
// controller's first volume.
std::uint64_t WriteCreateLogicalDrive::SenseConfiguredVolumes(CreateRun& run) const {
    NewLdIdentifyController identify;
    // The question has its own result, so a controller that does not answer does not fail the
    // creation; the count is then 0.
    Core::OperationReturn identifyResult(ATTR_VALUE_STATUS_SUCCESS);
    std::uint64_t configured = 0;
    if (ExecuteAndReport(identify, &run.array, identifyResult)) {
        configured =
            Schema::Field::Read(identify.GetBytes(), identify.GetBufferSize(),
                                Schema::Field::IdentifyController<"bConfiguredLogicalDrives">());
        // One byte can show 255 at most, so at that value the real count is taken from the wider
        // field.
        if (configured == 255)
            configured = Schema::Field::Read(
                identify.GetBytes(), identify.GetBufferSize(),
                Schema::Field::IdentifyController<"wExtendedLogicalUnitCount">());
        // Set just after an answer: the reset of the controller's settings that follows a first
        // volume must not be caused by a failed read.
        run.firstVolume = configured == 0;
    }
    return configured;
}

// The accelerated I/O path and the self-encrypting drives' security of the new volume; false
// when the request's security cannot be had on this array.
bool WriteCreateLogicalDrive::SetVolumePathAndSecurity(CreateRun& run, bool arrayEmpty) const {
    Schema::ArrayController& controller = *run.controller;
    ConfigBuffer& config = run.config;
    if (IsAcceleratedIOPath(run.array)) {
        const std::uint64_t bits =
            controller.IsAttributeTrue(ATTR_NAME_IO_ACCEL_ADVANCED_WRITES_SUPPORTED) ? 0x28 : 0x08;
        PutConfigField<"bMoreUnitFlags">(config, GetConfigField<"bMoreUnitFlags">(config) | bits);
    }
    // A cache volume follows the security of the volume it caches.
    bool primarySecured = false;
    if (isCachingVolume_ && HasAttribute(ATTR_NAME_PRIMARY_LUN_TO_CACHE)) {
        const Core::DevicePtr primary =
            FirstBelow(run.controllerHandle, ATTR_NAME_UNIQUE_ID,
                       GetAttributeString(ATTR_NAME_PRIMARY_LUN_TO_CACHE));
        // A cached volume that cannot be found counts as not secured.
        primarySecured = dynamic_cast<Schema::LogicalDrive*>(primary.Get()) != nullptr &&
                         primary->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED);
    }
    // Without managed self-encrypting drives there is no security to check or to set, and the
    // request's wish for it is not looked at.
    if (!controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED)) return true;
    bool ok = true;
    const std::string sed = GetAttributeString(ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE);
    bool secured = false;
    // Volumes on one array share their security. One secured volume makes the new one secured; a
    // request for the opposite is refused in either direction, and a request that names neither
    // value follows the array.
    if (!arrayEmpty) {
        for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(run.array.GetSelf()))
            if (volume->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED)) {
                secured = true;
                break;
            }
        if (secured ? sed == ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_FALSE
                    : sed == ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE)
            ok = false;
    } else {
        // The first volume of an array is free to choose, and a cache volume is secured as well
        // when the volume it caches is.
        secured = sed == ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE || primarySecured;
    }
    if (secured)
        PutConfigField<"bConfigurationFlags">(config,
                                              GetConfigField<"bConfigurationFlags">(config) | 0x10);
    // While the controller waits for its master key, a volume asked to be secured is refused, even
    // where the checks above agreed.
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
        sed == ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE)
        ok = false;
    return ok;
}

// Parity initialization for several volumes and overprovisioning, whether the first blocks are
// wiped, and whether the volume stays hidden from the boot firmware.
void WriteCreateLogicalDrive::SetInitializationFlags(CreateRun& run) const {
    Schema::ArrayController& controller = *run.controller;
    ConfigBuffer& config = run.config;
    // Several volumes at once can use rapid initialization just with the enhanced support. The
    // whole field is cleared, so this must come before the overprovisioning bit is set in the same
    // field.
    if (run.count > 1 && GetConfigField<"bFastParityInitialization">(config) != 0 &&
        !controller.AttributeEquals(ATTR_NAME_ENHANCED_RPI_SUPPORTED,
                                    ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE))
        PutConfigField<"bFastParityInitialization">(config, 0);
    if (IsOverprovisioningOptimizationAllowed(run.array, run.controllerHandle) &&
        HasAttribute(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED)) {
        // Bit 0x02 follows the request while the rapid parity bit is kept. If the request does not
        // name the optimization, or the array does not allow it, the field stays as it was.
        const std::uint64_t fast = GetConfigField<"bFastParityInitialization">(config);
        PutConfigField<"bFastParityInitialization">(
            config, AttributeEquals(ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED,
                                    ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE)
                        ? (fast | 0x02)
                        : (fast & ~std::uint64_t{0x02}));
    }
    // Tested after the field has its final value: when any fast initialization is asked for, the
    // blocks are not wiped here.
    run.wipeModel = RequiresFirstBlocksWipe(controller) &&
                    GetConfigField<"bFastParityInitialization">(config) == 0 && !isCachingVolume_;
    run.hidden = isCachingVolume_ ||
                 AttributeEquals(ATTR_NAME_VOLUME_VISIBLE, ATTR_VALUE_VOLUME_VISIBLE_FALSE);
    const std::uint64_t bios = GetConfigField<"bBIOSDisableFlag">(config);
    // A volume that is to be wiped starts hidden too, so the boot firmware does not see the old
    // data. PrepareFirstBlocks shows it again after the wipe unless it is meant to stay hidden.
    PutConfigField<"bBIOSDisableFlag">(
        config, run.hidden || run.wipeModel ? (bios | 0x02) : (bios & ~std::uint64_t{0x02}));
}

// One pass per number: the configuration written, rekeyed, cached and named, then read back for
// its first blocks and the next volume's offset.
void WriteCreateLogicalDrive::WriteVolumes(CreateRun& run) {
    Schema::Array& array = run.array;
    const bool largeDrives = LargeDrivesSupported(*run.controller);
    for (std::size_t pass = 0;
         pass < run.numbers.size() && run.result.IsSuccess() && pass < run.count; ++pass) {
        run.number = run.numbers[pass];
        // The signature is made anew for each number, as the buffer still holds the one of the
        // volume before.
        PutConfigField<"dwSignature">(run.config, MakeConfigTimestamp(run.number));
        Schema::LogicalDrive::InitLogicalDriveConfig(run.controllerHandle, array, run.config);
        NewLdSet set(run.config, run.number);
        Core::OperationReturn setResult(ATTR_VALUE_STATUS_SUCCESS);
        if (!ExecuteAndReport(set, &array, setResult)) {
            // What the command reported is kept, but the status and the reason are set to a plain
            // failure, so that callers see the same kind of error whichever way the command
            // failed.
            run.result = setResult;
            run.result.SetAttribute(ATTR_NAME_STATUS,
                                    Core::AttributeValue(ATTR_VALUE_STATUS_FAILURE));
            run.result.SetAttribute(
                ATTR_NAME_OPERATION_FAILURE_REASON,
                Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR));
            // Tells the visit that this number holds no volume, so RemoveCacheVolume leaves it
            // alone.
            run.lastWritten = false;
            break;
        }
        run.lastWritten = true;
        run.written.push_back(run.number);
        // The record keeps the configuration of the last volume written, for Redo to send again.
        // It is filled just when it has room for the whole buffer.
        if (record_.configuration.size() >= run.config.ByteSize())
            std::memcpy(record_.configuration.data(), run.config.Bytes(), run.config.ByteSize());
        if (run.plaintext && run.encrypting) run.engine.SendVolumeRekey(run.number, run.result);
        if (run.cacheSupported && run.result.IsSuccess()) {
            SetVolumeControllerCache(array, run.number, run.firstVolume, run.result);
            if (!run.result.IsSuccess())
                run.result =
                    Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_CACHE_ERROR);
        }
        // The tree's default name is empty: the controller's usual name then.
        std::string name = GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME);
        // Numbers count from 0 but names from 1: number 0 becomes "Logical Drive 1".
        if (name.empty()) name = "Logical Drive " + std::to_string(run.number + 1u);
        LabelLogicalDrive(array, run.number, name, run.result);
        // A step that failed keeps its own status: the volume goes again below.
        NewLdSense sensed(run.number);
        // The controller's own version is needed, not the buffer sent: the real offset and size
        // decide where the next volume starts.
        sensed.SetBypassCache(true);
        if (!ExecuteAndReport(sensed, &array, run.result)) break;
        ConfigBuffer made = sensed.GetBuffer();
        PrepareFirstBlocks(run, made);
        // The last volume needs no successor. Looking for room after it would turn a finished
        // request into a failure on a full array.
        if (run.result.IsSuccess() && pass + 1 < run.count && pass + 1 < run.numbers.size())
            PlaceNextVolume(run, made, run.numbers[pass + 1], largeDrives);
    }
}

// A volume without fast parity initialization gets its first blocks wiped (and is shown to the
// boot firmware again unless hidden) or its disk signature stamped.
void WriteCreateLogicalDrive::PrepareFirstBlocks(CreateRun& run, ConfigBuffer& made) const {
    if (GetConfigField<"bFastParityInitialization">(made) != 0 || isCachingVolume_) return;
    Schema::Array& array = run.array;
    if (run.wipeModel) {
        // The order matters: the first block and the GPT headers are cleared while the volume is
        // still hidden, and the flag is taken away afterwards.
        ClearFirstBlock(array, run.number, made);
        Schema::LogicalDrive::ClearGptHeaders(array.GetSelf(), run.number);
        if (!run.hidden) {
            PutConfigField<"bBIOSDisableFlag">(
                made, GetConfigField<"bBIOSDisableFlag">(made) & ~std::uint64_t{0x02});
            // The volume exists by now, so the flag is changed with the change command on the
            // configuration read back, not with the set command that created it.
            NewLdChange change(made, run.number);
            ExecuteAndReport(change, &array, run.result);
        }
    } else if (!StampDiskSignature(array, run.number, false, made)) {
        // The drive is there, its first block without the signature it was given.
        run.result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR);
    }
}

// The next volume starts after the one just made, aligned, when the array has room for it.
void WriteCreateLogicalDrive::PlaceNextVolume(CreateRun& run, const ConfigBuffer& made,
                                              std::uint16_t nextNumber, bool largeDrives) const {
    // Both values are per drive, so their sum is the first block after the volume on each of its
    // drives.
    std::uint64_t offset = 0, perDrive = 0;
    Schema::LogicalDrive::ResolveBlockCounts(largeDrives, made, offset, perDrive);
    const std::uint64_t next = offset + perDrive;
    if (nextNumber < run.created.BitCapacity()) run.created.SetBit(nextNumber);
    if (HasSpaceForNextVolume(run.array, next, perDrive, run.alignment, run.blockSize)) {
        // The same rounding as in HasSpaceForNextVolume, so the offset written is the one that was
        // checked. A next block of 1000 with an alignment of 512 gives 1024.
        const std::uint64_t align = std::max<std::uint64_t>(run.alignment / run.blockSize, 1);
        PutDataOffset(*run.controller, run.config, (next + align - 1) / align * align);
    } else {
        // This reason is special to the visit: the volumes made so far are whole and stay, where
        // another failure would have them taken back.
        run.result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ALL_VOLUMES_CREATED);
    }
}

// The cache volume made is bound to its data volume: the one numbered at the start, or on the
// cache array the request's ATTR_NAME_PRIMARY_LUN_TO_CACHE.
void WriteCreateLogicalDrive::BindCacheVolume(CreateRun& run) {
    std::uint16_t dataNumber = dataVolumeNumber_;
    // On a cache array the request names the data volume by its unique ID. Otherwise the number
    // noted at the start is used as it is.
    if (performedOnArray_) {
        const Core::DevicePtr data = FirstBelow(run.controllerHandle, ATTR_NAME_UNIQUE_ID,
                                                GetAttributeString(ATTR_NAME_PRIMARY_LUN_TO_CACHE));
        // The target must be a data logical drive with a number that is not yet cached by another
        // volume; anything else is an invalid argument, and the visit then removes the new cache
        // volume.
        if (data && data->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE) &&
            data->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                  ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) &&
            !data->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                   ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN) &&
            data->HasAttribute(ATTR_NAME_DRIVE_NUMBER))
            dataNumber = Common::StringToUInt16(data->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
        else
            run.result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
    }
    if (run.result.IsSuccess() && run.cacheSupported)
        CreateLumbrelCache(run.array, dataNumber, run.number, run.result);
}

// A cache volume without its cache is of no use: it goes again, quietly.
void WriteCreateLogicalDrive::RemoveCacheVolume(CreateRun& run) const {
    // The caller gets a plain failure in place of the detailed reason. The removal reports to its
    // own result, so its outcome changes nothing for the caller.
    run.result = Core::OperationReturn::Failure();
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    NewLdSense sense(run.number);
    sense.SetBypassCache(true);
    if (ExecuteAndReport(sense, &run.array, own)) {
        ConfigBuffer removal = sense.GetBuffer();
        // A configuration without assigned drives removes the volume; SenseNumberFree reads the
        // same zero as an unused number.
        PutConfigField<"wAssignedDrives">(removal, 0);
        NewLdSet remove(removal, run.number);
        ExecuteAndReport(remove, &run.array, own);
    }
    run.array.ClearLogicalDriveBit(run.number);
    run.written.clear();
}

// The controller's first volume brings its default settings; the new volumes reach the tree
// and the bus.
void WriteCreateLogicalDrive::FinishCreatedVolumes(CreateRun& run) const {
    const Core::DevicePtr& controllerHandle = run.controllerHandle;
    Schema::ArrayController* controller = run.controller;
    // With several volumes this is the number of the last one.
    run.result.SetAttribute(ATTR_NAME_DRIVE_NUMBER,
                            Core::AttributeValue(std::to_string(run.number)));
    if (run.firstVolume) {
        LogicalReenumeratePredicate logical;
        Core::OperationReturn defaults(ATTR_VALUE_STATUS_SUCCESS);
        // The defaults are the controller's own settings: its own reads must have answered.
        const std::string controllerId = controllerHandle->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        bool reread = true;
        const auto rereadAll = [&reread, &controllerId](const Core::OperationReturnList& reads) {
            reread = reread && Core::ReadsAnswered(reads, controllerId);
        };
        // With predictive spare rebuild on, the attributes are refreshed, the defaults applied and
        // the tree reread at the end. Otherwise the tree is reread first, so the defaults work on
        // what it shows with the new volume.
        if (controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                        ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED)) {
            rereadAll(controllerHandle->Refresh());
            defaults = ApplyDefaultControllerSettings(controllerHandle, false);
            controllerHandle->Reenumerate(logical);
        } else {
            rereadAll(controllerHandle->Reenumerate(logical));
            defaults = ApplyDefaultControllerSettings(controllerHandle, false);
        }
        // A controller that was not read again offers none of its settings: skipped, they were
        // not set to their defaults.
        if (!reread && defaults.IsSuccess())
            defaults = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        // The volume is made; settings left halfway to their defaults are no success.
        if (!defaults.IsSuccess()) run.defaultsFailed = defaults;
        // Sent after the defaults, because they write the controller parameters as well. The block
        // is read and one field changed, and a failure is kept out of the result.
        if (controller->IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED)) {
            NewLdParametersSense sense;
            Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
            if (ExecuteAndReport(sense, controller, own)) {
                NewLdParametersSet::Buffer copy = sense.GetBuffer();
                Schema::Field::Write(
                    copy.Bytes(), copy.ByteSize(),
                    Schema::Field::ControllerParameters<"dwBigBlockCacheLineBypassLimit">(),
                    kBigBlockBypassLimit);
                NewLdParametersSet send(copy);
                ExecuteAndReport(send, controller, own);
            }
        }
    }
    if (BusRescanSettings::AllowBusScans() &&
        (!run.firstVolume || !BusRescanSettings::AllowDiscoveryBusScans()))
        if (auto* scsi = dynamic_cast<SCSIDevice*>(controller)) scsi->RescanBus();
    // For a first volume the tree has already been reread above, so this concerns later ones, and
    // just when the caller asks for it.
    if (!run.firstVolume && AttributeEquals(ATTR_NAME_AUTO_REENUMERATE, "YES")) {
        // The new volumes join the tree through a logical reread of the controller.
        LogicalReenumeratePredicate logical;
        controllerHandle->Reenumerate(logical);
    }
    if (controller->IsAttributeTrue(ATTR_NAME_BOOT_VOLUME_SUPPORTED) &&
        controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
        ClearArrayBootVolumes(controllerHandle, run.array.GetSelf());
}

// Volumes written before a failure that stay on the controller, and those taken back: the caller
// learns which, and on which array.
void WriteCreateLogicalDrive::ReportVolumes(CreateRun& run) const {
    const auto numbersText = [](const std::vector<std::uint16_t>& list) {
        // Numbers 0, 1 and 2 become "0,1,2", counted from 0 as the controller does.
        std::string text;
        for (const std::uint16_t n : list) text += (text.empty() ? "" : ",") + std::to_string(n);
        return text;
    };
    // Set by FinishCreatedVolumes alone, which runs after success, so nothing has been taken back
    // in this case.
    if (run.defaultsFailed) {
        // Numbered as users count them.
        const std::string made =
            std::to_string((run.written.empty() ? run.number : run.written.back()) + 1);
        run.result = *run.defaultsFailed;
        Core::MarkPartlyDone(run.result, "STR_PARTLY_DONE_LOGICAL_DRIVE_CREATED|" + made,
                             "STR_PARTLY_DONE_CONTROLLER_DEFAULTS_NOT_ALL");
        // The volume is whole: nothing of it to take back or to name as left by a failure.
        run.written.clear();
    }
    // An empty list leaves the attribute out, so its presence tells the caller that volumes were
    // removed again.
    if (!run.takenBack.empty())
        run.result.SetAttribute(ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK,
                                Core::AttributeValue(numbersText(run.takenBack)));
    // The controller's last volume gone again took its settings to their defaults: they stay.
    if (run.defaultsApplied)
        run.result.SetAttributeFromString(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED, "true");
    // After a success this lists all new volumes; after a failure, those that could not be taken
    // back or that a full array left standing.
    if (!run.written.empty()) {
        run.result.SetAttribute(ATTR_NAME_LOGICAL_DRIVES_CREATED,
                                Core::AttributeValue(numbersText(run.written)));
        if (run.array.HasAttribute(ATTR_NAME_ARRAY_LABEL))
            run.result.SetAttribute(
                ATTR_NAME_ARRAY_LABEL,
                Core::AttributeValue(run.array.GetAttributeString(ATTR_NAME_ARRAY_LABEL)));
    }
}

// ---- undo record ----

namespace {

// The one device at or below root with that attribute text; empty unless exactly one.
Core::DevicePtr OnlyDeviceWith(const Core::DevicePtr& root, const char* name,
                               const std::string& value) {
    // An empty value would match nothing meaningful, so it is not searched for.
    if (!root || value.empty()) return Core::DevicePtr();
    Core::DeviceFinder finder(root);
    finder.AddAttribute(name, Core::AttributeValue(value));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    // Two devices with the same text give an empty handle. The result is used to pick what gets
    // deleted, and a doubtful match must not be.
    return found.Size() == 1 ? *found.Begin() : Core::DevicePtr();
}

}  // namespace

bool DeleteVolumeWithoutUndo(const std::string& controllerUniqueId, std::uint32_t number) {
    // An empty record names no controller: nothing to look up.
    if (controllerUniqueId.empty()) return false;
    // A new device tree is built for the lookup, since an undo may run long after the tree of the
    // creation was in use. Code that already holds the controller calls the other overload.
    Core::DeviceFactory factory;
    return DeleteVolumeWithoutUndo(
        OnlyDeviceWith(factory.CreateRoot(), ATTR_NAME_UNIQUE_ID, controllerUniqueId), number);
}

bool DeleteVolumeWithoutUndo(const Common::shared_ptr<Core::Device>& controller,
                             std::uint32_t number, bool* defaultsApplied) {
    // The volume is searched by number in the tree as it stands, so a volume just created must
    // have been brought into the tree by a reread first.
    const Core::DevicePtr volume =
        OnlyDeviceWith(controller, ATTR_NAME_DRIVE_NUMBER, std::to_string(number));
    if (!volume) return false;
    const Common::shared_ptr<Core::DeviceOperation> remove =
        volume->GetOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
    if (!remove) return false;
    // Keeps the deletion out of the undo history: it is itself a step of an undo, a redo or a
    // take-back.
    remove->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_SKIP_UNDO,
                         Core::AttributeValue(ATTR_VALUE_SKIP_UNDO_TRUE));
    const Core::OperationReturn done = volume->PerformOperation(remove);
    // The flag is set to true but not back to false, so a caller can pass the same variable
    // through several deletions. It is set before the outcome is looked at, and a null pointer
    // means the caller does not ask.
    if (defaultsApplied && done.HasAttribute(ATTR_NAME_CONTROLLER_DEFAULTS_APPLIED))
        *defaultsApplied = true;
    return done.IsSuccess();
}

bool WriteCreateLogicalDrive::Undo() {
    return DeleteVolumeWithoutUndo(record_.controllerUniqueId, record_.number);
}

bool WriteCreateLogicalDrive::TakeBackVolumes(const Common::shared_ptr<Core::Device>& controller,
                                              const std::string& raid,
                                              std::vector<std::uint16_t>& written,
                                              std::vector<std::uint16_t>& takenBack) {
    bool defaultsApplied = false;
    // The tree learns of the new volumes first: each goes through its own delete operation.
    LogicalReenumeratePredicate logical;
    // A volume the tree does not show could not be found by its number.
    controller->Reenumerate(logical);
    record_.controllerUniqueId = controller->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    record_.raid = raid;
    record_.caching = isCachingVolume_ ? 1 : 0;
    // The last one first: only the last volume of an array may go.
    while (!written.empty()) {
        record_.number = written.back();
        // Stops at the first volume that will not go. With 3, 4 and 5 written and 4 refusing, 5 is
        // reported as taken back while 3 and 4 stay in the list of written ones.
        if (!DeleteVolumeWithoutUndo(controller, record_.number, &defaultsApplied)) break;
        // Inserted at the front because the volumes go in reverse, which keeps this list ascending
        // as well.
        takenBack.insert(takenBack.begin(), written.back());
        written.pop_back();
    }
    // The tree as the controller is now: the next creation counts the numbers in use there.
    if (!takenBack.empty()) controller->Reenumerate(logical);
    return defaultsApplied;
}

bool WriteDeleteLogicalDrive::Redo() {
    // Deletes by the recorded number again, without a new history entry.
    return DeleteVolumeWithoutUndo(record_.controllerUniqueId, record_.number);
}

// Makes the deleted volume again through the array's ordinary create operation, so the recorded
// values pass the same checks as a user's request. The new volume may get another number than the
// old one.
bool WriteDeleteLogicalDrive::Undo() {
    if (record_.controllerUniqueId.empty()) return false;
    Core::DeviceFactory factory;
    const Core::DevicePtr controller =
        OnlyDeviceWith(factory.CreateRoot(), ATTR_NAME_UNIQUE_ID, record_.controllerUniqueId);
    // A controller that was not found needs no test of its own: the search from an empty root
    // gives an empty array handle, which the next line catches.
    const Core::DevicePtr array =
        FirstBelow(controller, ATTR_NAME_UNIQUE_ID, record_.arrayUniqueId);
    if (!array) return false;
    const Common::shared_ptr<Core::DeviceOperation> create =
        array->GetOperation(OPERATION_WRITE_CREATE_LOGICAL_DRIVE);
    if (!create) return false;
    // Stripe and size are given in blocks without their KiB forms. CheckRequestAgainstCapability
    // then drops the tree's KiB defaults, so the volume gets its old values and not the defaults.
    for (const auto& [name, value] :
         {std::pair{ATTR_NAME_VOLUME_VISIBLE, &record_.volumeVisible},
          std::pair{ATTR_NAME_RAID, &record_.raid},
          std::pair{ATTR_NAME_STRIPE_SIZE, &record_.stripeSize},
          std::pair{ATTR_NAME_SECTORS, &record_.sectors},
          std::pair{ATTR_NAME_USEABLE_BLOCKS, &record_.useableBlocks},
          std::pair{ATTR_NAME_ARRAY_ACCELERATOR, &record_.arrayAccelerator}})
        create->SetAttribute(ACTION_ABSOLUTE, name, Core::AttributeValue(*value));
    create->SetAttribute(ACTION_ABSOLUTE, ATTR_NAME_SKIP_UNDO,
                         Core::AttributeValue(ATTR_VALUE_SKIP_UNDO_TRUE));
    const Core::OperationReturn made = array->PerformOperation(create);
    if (!made.IsSuccess()) return false;
    if (record_.restoreBootSignature) {
        // The number comes from the creation's result, as the old number is not sure to be the one
        // chosen.
        const Core::DevicePtr volume = FirstBelow(controller, ATTR_NAME_DRIVE_NUMBER,
                                                  made.GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
        if (auto* drive = dynamic_cast<Schema::LogicalDrive*>(volume.Get()))
            Schema::LogicalDrive::RestoreMbrSignature(*drive);
    }
    return true;
}

// Unlike the first creation this sends the recorded configuration as it is, then reads the volume
// and the controller back. It reports success just when both match the record.
bool WriteCreateLogicalDrive::Redo() {
    if (record_.controllerUniqueId.empty()) return false;
    Core::DeviceFactory factory;
    const Core::DevicePtr controller =
        OnlyDeviceWith(factory.CreateRoot(), ATTR_NAME_UNIQUE_ID, record_.controllerUniqueId);
    auto* transport = dynamic_cast<BMICDevice*>(controller.Get());
    if (transport == nullptr) return false;
    const auto number = static_cast<std::uint16_t>(record_.number);
    Core::OperationReturn own(ATTR_VALUE_STATUS_SUCCESS);
    NewLdSense sense(number);
    sense.SetBypassCache(true);
    if (!ExecuteAndReport(sense, transport, own)) return false;
    ConfigBuffer snapshot = sense.GetBuffer();
    // The recorded bytes are laid over a freshly read configuration, so anything beyond the
    // record's length keeps what the controller gave. The smaller of the two sizes bounds the
    // copy.
    std::memcpy(snapshot.Bytes(), record_.configuration.data(),
                std::min<std::size_t>(snapshot.ByteSize(), record_.configuration.size()));
    NewLdSet set(snapshot, number);
    if (!ExecuteAndReport(set, transport, own)) return false;
    // Read a second time, since what counts is what the controller stored and not what was sent.
    NewLdSense again(number);
    again.SetBypassCache(true);
    NewLdIdentifyController identify;
    if (!ExecuteAndReport(again, transport, own) || !ExecuteAndReport(identify, transport, own))
        return false;
    const std::size_t configBytes = std::min<std::size_t>(again.GetBufferSize(), 1024);
    // The length is checked before the comparison, so that a record shorter than the answer is not
    // read past its end.
    if (configBytes > record_.configuration.size() ||
        std::memcmp(again.GetBytes(), record_.configuration.data(), configBytes) != 0)
        return false;
    std::vector<std::uint8_t> now(
        identify.GetBytes(),
        identify.GetBytes() + std::min<std::size_t>(identify.GetBufferSize(), 1024));
    // Brought to 1024 bytes with zeros, because the comparison at the end also requires equal
    // lengths.
    now.resize(1024, 0);
    NormalizeIdentifyController(now);
    // Both sides are masked the same way; masking just one would make the ranges differ. The
    // record itself is changed by this, and masking it again on a later redo has no further
    // effect.
    NormalizeIdentifyController(record_.identify);
    return now == record_.identify;
}

std::string WriteCreateLogicalDrive::GetDescription() {
    std::string text = "Create Logical Drive " + std::to_string(record_.number);
    // A cache volume is described without its level, other volumes with it.
    text += record_.caching ? ", Lumbrel, " : ", RAID " + record_.raid;
    return text + ", Size Blocks " + record_.sizeBlocks;
}

void WriteCreateLogicalDrive::NormalizeIdentifyController(std::vector<std::uint8_t>& identify) {
    // Byte ranges left out of the comparison, with both ends included: {5, 12} covers eight bytes.
    static constexpr std::pair<std::size_t, std::size_t> kChanging[] = {
        {5, 12},    {14, 17},   {49, 52},   {54, 103},  {118, 132}, {148, 151}, {168, 183},
        {200, 223}, {244, 267}, {276, 279}, {293, 356}, {389, 420}, {629, 1023}};
    for (const auto& [first, last] : kChanging)
        for (std::size_t i = first; i <= last && i < identify.size(); ++i) identify[i] = 0;
}

}  // namespace Operations
