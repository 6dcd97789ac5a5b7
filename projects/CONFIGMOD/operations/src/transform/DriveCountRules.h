// The drive-count arithmetic the array transformations share: how few data drives a logical drive
// keeps, in which steps drives leave it, the blocks the logical drives of an array need on a new
// drive count, and whether the array's spares still cover the data drives that stay.
//
// Levels are ATTR_VALUE_RAID_* texts. A RAID 50 or 60 logical drive without a usable parity-group
// count (absent or 0) has no valid minimum: it reports 65535 and is never offered a shrink; no
// rule divides by a zero count. Block sums saturate at the largest 64-bit value rather than wrap.
//
// Thread-safety: reads the device tree; callers hold the tree mutex (as operations do).
#pragma once

#include <cstdint>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {
class Array;
}

namespace Operations {

// The least common multiple with 0 taken as 1 on either side (saturating).
std::uint64_t LcmOfCounts(std::uint64_t a, std::uint64_t b);

// The fewest data drives the logical drive works on: 1 for RAID 0, 2 for RAID 1 and 10, 3 for RAID
// 5 and the triple mirrors, 4 for RAID 6, 3 (RAID 50) or 4 (RAID 60) per parity group, or two
// groups of the present width when removeParityGroups; 65535 for any other level.
std::uint16_t GetMinimumDataDrives(const Common::shared_ptr<Core::Device>& logicalDrive,
                                   std::uint16_t dataDrives, bool removeParityGroups);
// The step in which data drives may leave: 2 for RAID 1 and 10, 3 for the triple mirrors, the
// group count (one drive from every group) or the group width (removeParityGroups) for RAID 50
// and 60, else 1; 0 when a grouped level has no group count.
std::uint16_t GetDataDriveIncrement(const Common::shared_ptr<Core::Device>& logicalDrive,
                                    std::uint16_t dataDrives, bool removeParityGroups);
// The blocks, all drives together, the array's logical drives need once laid over newDrives data
// drives (current: currentDrives).
std::uint64_t GetRequiredArrayBlocks(const Common::shared_ptr<Core::Device>& array,
                                     std::uint16_t currentDrives, std::uint16_t newDrives,
                                     bool removeParityGroups);
// Why taking `removed` of the array's `dataDrives` data drives is refused, or null: fewer left
// than a logical drive needs or a count off its steps
// (ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS), or too little room left for
// the logical drives' blocks (..._NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE).
const char* ShrinkCountRefusal(const Common::shared_ptr<Core::Device>& array,
                               std::uint64_t dataDrives, std::uint64_t removed,
                               bool removeParityGroups);
// Some logical drive of the array is RAID 50 or RAID 60.
bool ArrayHasParityGroups(const Common::shared_ptr<Core::Device>& array);
// No spare of the array is smaller than the smallest data drive left once removed go.
bool SparesFitRemainingDataDrives(Schema::Array& array,
                                  const Common::shared_ptr<Core::Device>& adapter,
                                  const DriveMap& removed);

}  // namespace Operations
