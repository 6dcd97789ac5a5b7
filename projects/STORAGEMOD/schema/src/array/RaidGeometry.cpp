/*
 * Works out data-drive counts, group widths and sizes for RAID layouts. The free functions depend
 * on their arguments alone, while the LogicalDrive "ForConfig" members first let
 * NormalizeRaidArguments fill missing inputs from the drive and its array, then call the matching
 * free function. FitsTransformationCache builds on those members to weigh a layout change against
 * the controller's cache. Large 64-bit products stop at the maximum instead of wrapping, so an
 * oversized result cannot look small.
 */
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"

#include <limits>
#include <numeric>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Arithmetic on 16-bit counts is done in int, so a result below zero arrives here negative and
// wraps: 0 - 1 becomes 65535.
std::uint16_t U16(int value) {
    return static_cast<std::uint16_t>(value);
}

// a x b, or the largest value when the product does not fit.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    // Dividing the limit tests for overflow without causing it; a is checked first because it is
    // the divisor.
    if (a != 0 && b > kMax64 / a) return kMax64;
    return a * b;
}

// Least common multiple, or the largest value when it does not fit (never 0 for non-zero inputs).
std::uint64_t LeastCommonMultiple(std::uint64_t a, std::uint64_t b) {
    // Dividing before multiplying keeps the intermediate value small: for 4 and 6 it is 4 / 2 * 6
    // = 12. At least one input must be non-zero, or the divisor is 0.
    return SaturatingProduct(a / std::gcd(a, b), b);
}

bool Is(const std::string& level, const char* key) {
    return level == key;
}

}  // namespace

// For most levels d is written before the count is judged, so a false answer can still leave a
// usable number: RAID 5 with 2 drives sets d to 1 and returns false. Only RAID 50 and 60 read g.
bool ValidateRaidDriveCount(std::string level, std::uint16_t n, std::uint16_t g, std::uint16_t& d) {
    if (Is(level, ATTR_VALUE_RAID_0)) {
        d = n;
        return n >= 1;
    }
    if (Is(level, ATTR_VALUE_RAID_1)) {
        d = U16(n / 2);
        return n == 2;
    }
    if (Is(level, ATTR_VALUE_RAID_1TVL)) {
        d = U16(n / 3);
        return n == 3;
    }
    if (Is(level, ATTR_VALUE_RAID_10)) {
        d = U16(n / 2);
        return n >= 4 && n % 2 == 0;
    }
    if (Is(level, ATTR_VALUE_RAID_10TVL)) {
        d = U16(n / 3);
        return n >= 6 && n % 3 == 0;
    }
    if (Is(level, ATTR_VALUE_RAID_4) || Is(level, ATTR_VALUE_RAID_5)) {
        d = U16(n - 1);
        return n >= 3;
    }
    if (Is(level, ATTR_VALUE_RAID_50)) {
        // g >= 2 stands before the remainder and the division, so a zero group count never
        // divides. 12 drives in 3 groups pass with 4 drives each and leave 12 - 3 = 9 data drives.
        const bool valid = n >= 6 && g >= 2 && n % g == 0 && n / g >= 3;
        if (valid) d = U16(n - g);
        return valid;
    }
    if (Is(level, ATTR_VALUE_RAID_51)) {
        // Half the drives mirror the other half, and one drive of a half goes to parity: 8 drives
        // give 8 / 2 - 1 = 3.
        d = U16(n / 2 - 1);
        return n >= 6 && n % 2 == 0;
    }
    if (Is(level, ATTR_VALUE_RAID_6)) {
        d = U16(n - 2);
        return n >= 4;
    }
    if (Is(level, ATTR_VALUE_RAID_60)) {
        // Each group gives up two drives, so 16 drives in 2 groups of 8 leave 16 - 4 = 12.
        const bool valid = n >= 8 && g >= 2 && n % g == 0 && n / g >= 4;
        if (valid) d = U16(n - 2 * g);
        return valid;
    }
    if (Is(level, ATTR_VALUE_RAID_61)) {
        d = U16(n / 2 - 2);
        return n >= 8 && n % 2 == 0;
    }
    return false;  // RAID 1E and every other text
}

std::uint16_t RaidDataDriveCount(std::uint16_t n, std::string level, std::uint16_t g) {
    std::uint16_t d = 0;
    // The verdict is dropped on purpose of the contract: RAID 6 with 3 drives is no valid layout,
    // yet 1 is returned. Callers that need validity must ask ValidateRaidDriveCount.
    ValidateRaidDriveCount(std::move(level), n, g, d);
    return d;
}

std::int64_t RaidDataDrivesPerGroup(std::uint16_t n16, std::string level, std::uint16_t g16) {
    const std::int32_t n = n16;
    const std::int32_t g = g16;
    if (Is(level, ATTR_VALUE_RAID_0)) return n;
    if (Is(level, ATTR_VALUE_RAID_1) || Is(level, ATTR_VALUE_RAID_10)) return n / 2;
    if (Is(level, ATTR_VALUE_RAID_5)) return n - 1;
    // 12 drives in 3 groups give (12 - 3) / 3 = 3. Without groups the test fails and the level
    // falls through to the final 0 instead of dividing by zero.
    if (Is(level, ATTR_VALUE_RAID_50) && g != 0) return (n - g) / g;
    if (Is(level, ATTR_VALUE_RAID_6)) return n - 2;
    if (Is(level, ATTR_VALUE_RAID_60) && g != 0) return (n - 2 * g) / g;
    if (Is(level, ATTR_VALUE_RAID_1TVL) || Is(level, ATTR_VALUE_RAID_10TVL)) return n / 3;
    return 0;
}

std::uint64_t RaidGroupWidth(std::uint16_t n, std::string level, std::uint16_t g) {
    const bool mirror = Is(level, ATTR_VALUE_RAID_1) || Is(level, ATTR_VALUE_RAID_10);
    const bool triple = Is(level, ATTR_VALUE_RAID_1TVL) || Is(level, ATTR_VALUE_RAID_10TVL);
    const bool stripe = Is(level, ATTR_VALUE_RAID_0);
    std::uint64_t width = 0;
    // A mirror or stripe ignores g, so its divisor becomes 1; other levels divide by it. RAID 60
    // with 16 drives in 2 groups gives 8.
    std::uint64_t divisor = stripe ? 1 : g;
    if (n != 0) {
        width = mirror ? n / 2u : triple ? n / 3u : n;
        if (mirror || triple || stripe) divisor = 1;
    }
    // A zero group count is told apart by level: 6 drives give 0 for RAID 50 but 6 for RAID 5.
    if (Is(level, ATTR_VALUE_RAID_50) || Is(level, ATTR_VALUE_RAID_60))
        return divisor == 0 ? 0 : width / divisor;
    return divisor == 0 ? width : width / divisor;
}

namespace Schema {

std::uint64_t LogicalDrive::ComputeSizeBlocks(
    std::uint64_t availableBlocks, std::uint16_t driveCount, std::uint16_t stripeSizeBlocks,
    std::uint16_t dataDriveCount, std::uint8_t sectorsPerTrack, bool largeVolumesSupported) {
    // The first two values are divisors below, and a track without sectors has no geometry to
    // round to.
    if (driveCount == 0 || stripeSizeBlocks == 0 || sectorsPerTrack == 0) return 0;
    // Example: 4000400 blocks on 4 drives are 1000100 each; with 256-block stripes 164 are left
    // over, so 3 data drives give 999936 * 3 + 164 = 2999972. At 32 sectors that rounds down to
    // 367 cylinders of 8160, or 2994720.
    const std::uint64_t perDrive = availableBlocks / driveCount;
    const std::uint64_t partial = perDrive % stripeSizeBlocks;
    // Whole stripes on every data drive, plus the partial stripe; kept whole rather than wrapped.
    std::uint64_t size = SaturatingProduct(perDrive - partial, dataDriveCount);
    size = size > kMax64 - partial ? kMax64 : size + partial;
    // Whole cylinders of 255 heads while the size is addressable by cylinder, head and sector.
    const std::uint64_t cylinder = std::uint64_t{sectorsPerTrack} * 255;
    // Each limit equals 65535 cylinders of its geometry: 8160 * 65535 and 16065 * 65535. Below it
    // the size is rounded down, so less than one cylinder becomes 0; from the limit up it stays
    // unrounded.
    if ((sectorsPerTrack == 32 && size < 534765600ull) ||
        (sectorsPerTrack == 63 && size < 1052819775ull))
        size = cylinder * (size / cylinder);
    // The cap comes last, so a capped size need not be a whole number of cylinders.
    if (!largeVolumesSupported && size > 0xFFFFFFFFull) size = 0xFFFFFFFFull;
    return size;
}

// Replaces the markers for a missing input in place: 0 drives, an empty level, 0xFFFF groups. A g
// of 0 is a real value and is kept. n stays 0 when the parent is not an Array.
void LogicalDrive::NormalizeRaidArguments(std::uint16_t& n, std::string& level, std::uint16_t& g) {
    if (n == 0)
        if (auto* array = dynamic_cast<Array*>(GetParent().Get()))
            n = static_cast<std::uint16_t>(array->GetDataDriveMap().CountSetBits());
    if (level.empty()) level = GetAttributeString(ATTR_NAME_RAID);
    if (g == 0xFFFF) {
        g = 0;
        if (HasAttribute(ATTR_NAME_PARITY_GROUP_COUNT))
            g = Common::StringToUInt16(GetAttributeString(ATTR_NAME_PARITY_GROUP_COUNT));
    }
}

std::uint64_t LogicalDrive::RaidGroupWidthForConfig(std::uint16_t n, std::string level,
                                                    std::uint16_t g) {
    // The parameters are copies, so filling them in does not reach the caller.
    NormalizeRaidArguments(n, level, g);
    return RaidGroupWidth(n, level, g);
}

std::uint16_t LogicalDrive::RaidDataDriveCountForConfig(std::uint16_t n, std::string level,
                                                        std::uint16_t g) {
    NormalizeRaidArguments(n, level, g);
    std::uint16_t d = 0;
    // The verdict is not passed on; d stays 0 for a level that writes none.
    ValidateRaidDriveCount(level, n, g, d);
    return d;
}

std::int64_t LogicalDrive::RaidDataDrivesPerGroupForConfig(std::uint16_t n, std::string level,
                                                           std::uint16_t g) {
    NormalizeRaidArguments(n, level, g);
    return RaidDataDrivesPerGroup(n, level, g);
}

bool LogicalDrive::FitsTransformationCache(std::uint16_t n, std::string level, std::uint16_t g,
                                           std::uint64_t newStripeSizeKB) {
    const auto stripe = static_cast<std::uint64_t>(
        Common::ParseInt64Value(GetAttributeString(ATTR_NAME_STRIPE_SIZE_KB)));
    // Without an array controller above there is no transformation memory to ask.
    auto* controller = dynamic_cast<ArrayController*>(FindOwningController(GetSelf()).Get());
    if (controller == nullptr) return false;
    const std::uint64_t cache = controller->GetTransformationCacheSize();
    // A new size of 0, or one equal to the present size, means the stripe size does not change,
    // and the test after this block applies.
    if (newStripeSizeKB != 0 && newStripeSizeKB != stripe) {
        std::uint64_t before = SaturatingProduct(RaidDataDriveCountForConfig(), stripe);
        std::uint64_t after =
            SaturatingProduct(RaidDataDriveCountForConfig(n, level, g), newStripeSizeKB);
        // A zero would make the divisor in LeastCommonMultiple 0 when both are zero, so each is
        // raised to 1.
        if (before == 0) before = 1;
        if (after == 0) after = 1;
        // The cache must hold a stretch that ends on a full stripe of both layouts: 3 data drives
        // * 256 = 768 and 4 * 128 = 512 meet at 1536.
        return LeastCommonMultiple(before, after) <= cache;
    }
    // With the stripe size unchanged, one full stripe of the requested layout must fit: 4 data
    // drives * 256 = 1024.
    return SaturatingProduct(RaidDataDriveCountForConfig(n, level, g), stripe) <= cache;
}

}  // namespace Schema
