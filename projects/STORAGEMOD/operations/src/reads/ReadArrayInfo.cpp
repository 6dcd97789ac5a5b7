/*
 * Works out an array's drive sizes, free space, layout and status from its drives' identify data
 * and its logical drives' status and configuration. The drive pass runs first and publishes block
 * size, alignment and smallest drive as attributes; the space pass reads those back, gathers the
 * logical drives into an ArrayLayoutScan and derives the capacities from it. SpaceFlags carries
 * what both passes noticed to ArrayStatus, which picks a single status. Offsets and extents are
 * counted in blocks per drive and multiplied by the number of data drives only for the published
 * capacities. Searches over an adapter's physical drives share one index, so that many arrays do
 * not each scan them all.
 */
#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Operations {

namespace {

// These are pointers to the accessor functions, not fields, so the catalogue is consulted where
// they are called, as in kArrayFaultToleranceMode().Number(buffer).
constexpr auto kArrayFaultToleranceMode =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "wFaultToleranceMode">;
constexpr auto kArrayMoreUnitFlags = &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags">;
constexpr auto kAlignExponent =
    &CatalogueField<"LOGICAL_DRIVE_CONFIG", "bKVTScratchPadVolumeAlignExponent">;
constexpr auto kRedundantCablingFlags =
    &CatalogueField<"LOGICAL_DRIVE_STATUS", "bRedundantCablingFlags">;

constexpr std::uint64_t kRoamingSpareRebuild = 0x01;   // bMoreUnitFlags
constexpr std::uint64_t kIoBypass = 0x08;              // bMoreUnitFlags
constexpr std::uint64_t kRedundantPathFailure = 0x02;  // bRedundantCablingFlags
constexpr std::uint64_t kDiskPresent = 0x01;           // bDeviceFlags
constexpr std::uint64_t kBeingErased = 0x10;           // wExtraDeviceFlags
// Compared as a whole value, while the flags around it are tested as single bits.
constexpr std::uint64_t kHotPlugError = 0x25;          // bLastFailureReason
constexpr std::uint64_t kSedKindOne = 0x1;             // dwDriveFeatureFlags
constexpr std::uint64_t kSedOpal = 0x2000;
constexpr std::uint64_t kSedEnterprise = 0x4000;
constexpr std::uint64_t kWide = 0xFFFFFFFFull;
// Offsets whose lowest set bit lies this high add nothing to the aligned block size.
constexpr unsigned kAlignedBlockBits = 21;
// An array with less free space than this many blocks can take no further logical drive.
constexpr std::uint64_t kSmallestUsefulFree = 32130;

// Callers hand over texts that may be empty, such as scan.faultTolerant, without testing them;
// SetAttributeUnlessEmpty is what decides about those.
void PublishArrayValue(Core::AttributeSubscriber& target, const char* name,
                       const Core::AttributeValue& v) {
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(target, Core::Attribute(name, v));
}
void PublishText(Core::AttributeSubscriber& target, const char* name, const std::string& text) {
    PublishArrayValue(target, name, Core::AttributeValue(text));
}

// Climbs to the adapter and searches down from there. The answer can be null, which
// ControllerEquals takes as "not equal", so an array without a controller behaves like one whose
// controller lacks the feature.
Core::DevicePtr ArrayControllerOf(Schema::Array& array) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array.GetSelf());
    if (!adapter) return Core::DevicePtr();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

bool ControllerEquals(const Core::DevicePtr& controller, const char* name, const char* value) {
    return controller && controller->AttributeEquals(name, value);
}

// Rounds value up to a multiple of step; a step of 0 leaves it.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
    // With 1000 and 256 the remainder is 232, so 24 is added to give 1024. Testing the zero step
    // first also keeps the modulo from dividing by zero.
    if (step == 0 || value % step == 0) return value;
    return value + (step - value % step);
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Reads into a result of its own: an unreadable drive is reported through succeeded and does not
// end the space pass, which runs only while the operation's result is a success. The data is
// returned after a failure too, so callers must test succeeded or DiskPresent before relying on
// it.
PhysicalDriveIdentify Identify(Schema::Array& array, const Core::DevicePtr& controller,
                               std::uint16_t index, bool& succeeded) {
    PhysicalDriveIdentify identify;
    Core::OperationReturn local;
    ReadPhysicalDriveIdentify(local, controller, array, index, identify, 0);
    succeeded = local.IsSuccess();
    return identify;
}

bool DiskPresent(const PhysicalDriveIdentify& identify) {
    return (IdentifyField<"bDeviceFlags">(identify) & kDiskPresent) != 0;
}

// The drive's total blocks, the 64-bit count standing in for 0xFFFFFFFF only with large drives.
std::uint64_t TotalBlocks(const PhysicalDriveIdentify& identify, bool large) {
    const std::uint64_t total = IdentifyField<"dwTotalBlocks">(identify);
    // Without large drive support 0xFFFFFFFF is taken as the count itself.
    return large && total == kWide ? IdentifyField<"qwBIGTotalBlockCount">(identify) : total;
}

// The smallest size that is a whole number of both the physical block and the block size. The
// firmware's exponent is bounded so that an absurd value cannot shift past the width.
std::uint64_t DriveAlignment(const PhysicalDriveIdentify& identify, std::uint16_t blockSize) {
    const std::uint64_t logical = IdentifyField<"wLogicalBlockSize">(identify);
    const std::uint64_t exponent =
        IdentifyField<"bLogicalBlocksPerPhysicalBlockExponent">(identify);
    // Works in 16 bits: 512-byte logical blocks with exponent 3 give 4096. An exponent of 16 or
    // more, a product whose low 16 bits are zero, or a logical size of 0 all end as 1, which
    // leaves the block size as the alignment.
    std::uint64_t physical = exponent < 16 ? (logical << exponent) & 0xFFFF : 0;
    if (physical == 0) physical = 1;
    const std::uint64_t block = blockSize == 0 ? 1 : blockSize;
    // The least common multiple, dividing before multiplying to keep the numbers small: 4096 and
    // 512 have the divisor 512, so 4096 / 512 * 512 = 4096.
    return physical / std::gcd(physical, block) * block;
}

// The drive pass: true when every data drive's identify data was usable.
bool PublishArrayDriveInformation(Schema::Array& array, bool& erasing) {
    // Starts at the largest value so that the first usable drive's total replaces it.
    std::uint64_t smallest = ~std::uint64_t{0};
    std::uint32_t reserved = 0;
    std::uint16_t blockSize = 0;
    std::uint64_t alignment = 0;
    std::string interfaceText, recordingText;
    bool ok = true;
    bool anyDrive = false;

    array.RemoveAttribute(ATTR_NAME_ARRAY_HAS_HOTPLUG_ERROR_DRIVE);
    const Core::DevicePtr controller = ArrayControllerOf(array);
    const bool large =
        ControllerEquals(controller, ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                         ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    // Since ok is part of the condition, the first unusable drive ends the loop, and the values
    // set for that drive are the ones published unless the search further down replaces them.
    for (std::uint64_t i = data.NextSetBit(0); i < data.BitCapacity() && ok;
         i = data.NextSetBit(i + 1)) {
        anyDrive = true;
        bool succeeded = false;
        const PhysicalDriveIdentify identify =
            Identify(array, controller, static_cast<std::uint16_t>(i), succeeded);
        const bool usable = succeeded && DiskPresent(identify);
        ok = usable;
        // Looked at whether or not the drive is usable, so an erasing drive that ends the loop is
        // still noticed.
        if (IdentifyField<"wExtraDeviceFlags">(identify) & kBeingErased) erasing = true;
        const std::uint64_t total = TotalBlocks(identify, large);
        const auto logical =
            static_cast<std::uint16_t>(IdentifyField<"wLogicalBlockSize">(identify));
        if (usable) {
            // The reserved area is that of the smallest drive, not the largest one seen: drives of
            // 1000 blocks reserving 10 and of 900 reserving 20 give 900 and 20. The pair must
            // change together, because the usable space is their difference.
            if (total < smallest) {
                smallest = total;
                reserved = static_cast<std::uint32_t>(IdentifyField<"dwReservedBlocks">(identify));
            }
            // A drive reporting no logical block size keeps the previous drive's. This has to come
            // before the next line, which aligns to blockSize; the largest alignment of the drives
            // then serves for the array.
            if (logical != 0) blockSize = logical;
            alignment = std::max(alignment, DriveAlignment(identify, blockSize));
        } else {
            // One missing drive makes the array's size unknown, so sizes already collected are
            // dropped. With a hot-plug error the block size from earlier drives is kept, as the
            // error attribute is published in its place.
            smallest = 0;
            reserved = 0;
            if (IdentifyField<"bLastFailureReason">(identify) == kHotPlugError)
                PublishText(array, ATTR_NAME_ARRAY_HAS_HOTPLUG_ERROR_DRIVE,
                            ATTR_VALUE_ARRAY_HAS_HOTPLUG_ERROR_DRIVE_TRUE);
            else
                blockSize = logical;
            alignment = logical;
        }
        interfaceText = DriveInterfaceText(identify);
        recordingText = DriveSMRSupportText(identify);
    }
    // An array without data drives has no smallest drive rather than one of 2^64 - 1 blocks.
    if (!anyDrive) smallest = 0;

    if (!ok) {
        // The drives' encryption kinds are not known without every drive: the kind an earlier
        // reading found goes.
        array.RemoveAttribute(ATTR_NAME_ARRAY_MANAGED_SED_TYPE);
        // Describe the drives by the first one that still answers as a disk.
        for (std::uint64_t i = data.NextSetBit(0); i < data.BitCapacity();
             i = data.NextSetBit(i + 1)) {
            bool succeeded = false;
            const PhysicalDriveIdentify identify =
                Identify(array, controller, static_cast<std::uint16_t>(i), succeeded);
            if (!DiskPresent(identify)) continue;
            recordingText = DriveSMRSupportText(identify);
            interfaceText = DriveInterfaceText(identify);
            const auto logical =
                static_cast<std::uint16_t>(IdentifyField<"wLogicalBlockSize">(identify));
            if (logical != 0 && IdentifyField<"bLastFailureReason">(identify) != kHotPlugError)
                blockSize = logical;
            break;
        }
    } else {
        // Spares are judged together with data drives. The two "all" flags start true and a single
        // present drive without the bit clears them for good, while some and someNot record
        // whether the first kind's bit was seen set and seen clear.
        bool allOpal = true, allEnterprise = true, some = false, someNot = false;
        for (const PhysicalDriveMap* map :
             {&data, static_cast<const PhysicalDriveMap*>(&array.GetSpareDriveMap())}) {
            for (std::uint64_t i = map->NextSetBit(0); i < map->BitCapacity();
                 i = map->NextSetBit(i + 1)) {
                bool succeeded = false;
                const PhysicalDriveIdentify identify =
                    Identify(array, controller, static_cast<std::uint16_t>(i), succeeded);
                if (!DiskPresent(identify)) continue;
                const std::uint64_t features = IdentifyField<"dwDriveFeatureFlags">(identify);
                allOpal = allOpal && (features & kSedOpal);
                allEnterprise = allEnterprise && (features & kSedEnterprise);
                if (features & kSedKindOne)
                    some = true;
                else
                    someNot = true;
            }
        }
        // The order decides: drives that all carry both bits count as OPAL, and MIXED is reached
        // only when neither "all" flag survived and drives with and without the first kind's bit
        // are both present.
        PublishText(array, ATTR_NAME_ARRAY_MANAGED_SED_TYPE,
                    allOpal           ? ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL
                    : allEnterprise   ? ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE
                    : some && someNot ? ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED
                                      : ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_NONE);
        array.RemoveAttribute(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
    }

    // Published after a failed drive pass as well, then with a size of 0; the caller learns of the
    // failure from the return value. The space pass reads the size, reserved blocks, block size
    // and alignment back from these attributes.
    PublishText(array, ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, Common::UInt64ToString(smallest));
    PublishArrayValue(array, ATTR_NAME_TOTAL_KB_PER_PHYSICAL_DRIVE,
                      Core::AttributeValue(std::uint64_t{blockSize} * smallest / 1024));
    PublishText(array, ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE, Common::UInt64ToString(reserved));
    // In 64 bits: a large reserved area of 4 KiB blocks would wrap 32.
    PublishArrayValue(array, ATTR_NAME_RIS_KB_PER_PHYSICAL_DRIVE,
                      Core::AttributeValue(std::uint64_t{blockSize} * reserved / 1024));
    PublishText(array, ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, Common::UInt64ToString(blockSize));
    PublishText(array, ATTR_NAME_INTERFACE, interfaceText);
    PublishText(array, ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT, recordingText);
    PublishText(array, ATTR_NAME_ALIGNMENT_SIZE, Common::UInt64ToString(alignment));
    return ok;
}

// Letters as in spreadsheet columns: 0 is A, 25 is Z, 26 is AA, 702 is AAA. For 27 the remainder 1
// gives B, then 27 / 26 - 1 = 0 gives A in front of it, so AB. The subtraction is needed because A
// is a digit of its own in the leading places, not a zero.
void PublishArrayLabel(Schema::Array& array) {
    if (!array.HasAttribute(ATTR_NAME_ARRAY_NUMBER)) return;
    unsigned short parsed = 0;
    Common::ParseUInt16(parsed, array.GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
    unsigned n = parsed;
    std::string label;
    for (;;) {
        label.insert(label.begin(), static_cast<char>('A' + n % 26));
        if (n < 26) break;
        n = n / 26 - 1;
    }
    PublishText(array, ATTR_NAME_ARRAY_LABEL, label);
}

// Filled by the drive and space passes, read by ArrayStatus. erasing can come from a physical
// drive or from a logical drive's status. failedStatus means something only with
// logicalDriveFailed set, and with several failed logical drives it holds the last one's text.
struct SpaceFlags {
    bool erasing = false;
    bool initializing = false;
    bool sedQualification = false;
    bool logicalDriveFailed = false;
    std::string failedStatus;
};

// One logical drive's extent on each drive of the array. The two fields have different units:
// alignment must be divided by the block size before it is compared with blocks.
struct LayoutEntry {
    std::uint64_t blocks = 0;
    std::uint64_t alignment = 0;  // bytes
};

bool IsArrayOneOf(const std::string& text, std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (text == v) return true;
    return false;
}

// The block size the array's space is counted in, and its alignment in bytes and in blocks (0
// when the alignment is below one block, and then nothing is rounded).
struct ArraySpaceUnits {
    std::uint64_t d = 512;
    std::uint64_t alignBytes = 512;
    // alignBytes divided by d, for example 4096 / 512 = 8. The defaults here stay in force when
    // the drive pass failed.
    std::uint64_t r = 1;
};

// What the walk over an array's logical drives found: their extents by offset and the flags
// the array publishes from them.
struct ArrayLayoutScan {
    // Keyed by offset because the gap walk needs the extents in ascending order, whatever order
    // the logical drives were read in. Two drives reporting the same offset leave only the later
    // one.
    std::map<std::uint64_t, LayoutEntry> layout;
    std::string faultTolerant, transforming;
    // 0 means that no offset has contributed yet, so the first contribution is stored as it is and
    // later ones can only lower it.
    std::uint64_t smallestAligned = 0;
    std::uint64_t largestOffset = 0, largestBlocks = 0, largestNumber = 0;
    bool unaligned = false, roaming = false, pathFailure = false;
};

// An array without logical drives: all of its space is free.
void PublishEmptyArraySpace(Schema::Array& array, std::uint64_t d, std::uint64_t dataDrives) {
    if (!array.HasAttribute(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE)) return;
    const std::uint64_t total =
        array.GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    const std::uint64_t ris = array.GetAttributeAsUInt32(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE);
    // Guards the unsigned subtraction against wrapping. With 1000 blocks, 100 reserved, 512-byte
    // blocks and 3 data drives, 900 usable blocks give 2700 free blocks and 1350 KB.
    const std::uint64_t l = total > ris ? total - ris : 0;
    PublishText(array, ATTR_NAME_NEXT_DATA_OFFSET, "0");
    PublishText(array, ATTR_NAME_FREE_BLOCKS, Common::UInt64ToString(l * dataDrives));
    PublishArrayValue(array, ATTR_NAME_FREE_KB, Core::AttributeValue(dataDrives * d * l / 1024));
    PublishArrayValue(array, ATTR_NAME_USED_KB, Core::AttributeValue(std::int32_t{0}));
    PublishText(array, ATTR_NAME_PERCENT_USED, "0.00");
    PublishText(array, ATTR_NAME_PERCENT_FREE, "100.00");
}

// One logical drive's status into flags and scan; false when it reported a failed status.
bool ScanArrayDriveStatus(const std::string& text, SpaceFlags& flags, ArrayLayoutScan& scan) {
    // The groups are tested in turn and the first match wins. A status in none of them, such as
    // ATTR_VALUE_STATUS_OK, changes nothing and returns true.
    if (IsArrayOneOf(
            text,
            {ATTR_VALUE_STATUS_INTERIM_RECOVERY, ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
             ATTR_VALUE_STATUS_RECOVERING, ATTR_VALUE_STATUS_EXPANDING,
             ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION, ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
             ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
             ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED})) {
        scan.transforming = ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE;
    } else if (text == ATTR_VALUE_STATUS_ERASE_IN_PROGRESS) {
        flags.erasing = true;
    } else if (IsArrayOneOf(text, {ATTR_VALUE_STATUS_FAILED, ATTR_VALUE_STATUS_SED_LOCKED,
                                   ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF})) {
        flags.logicalDriveFailed = true;
        // The text itself is kept because ArrayStatus may publish it unchanged as the array's
        // status.
        flags.failedStatus = text;
        return false;
    } else if (IsArrayOneOf(text,
                            {ATTR_VALUE_STATUS_RPI_IN_PROGRESS, ATTR_VALUE_STATUS_RPI_QUEUED})) {
        flags.initializing = true;
    } else if (IsArrayOneOf(text, {ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS,
                                   ATTR_VALUE_STATUS_SED_QUAL_FAILED})) {
        flags.sedQualification = true;
    }
    return true;
}

// One logical drive's configuration into scan: its extent, the alignment it asks for, and the
// array's fault tolerance, roaming spares and accelerated path.
template <typename Buffer>
void ScanArrayDriveConfiguration(Schema::Array& array, const Buffer& buffer, std::uint64_t i,
                                 const ArraySpaceUnits& units, bool large, bool ioBypass,
                                 ArrayLayoutScan& scan) {
    const std::uint64_t d = units.d;
    // One logical drive with a non-zero mode is enough; later ones without fault tolerance do not
    // take the mark back.
    if (kArrayFaultToleranceMode().Number(buffer) != 0)
        scan.faultTolerant = ATTR_VALUE_HAS_FAULT_TOLERANT_DRIVE_TRUE;
    std::uint64_t offset = 0, blocks = 0;
    Schema::LogicalDrive::ResolveBlockCounts(large, buffer, offset, blocks);

    // The volume alignment the configuration asks for; the exponent is bounded so that the shift
    // stays inside 64 bits.
    const std::uint64_t exponent = std::min<std::uint64_t>(kAlignExponent().Number(buffer) + 9, 62);
    // A field value of 0 asks for 2^9 = 512 bytes and 3 for 2^12 = 4096. Raising the result to at
    // least d keeps alignment / d at 1 or more, which the modulo below needs as its divisor.
    std::uint64_t alignment = std::max<std::uint64_t>(std::uint64_t{1} << exponent, d);
    if (d != 0) {
        // A drive that does not start on the boundary it asks for is treated as aligned to single
        // blocks. With 4096 over 512 the boundary is 8 blocks, so offset 20 falls back to 512
        // bytes. The next test uses this lowered value, so the two must keep their order.
        if (offset % (alignment / d) != 0) alignment = d;
        if (alignment < units.alignBytes && offset != 0 && units.r != 0 && offset % units.r != 0)
            scan.unaligned = true;
    }
    if (offset != 0) {
        // The number of trailing zero bits gives the largest power of two that divides the offset.
        // For offset 2048 it is 11, and 512 << 11 makes 1048576 bytes, the largest block size for
        // which this start is still aligned.
        const unsigned j = static_cast<unsigned>(std::countr_zero(offset));
        if (j < kAlignedBlockBits) {
            const std::uint64_t v = d << j;
            if (scan.smallestAligned == 0)
                scan.smallestAligned = v;
            else if (v != 0)
                scan.smallestAligned = std::min(scan.smallestAligned, v);
        }
    }
    scan.layout[offset] = LayoutEntry{blocks, alignment};
    // The comparison must accept equality: largestOffset starts at 0, so a sole logical drive at
    // offset 0 would otherwise never be recorded and its blocks would be missing from the space in
    // use.
    if (offset >= scan.largestOffset) {
        scan.largestOffset = offset;
        scan.largestBlocks = blocks;
        scan.largestNumber = i;
    }
    const std::uint64_t moreUnitFlags = kArrayMoreUnitFlags().Number(buffer);
    if (moreUnitFlags & kRoamingSpareRebuild) scan.roaming = true;
    // Only ever switches the mode on, so the caller has to reset it before the scan. One logical
    // drive with the flag is enough for the array.
    if (ioBypass && (moreUnitFlags & kIoBypass)) array.SetAccelerationMode(1);
}

// The gap walk and the blocks in use: a space wider than the next logical drive's alignment
// padding is a gap (published as soon as found).
std::uint64_t WalkArrayGaps(Schema::Array& array, const ArrayLayoutScan& scan,
                            const ArraySpaceUnits& units, std::uint64_t& largestGap) {
    const std::uint64_t d = units.d;
    std::uint64_t end = 0;
    bool gaps = false;
    for (const auto& [offset, entry] : scan.layout) {
        if (offset != end) {
            const std::uint64_t gap = offset - end;
            // The most blocks that aligning the next drive can leave unused: 4096 bytes over 512
            // give 7, so a space of 7 blocks is padding and one of 8 is a gap.
            const std::uint64_t padding = d != 0 ? entry.alignment / d - 1 : 0;
            if (gap > padding) {
                PublishText(array, ATTR_NAME_ARRAY_HAS_GAPS, ATTR_VALUE_ARRAY_HAS_GAPS_TRUE);
                gaps = true;
            }
            // Padding counts here as well as true gaps. The walk ends at the first true gap, so
            // the value covers the spaces up to and including that one.
            largestGap = std::max(largestGap, gap);
        }
        end = offset + entry.blocks;
        if (gaps) break;
    }
    // With a gap, everything up to the end of the last extent counts as used, the gap included.
    // Otherwise the figure is rebuilt below from the extents and their alignment.
    std::uint64_t used = scan.largestOffset + scan.largestBlocks;
    if (!gaps && d != 0) {
        // Needs at least one extent; the caller arrives only with logical drives in the map and
        // all their reads done. With a step of 8, extents of 1001 and 1000 blocks from offset 0
        // give 1001, rounded to 1008, then 2008, which is already a multiple of 8.
        used = scan.layout.begin()->first;
        for (const auto& [offset, entry] : scan.layout) {
            // A logical drive that asks for more than the array's alignment is rounded to its own
            // step, but only if that is a whole multiple of the array's; otherwise the array's
            // step is used.
            std::uint64_t step = units.r;
            if (entry.alignment > units.alignBytes && units.alignBytes != 0 &&
                entry.alignment % units.alignBytes == 0)
                step = entry.alignment / d;
            used = RoundUp(used, step) + entry.blocks;
        }
        used = RoundUp(used, units.r);
    }
    return used;
}

// The array's capacities from the blocks in use; none without every drive's size.
void PublishArrayCapacity(Schema::Array& array, bool driveDataMissing, std::uint64_t used,
                          std::uint64_t d, std::uint64_t dataDrives) {
    if (driveDataMissing) {
        // No capacities without every drive's size: those of an earlier reading go.
        for (const char* name : {ATTR_NAME_FREE_KB, ATTR_NAME_USED_KB, ATTR_NAME_TOTAL_KB})
            array.RemoveAttribute(name);
        PublishText(array, ATTR_NAME_FREE_BLOCKS, "0");
        PublishText(array, ATTR_NAME_PERCENT_USED, "0");
        PublishText(array, ATTR_NAME_PERCENT_FREE, "0");
        return;
    }
    const std::uint64_t total =
        array.GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE);
    const std::uint64_t ris = array.GetAttributeAsUInt32(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE);
    const std::uint64_t l = total > ris ? total - ris : 0;
    // The comparison keeps the unsigned difference from wrapping when the layout fills or exceeds
    // the drive. With 100000 usable blocks of 512 bytes, 25000 used and 4 data drives, 300000
    // blocks are free: 150000 of 200000 KB, so 25.00 percent is used.
    const std::uint64_t freeBlocks = used < l ? dataDrives * (l - used) : 0;
    const std::uint64_t totalKb = dataDrives * l * d / 1024;
    const std::uint64_t freeKb = freeBlocks * d / 1024;
    PublishText(array, ATTR_NAME_FREE_BLOCKS, Common::UInt64ToString(freeBlocks));
    PublishArrayValue(array, ATTR_NAME_FREE_KB, Core::AttributeValue(freeKb));
    PublishArrayValue(array, ATTR_NAME_USED_KB, Core::AttributeValue(totalKb - freeKb));
    PublishArrayValue(array, ATTR_NAME_TOTAL_KB, Core::AttributeValue(totalKb));
    if (l == 0) {
        // No usable space: no share to speak of.
        PublishText(array, ATTR_NAME_PERCENT_USED, "0");
        PublishText(array, ATTR_NAME_PERCENT_FREE, "0");
    } else {
        double usedShare = static_cast<double>(used) / static_cast<double>(l) * 100.0;
        // For 512-byte blocks the limit is 32130 * 512 / 1024 = 16065 KB. Below it the array shows
        // as 100.00 percent used, although the free blocks and KB published above keep the true
        // remainder.
        if (freeKb < kSmallestUsefulFree * d / 1024) usedShare = 100.0;
        PublishText(array, ATTR_NAME_PERCENT_USED, Percent(usedShare));
        PublishText(array, ATTR_NAME_PERCENT_FREE, Percent(100.0 - usedShare));
    }
}

// What the walk found, once every logical drive was read.
void PublishArrayLayout(Schema::Array& array, const ArrayLayoutScan& scan,
                        const ArraySpaceUnits& units, bool driveDataMissing,
                        std::uint64_t dataDrives) {
    std::uint64_t largestGap = 0;
    // Also publishes the gap attribute, which ArrayStatus reads later, so it is more than a
    // calculation.
    const std::uint64_t used = WalkArrayGaps(array, scan, units, largestGap);
    PublishText(array, ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE, scan.faultTolerant);
    PublishText(array, ATTR_NAME_IS_ARRAY_TRANSFORMING, scan.transforming);
    // This is the number of the logical drive at the highest offset, which need not be the highest
    // number.
    PublishText(array, ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE,
                Common::UInt64ToString(scan.largestNumber));
    PublishText(array, ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
                scan.unaligned ? ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE
                               : ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_FALSE);
    const std::uint64_t next = scan.largestOffset + scan.largestBlocks;
    // Where the next extent could start: an end at block 1001 with a step of 8 gives 1008. It
    // follows the last extent and ignores any gap before it.
    PublishText(array, ATTR_NAME_NEXT_DATA_OFFSET,
                Common::UInt64ToString(units.d != 0 ? RoundUp(next, units.r) : next));
    PublishText(array, ATTR_NAME_MAX_ALIGNED_PHYSICAL_DRIVE_BLOCK_SIZE,
                Common::UInt64ToString(scan.smallestAligned));
    PublishArrayValue(array, ATTR_NAME_ALIGNMENT_LARGEST_GAP_BLOCKS,
                      Core::AttributeValue(largestGap));
    PublishArrayCapacity(array, driveDataMissing, used, units.d, dataDrives);
}

// The space pass; false when a member logical drive reported a failed status.
bool PublishArraySpaceAndLayout(Schema::Array& array, bool driveDataMissing, SpaceFlags& flags,
                                Core::OperationReturn& result) {
    bool answer = true;
    // Several of these are published only when something is found, the gap mark for instance, so a
    // value from an earlier pass would otherwise stay after its cause has gone.
    for (const char* name : {ATTR_NAME_HAS_FAULT_TOLERANT_DRIVE, ATTR_NAME_IS_ARRAY_TRANSFORMING,
                             ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE, ATTR_NAME_ARRAY_HAS_GAPS,
                             ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES})
        array.RemoveAttribute(name);

    ArraySpaceUnits units;
    if (!driveDataMissing) {
        // Reads back what the drive pass published, so that pass must have run on this array
        // first. When drive data is missing the defaults of 512 bytes are used and the attributes
        // are not consulted.
        units.d = array.GetAttributeAsUInt16(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE);
        Common::ParseUInt64(units.alignBytes, array.GetAttributeString(ATTR_NAME_ALIGNMENT_SIZE));
    }
    units.r = units.d != 0 ? units.alignBytes / units.d : 1;
    const Core::DevicePtr controller = ArrayControllerOf(array);
    const bool multiPath = ControllerEquals(controller, ATTR_NAME_MULTI_PATH_SUPPORTED,
                                            ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE);
    const std::uint64_t dataDrives = array.GetDataDriveMap().CountSetBits();
    const LogicalDriveMap& logicalDrives = array.GetLogicalDriveMap();

    if (logicalDrives.IsEmpty()) {
        PublishEmptyArraySpace(array, units.d, dataDrives);
    } else {
        ArrayLayoutScan scan;
        // Reset before the loop because the configuration scan can only switch acceleration on.
        array.SetAccelerationMode(0);
        array.RemoveAttribute(ATTR_NAME_SPARE_REBUILD_MODE);
        const bool ioBypass = ControllerEquals(controller, ATTR_NAME_IO_BYPASS_SUPPORTED,
                                               ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE);
        const bool large =
            ControllerEquals(controller, ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                             ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);

        for (std::uint64_t i = logicalDrives.NextSetBit(0);
             i < logicalDrives.BitCapacity() && result.IsSuccess();
             i = logicalDrives.NextSetBit(i + 1)) {
            const auto number = static_cast<std::uint16_t>(i);
            SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(number);
            if (!ExecuteAndReport(status, &array, result)) break;
            // A failed status does not end the loop: the configuration is still read, so the
            // failed logical drive's extent goes on counting as space in use.
            if (!ScanArrayDriveStatus(Schema::LogicalDrive::GetStatusText(status.GetBuffer()),
                                      flags, scan))
                answer = false;
            if (multiPath &&
                (kRedundantCablingFlags().Number(status.GetBuffer()) & kRedundantPathFailure))
                scan.pathFailure = true;

            SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(number);
            if (!ExecuteAndReport(config, &array, result)) break;
            ScanArrayDriveConfiguration(array, config.GetBuffer(), i, units, large, ioBypass, scan);
        }

        // This and the spare rebuild mode are published even when a read broke off the loop, from
        // the logical drives scanned until then.
        if (multiPath)
            array.SetAttribute(
                ATTR_NAME_MULTI_DOMAIN_STATUS,
                Core::AttributeValue(scan.pathFailure ? ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE
                                                      : ATTR_VALUE_MULTI_DOMAIN_STATUS_OK));
        array.SetAttribute(
            ATTR_NAME_SPARE_REBUILD_MODE,
            Core::AttributeValue(scan.roaming ? ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING
                                              : ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED));
        // With a partial scan the space of unread logical drives would appear free, so the layout
        // waits until every read has succeeded.
        if (result.IsSuccess())
            PublishArrayLayout(array, scan, units, driveDataMissing, dataDrives);
    }
    PublishText(array, ATTR_NAME_ACCELERATION_MODE,
                array.GetAccelerationMode() ? ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH
                                            : ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT);
    return answer;
}

// An adapter's physical drives by drive map index (each index's drives in the snapshot's order),
// for the arrays of a pass: each array asks for the drives of its map, and a scan of every drive of
// the adapter per array grows with the square of the drives. Made from one snapshot list (held, so
// the drives stay alive) and valid while the pass answers that same list. One run of drives
// ordered by index, not a list per index: every pass of a quick configuration makes it again.
struct ArrayDrivesByIndex {
    std::shared_ptr<const Core::TypeSnapshot::List> list;
    // Index i's drives: drives[start[i]] up to drives[start[i + 1]].
    std::vector<std::uint32_t> start;
    std::vector<Schema::PhysicalDrive*> drives;
    // start has one entry more than there are indexes, since the extra one closes the last range;
    // an index never filled in has none at all and counts as 0.
    std::size_t Indexes() const { return start.empty() ? 0 : start.size() - 1; }
    // Made from the tree alone: nothing excuses a difference.
    Common::Reuse::Made made;
};

// The index as the verify mode compares a kept one with one made afresh: each index's drives.
std::string ArrayDrivesText(const ArrayDrivesByIndex& index) {
    std::string text;
    for (std::size_t i = 0; i < index.Indexes(); ++i) {
        text += std::to_string(i) + ":";
        for (std::uint32_t at = index.start[i]; at < index.start[i + 1]; ++at)
            text += " " + index.drives[at]->GetUniqueId();
        text += "\n";
    }
    return text;
}

// A test's stale value: the index loses a drive.
bool LoseIndexedDrive(ArrayDrivesByIndex& kept, const Common::Reuse::Stale& stale) {
    // Taking out one drive moves all later ones down, so each range start beyond it drops by one
    // to keep the ranges matched. Starts of 0, 2, 3 with position 1 lost become 0, 1, 2. With no
    // drives there is nothing to lose and the answer is false.
    if (kept.drives.empty()) return false;
    const std::size_t lost = stale.Lose(kept.drives.size());
    kept.drives.erase(kept.drives.begin() + static_cast<std::ptrdiff_t>(lost));
    for (std::uint32_t& start : kept.start)
        if (start > lost) --start;
    return true;
}

const Common::Reuse::Fields<ArrayDrivesByIndex, 1> kArrayDrivesFields = {{
    {"array drives by index",
     [](const ArrayDrivesByIndex& kept, const ArrayDrivesByIndex& fresh) {
         // Compares drive pointers, so equality means the same drive objects in the same order;
         // list is left out of the comparison.
         return kept.start == fresh.start && kept.drives == fresh.drives;
     },
     [](const ArrayDrivesByIndex& index, std::string& text) { text += ArrayDrivesText(index); },
     LoseIndexedDrive},
}};

// A kept index is reused only when it was made from this very list, compared by pointer; a new
// list means a new index. Building takes two walks over the found drives, one to count and one to
// place, and needs no sorting.
std::shared_ptr<const ArrayDrivesByIndex> ArrayDrivesOf(
    const Core::DevicePtr& adapter, const std::shared_ptr<const Core::TypeSnapshot::List>& drives) {
    Core::PassMemo::Reuse<ArrayDrivesByIndex> memo(
        "array drives by map index", adapter, CommandCache::ChangeCountEverywhere(),
        [&](const ArrayDrivesByIndex& known) { return known.list == drives; },
        [&] { return "array drives of " + adapter->GetUniqueId(); });
    if (memo.Served()) return memo.Served();
    auto index = std::make_shared<ArrayDrivesByIndex>();
    std::vector<std::pair<std::uint32_t, Schema::PhysicalDrive*>> found;
    found.reserve(drives->size());
    std::size_t indexes = 0;
    for (const Core::DevicePtr& device : *drives) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        // A listed device of another class is left out of the index.
        if (!drive) continue;
        found.emplace_back(drive->GetDriveMapIndex(), drive);
        // The highest index plus one. It stays 0 when no drive is found; start then has a single
        // entry and the index reports no ranges.
        indexes = std::max(indexes, std::size_t{found.back().first} + 1);
    }
    // Counted by index, then placed in the snapshot's order within each.
    index->start.assign(indexes + 1, 0);
    // Each count goes one place up so that the running sum turns it into range starts. Drives with
    // indexes 2, 0, 2 count as 0, 1, 0, 2 and sum to 0, 1, 1, 3: index 0 has position 0, index 1
    // nothing, index 2 positions 1 and 2.
    for (const auto& [at, drive] : found) ++index->start[std::size_t{at} + 1];
    for (std::size_t i = 1; i < index->start.size(); ++i) index->start[i] += index->start[i - 1];
    index->drives.resize(found.size());
    // A separate copy serves as the write positions, because start must keep the beginnings of the
    // ranges.
    std::vector<std::uint32_t> next(index->start.begin(), index->start.end() - 1);
    for (const auto& [at, drive] : found) index->drives[next[at]++] = drive;
    index->list = drives;
    return memo.Made(std::move(index), true, kArrayDrivesFields);
}

// Some data drive of the array's adapter (ATTR_VALUE_DRIVE_TYPE_* type) in the array's map
// satisfies test.
template <class Test>
bool AnyDriveOfArray(Schema::Array& array, const PhysicalDriveMap& map, const char* driveType,
                     Test test) {
    // No drive is in an empty map: nothing to search for.
    if (map.IsEmpty()) return false;
    Core::DevicePtr adapter = Schema::FindOwningAdapter(array.GetSelf());
    if (!adapter) return false;
    // The type is compared first, so test sees only drives of the wanted type that the adapter
    // still reaches. Reachability is asked for each drive because the shared list may be older
    // than this call.
    const auto check = [&](Schema::PhysicalDrive& drive) {
        return drive.AttributeEquals(ATTR_NAME_DRIVE_TYPE, driveType) &&
               Core::TypeSnapshot::IsReachedFrom(drive, *adapter) && test(drive);
    };
    // The adapter's drives are found once for the reenumeration, not once per array.
    const auto list = Core::TypeSnapshot::Of(adapter, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    const auto drives = ArrayDrivesOf(adapter, list);
    for (std::size_t index = 0; index < drives->Indexes(); ++index) {
        const std::uint32_t begin = drives->start[index], end = drives->start[index + 1];
        // Several drives can share an index, so every drive of a range is tried until one
        // satisfies the test.
        if (begin == end || !map.IsBitSet(index)) continue;
        for (std::uint32_t k = begin; k < end; ++k)
            if (check(*drives->drives[k])) return true;
    }
    return false;
}

// Searches for a spare that is too small and negates the answer, so an array without spares
// passes. After a failed drive pass the published size is 0 and no spare can fall below it.
bool AreSpareDrivesLargeEnough(Schema::Array& array) {
    const auto need = static_cast<std::uint64_t>(Common::ParseInt64Value(
        array.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE)));
    return !AnyDriveOfArray(array, array.GetSpareDriveMap(), ATTR_VALUE_DRIVE_TYPE_SPARE,
                            [&](Schema::PhysicalDrive& spare) {
                                // A spare whose size is not known is not held against the array.
                                if (!spare.HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) return false;
                                std::uint64_t blocks = 0;
                                Common::ParseUInt64(
                                    blocks, spare.GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
                                return blocks < need;
                            });
}

// The order of the tests is the priority of the statuses, as only the first match is published: an
// array with both a failed drive and gaps reports the failed drive. A controller waiting for a
// password comes before everything, and a logical drive's own failure is reported only when
// nothing above it applies.
std::string ArrayStatus(Schema::Array& array, bool driveDataMissing, bool sparesOk,
                        const SpaceFlags& flags) {
    const Core::DevicePtr owner = Schema::FindOwningController(array.GetSelf());
    if (owner &&
        owner->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        return ATTR_VALUE_STATUS_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD;
    if (owner && owner->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED))
        return ATTR_VALUE_STATUS_CBE_WAITING_ON_CONTROLLER_PASSWORD;
    // Two sources are joined: the array's own map of failed drives, and a data drive whose
    // identify data the drive pass could not use.
    if (!array.GetFailedDriveMap().IsEmpty() || driveDataMissing)
        return ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE;
    if (flags.erasing) return ATTR_VALUE_STATUS_HAS_ERASING_DRIVE;
    // Read from the attribute that the gap walk set in this pass; the space pass clears it at its
    // start, so this must run after that pass.
    if (array.AttributeEquals(ATTR_NAME_ARRAY_HAS_GAPS, ATTR_VALUE_ARRAY_HAS_GAPS_TRUE))
        return ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS;
    if (!sparesOk) return ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL;
    if (flags.initializing) return ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE;
    if (flags.sedQualification) return ATTR_VALUE_STATUS_HAS_LOGICAL_DRIVE_WITH_SED_QUAL_STATUS;
    if (flags.logicalDriveFailed) return flags.failedStatus;
    return ATTR_VALUE_STATUS_OK;
}

// The two attributes follow different rules. The predictive spare one is touched only while the
// adapter has that rebuild mode enabled, and then says TRUE or FALSE; the boot connector one is
// published every time.
void PublishPredictiveSpareAndBootConnector(Schema::Array& array) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array.GetSelf());
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    if (adapter && adapter->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                            ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED)) {
        const bool failed =
            AnyDriveOfArray(array, data, ATTR_VALUE_DRIVE_TYPE_DATA, [](Schema::PhysicalDrive& d) {
                return d.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA);
            });
        PublishText(array, ATTR_NAME_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD,
                    failed ? ATTR_VALUE_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD_TRUE
                           : ATTR_VALUE_HAS_FAILED_DRIVES_FROM_PREDICTIVE_SPARE_REBUILD_FALSE);
    }
    const bool onBoot =
        AnyDriveOfArray(array, data, ATTR_VALUE_DRIVE_TYPE_DATA, [](Schema::PhysicalDrive& d) {
            return d.IsAttributeTrue(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR);
        });
    PublishText(array, ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR,
                onBoot ? ATTR_VALUE_ARRAY_ON_BOOT_CONNECTOR_TRUE
                       : ATTR_VALUE_ARRAY_ON_BOOT_CONNECTOR_FALSE);
}

void PublishArrayDrive(Schema::Array& array) {
    if (!array.HasAssociation(ASSOCIATION_DATA_DRIVE)) return;
    const Common::shared_ptr<Core::DeviceAssociation> association =
        array.GetAssociation(ASSOCIATION_DATA_DRIVE);
    // The empty range is ruled out before the first element is read. An array without an
    // associated data drive keeps whatever value it had.
    if (!association || association->DevicesBegin() == association->DevicesEnd()) return;
    const Core::DevicePtr first = *association->DevicesBegin();
    if (first)
        PublishText(array, ATTR_NAME_ARRAY_DRIVE, first->GetAttributeString(ATTR_NAME_ARRAY_DRIVE));
}

// Folds the types of the logical drives into one array type, then checks that a mirror set really
// has its other half. A cache array is left alone, with its present type attribute.
void PublishArrayType(Schema::Array& array) {
    if (Schema::IsCacheArray(array)) return;
    array.RemoveAttribute(ATTR_NAME_ARRAY_TYPE);
    std::string type = ATTR_VALUE_ARRAY_TYPE_DATA;
    bool mirrorSeen = false;
    bool first = true;
    for (auto child = array.ChildrenBegin(); child != array.ChildrenEnd(); ++child) {
        const Core::DevicePtr& device = *child;
        if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            continue;
        // A logical drive without a type settles the array as DATA at once, and the children after
        // it are not looked at.
        if (!device->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE)) {
            type = ATTR_VALUE_ARRAY_TYPE_DATA;
            break;
        }
        const std::string t = device->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_TYPE);
        // The first logical drive sets the starting type and later ones can only change it in the
        // ways listed below. A type not named here leaves DATA in place.
        if (first) {
            if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) {
                type = ATTR_VALUE_ARRAY_TYPE_DATA;
            } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY) {
                type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY;
                mirrorSeen = true;
            } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP) {
                type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
            } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN) {
                type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
            } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE) {
                type = ATTR_VALUE_ARRAY_TYPE_CACHE;
            }
            first = false;
            continue;
        }
        const bool isOrphan = type == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
        const bool isBackup = type == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
        const bool isPrimary = type == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY;
        // An orphaned backup outranks a backup, and both outrank the rest. A primary after a plain
        // data drive gives DATA but remembers the mirror, whereas a data drive after a primary
        // matches no branch and leaves the primary type standing.
        if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN && !isOrphan) {
            type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
        } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP && !isBackup &&
                   !isOrphan) {
            type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
        } else if (t == ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY && !isPrimary &&
                   !isBackup && !isOrphan) {
            type = ATTR_VALUE_ARRAY_TYPE_DATA;
            mirrorSeen = true;
        }
    }

    const bool isPrimary = type == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY;
    const bool isBackup = type == ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP;
    // Plain data arrays skip this part. An array that mixes data with a primary enters with mirror
    // false, so its logical drives are all reset below without a search for a partner.
    if ((mirrorSeen && type == ATTR_VALUE_ARRAY_TYPE_DATA) || isPrimary || isBackup) {
        bool mirror = isPrimary || isBackup;
        const Schema::DeviceHandleList lds = Schema::FindLogicalDrives(array.GetSelf());
        if (mirror && !lds.Empty()) {
            // Only the first logical drive's partner is looked up, and the arrays count as halves
            // of one set when they hold equally many logical drives: 2 against 2 stays a mirror, 2
            // against 1 does not. Without a partner m stays 0 and never equals the non-empty list.
            const Core::DevicePtr partner = FindPartnerLogicalDrive(*lds.begin());
            std::size_t m = 0;
            if (partner) m = Schema::FindLogicalDrives(partner->GetParent()).Size();
            mirror = m == lds.Size();
        }
        if (!mirror) {
            // A backup that lost its other half becomes an orphan; a primary becomes ordinary
            // data. The logical drives are rewritten as well, so that they agree with the type
            // published for their array.
            const char* ldType = ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA;
            if (isBackup) {
                type = ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
                ldType = ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN;
            } else {
                type = ATTR_VALUE_ARRAY_TYPE_DATA;
            }
            for (const Core::DevicePtr& ld : lds)
                ld->SetAttribute(ATTR_NAME_LOGICAL_DRIVE_TYPE, Core::AttributeValue(ldType));
        }
    }
    PublishText(array, ATTR_NAME_ARRAY_TYPE, type);
}

}  // namespace

// Finds the logical drive whose signature equals the other-half signature of the given one. The
// match is tested in this direction only. A drive lacking either signature, one without an
// adapter, or one with no match gives null, which callers must expect.
Core::DevicePtr FindPartnerLogicalDrive(Core::DevicePtr drive) {
    if (!drive || !drive->HasAttribute(ATTR_NAME_SIGNATURE) ||
        !drive->HasAttribute(ATTR_NAME_SIGNATURE_OTHER))
        return Core::DevicePtr();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(drive->GetParent());
    if (!adapter) return Core::DevicePtr();
    // Each logical drive asks: the adapter's logical drives are found once for the reenumeration.
    const std::string signature = drive->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER);
    // Held here: without a reenumeration's scope the list has no other owner.
    const auto drives = Core::TypeSnapshot::Of(adapter, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    for (const Core::DevicePtr& candidate : *drives)
        if (candidate->AttributeEquals(ATTR_NAME_SIGNATURE, signature) &&
            Core::TypeSnapshot::IsReachedFrom(*candidate, *adapter))
            return candidate;
    return Core::DevicePtr();
}

ReadArrayInfo::ReadArrayInfo() : Core::DeviceOperation(15) {}

ReadArrayInfo::~ReadArrayInfo() = default;

// An ordinary pass depends on its order: the drive pass supplies the sizes that the space pass and
// the spare check read back, and the status comes after all three. The register-write phase leaves
// these values alone and settles the array type, which looks at the logical drives' types and is
// not published in the ordinary pass.
Core::OperationReturn ReadArrayInfo::visit(Schema::Array& array) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    const Common::shared_ptr<Core::ReenumerateContext> context = GetReenumerateContext();
    if (context && context->IsRegisterWritePhase()) {
        PublishArrayType(array);
    } else {
        SpaceFlags flags;
        const bool driveDataMissing = !PublishArrayDriveInformation(array, flags.erasing);
        PublishArrayLabel(array);
        // The returned bool is not needed here, because a failed logical drive reaches ArrayStatus
        // through flags.
        PublishArraySpaceAndLayout(array, driveDataMissing, flags, result);
        const bool sparesOk = AreSpareDrivesLargeEnough(array);
        // After a failed logical drive read the flags are incomplete, so the status attribute is
        // left as it was and the failure travels in the result.
        if (result.IsSuccess())
            PublishText(array, ATTR_NAME_STATUS,
                        ArrayStatus(array, driveDataMissing, sparesOk, flags));
        PublishPredictiveSpareAndBootConnector(array);
    }
    // Runs in both phases, since it needs only the association with the data drives.
    PublishArrayDrive(array);
    return result;
}

}  // namespace Operations
