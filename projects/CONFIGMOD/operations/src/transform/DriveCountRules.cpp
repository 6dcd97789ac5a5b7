#include "CONFIGMOD/operations/src/transform/DriveCountRules.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"

namespace Operations {

namespace {

constexpr std::uint64_t kCountBlocksMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t CountRulesProduct(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kCountBlocksMax / a) return kCountBlocksMax;
    return a * b;
}

std::uint64_t CountRulesSum(std::uint64_t a, std::uint64_t b) {
    return b > kCountBlocksMax - a ? kCountBlocksMax : a + b;
}

// n x ceil(u / data): the blocks of u usable blocks striped over n drives of which data carry it.
std::uint64_t StripedOver(std::uint64_t u, std::int64_t n, std::int64_t data) {
    if (n <= 0 || data <= 0) return kCountBlocksMax;
    const auto d = static_cast<std::uint64_t>(data);
    return CountRulesProduct(static_cast<std::uint64_t>(n), u / d + (u % d != 0 ? 1 : 0));
}

bool IsGroupedLevel(const std::string& level) {
    return level == ATTR_VALUE_RAID_50 || level == ATTR_VALUE_RAID_60;
}

std::uint16_t GroupCountOf(const Core::Device& logicalDrive) {
    return logicalDrive.GetAttributeAsUInt16(ATTR_NAME_PARITY_GROUP_COUNT);
}

}  // namespace

std::uint64_t LcmOfCounts(std::uint64_t a, std::uint64_t b) {
    if (a == 0) a = 1;
    if (b == 0) b = 1;
    const std::uint64_t g = std::gcd(a, b);
    return CountRulesProduct(a / g, b);
}

std::uint16_t GetMinimumDataDrives(const Common::shared_ptr<Core::Device>& logicalDrive,
                                   std::uint16_t dataDrives, bool removeParityGroups) {
    if (!logicalDrive) return 0xFFFF;
    const std::string level = logicalDrive->GetAttributeString(ATTR_NAME_RAID);
    if (level == ATTR_VALUE_RAID_0) return 1;
    if (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10) return 2;
    if (level == ATTR_VALUE_RAID_5 || level == ATTR_VALUE_RAID_1TVL ||
        level == ATTR_VALUE_RAID_10TVL)
        return 3;
    if (level == ATTR_VALUE_RAID_6) return 4;
    if (IsGroupedLevel(level)) {
        const std::uint32_t g = GroupCountOf(*logicalDrive);
        if (g == 0) return 0xFFFF;
        const std::uint32_t minimum =
            removeParityGroups ? 2 * (dataDrives / g) : (level == ATTR_VALUE_RAID_50 ? 3 : 4) * g;
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(minimum, 0xFFFF));
    }
    return 0xFFFF;
}

std::uint16_t GetDataDriveIncrement(const Common::shared_ptr<Core::Device>& logicalDrive,
                                    std::uint16_t dataDrives, bool removeParityGroups) {
    if (!logicalDrive) return 1;
    const std::string level = logicalDrive->GetAttributeString(ATTR_NAME_RAID);
    if (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10) return 2;
    if (level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL) return 3;
    if (IsGroupedLevel(level)) {
        const std::uint16_t g = GroupCountOf(*logicalDrive);
        if (g == 0) return 0;
        return removeParityGroups ? static_cast<std::uint16_t>(dataDrives / g) : g;
    }
    return 1;
}

std::uint64_t GetRequiredArrayBlocks(const Common::shared_ptr<Core::Device>& array,
                                     std::uint16_t currentDrives, std::uint16_t newDrives,
                                     bool removeParityGroups) {
    std::uint64_t sum = 0;
    const std::int64_t n = newDrives;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        const std::string level = ld->GetAttributeString(ATTR_NAME_RAID);
        const std::uint64_t u = ld->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
        std::uint64_t need = 0;
        if (level == ATTR_VALUE_RAID_0) {
            need = u;
        } else if (level == ATTR_VALUE_RAID_1 || level == ATTR_VALUE_RAID_10) {
            need = CountRulesProduct(2, u);
        } else if (level == ATTR_VALUE_RAID_1TVL || level == ATTR_VALUE_RAID_10TVL) {
            need = CountRulesProduct(3, u);
        } else if (level == ATTR_VALUE_RAID_5) {
            need = StripedOver(u, n, n - 1);
        } else if (level == ATTR_VALUE_RAID_6) {
            need = StripedOver(u, n, n - 2);
        } else if (IsGroupedLevel(level)) {
            std::int64_t g = GroupCountOf(*ld);
            if (removeParityGroups && g != 0) {
                const std::int64_t width = currentDrives / g;
                g = width != 0 ? n / width : 0;
            }
            // Without groups there is no layout: no drive count holds it.
            need = g == 0 ? kCountBlocksMax
                          : StripedOver(u, n, n - (level == ATTR_VALUE_RAID_50 ? g : 2 * g));
        }
        sum = CountRulesSum(sum, need);
    }
    return sum;
}

const char* ShrinkCountRefusal(const Common::shared_ptr<Core::Device>& array,
                               std::uint64_t dataDrives, std::uint64_t removed,
                               bool removeParityGroups) {
    const auto d = static_cast<std::uint16_t>(dataDrives);
    std::uint64_t keep = 1, step = 1, need = 0;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        keep = std::max<std::uint64_t>(keep, GetMinimumDataDrives(ld, d, removeParityGroups));
        step = LcmOfCounts(step, GetDataDriveIncrement(ld, d, removeParityGroups));
        need = CountRulesSum(need, ld->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS));
    }
    if (removed > dataDrives || dataDrives - removed < keep ||
        removed > step * ((dataDrives > keep ? dataDrives - keep : 0) / step) ||
        removed % step != 0)
        return ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS;
    const std::uint64_t perDrive =
        array ? (array->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE) -
                 std::min(array->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE),
                          array->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE)))
              : 0;
    if (CountRulesProduct(perDrive, dataDrives - removed) < need)
        return ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE;
    return nullptr;
}

bool ArrayHasParityGroups(const Common::shared_ptr<Core::Device>& array) {
    for (const auto& ld : Schema::FindLogicalDrives(array))
        if (IsGroupedLevel(ld->GetAttributeString(ATTR_NAME_RAID))) return true;
    return false;
}

bool SparesFitRemainingDataDrives(Schema::Array& array,
                                  const Common::shared_ptr<Core::Device>& adapter,
                                  const DriveMap& removed) {
    if (!adapter) return true;
    std::uint64_t smallest = kCountBlocksMax;
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    const PhysicalDriveMap& spares = array.GetSpareDriveMap();
    for (const auto& device : Schema::FindPhysicalDrives(adapter)) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        if (!drive || !drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) continue;
        const std::uint64_t index = drive->GetDriveMapIndex();
        if (drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA) &&
            !removed.IsBitSet(index) && data.IsBitSet(index))
            smallest = std::min(smallest, drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS));
    }
    for (const auto& device : Schema::FindPhysicalDrives(adapter)) {
        auto* drive = dynamic_cast<Schema::PhysicalDrive*>(device.Get());
        if (!drive || !drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) continue;
        if (drive->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE) &&
            spares.IsBitSet(drive->GetDriveMapIndex()) &&
            drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) < smallest)
            return false;
    }
    return true;
}

}  // namespace Operations
