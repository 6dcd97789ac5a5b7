/*
 * Turns the raw CACHE_CONFIG_STATUS reply into memory sizes and a battery text, and answers which
 * controller models have special cache rules. ReadCacheMemory and GetBatteryStatus work only from
 * the reply passed in, while IsCacheUsable works from attributes, which must already be published
 * on the controller. Nothing here sends a command or changes the controller.
 */
#include "STORAGEMOD/operations/src/reads/controller/ControllerCache.h"

#include <bit>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

namespace Operations {

namespace {

// These constants hold the addresses of lookup functions, not fields: kShift() makes the call that
// yields the field's place, and Number then reads it from a reply.
constexpr auto kShift = &CatalogueField<"CACHE_CONFIG_STATUS", "bMemorySizeShiftFactor">;
constexpr auto kTotal = &CatalogueField<"CACHE_CONFIG_STATUS", "wTotalMemorySize">;
constexpr auto kRead = &CatalogueField<"CACHE_CONFIG_STATUS", "wReadCacheSize">;
constexpr auto kWrite = &CatalogueField<"CACHE_CONFIG_STATUS", "wWriteCacheSize">;
constexpr auto kNonBacked = &CatalogueField<"CACHE_CONFIG_STATUS", "wNonBatteryBackedMemorySize">;
constexpr auto kBatteryCount = &CatalogueField<"CACHE_CONFIG_STATUS", "wBatteryCount">;
constexpr auto kBoardPresent = &CatalogueField<"CACHE_CONFIG_STATUS", "bBoardPresent">;
constexpr auto kFailedBatteries = &CatalogueField<"CACHE_CONFIG_STATUS", "wFailedBatteries">;
constexpr auto kStatus = &CatalogueField<"CACHE_CONFIG_STATUS", "dwStatus">;
constexpr auto kDisableCode = &CatalogueField<"CACHE_CONFIG_STATUS", "wCacheDisableCode">;
constexpr auto kFixedLength = &CatalogueField<"CACHE_CONFIG_STATUS", "dwFixedStructureLength">;
constexpr auto kBatteryStatus = &CatalogueField<"CACHE_CONFIG_STATUS", "wBatteryStatus">;
constexpr auto kInstalledBatteries = &CatalogueField<"CACHE_CONFIG_STATUS", "wInstalledBatteries">;

// dwStatus bits 1 and 2: the cache is disabled, for now or for good.
constexpr std::uint32_t kCacheDisabled = 0x6;
// Disable codes of a battery or capacitor that is still charging.
constexpr std::uint16_t kLowBatteries = 1;
constexpr std::uint16_t kCapacitorChargeLow = 12;

struct Threshold {
    const char* name;
    float firmware;
};
constexpr Threshold kSurfaceAnalysisFirmware[] = {
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_041", 1.74f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_042", 1.74f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_043", 5.18f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_044", 5.18f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_045", 5.18f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_046", 5.18f},
    {"ATTR_VALUE_CONTROLLER_NAME_PERVAN_047", 2.02f},
};
constexpr const char* kNoCacheRatioModels[] = {
    "ATTR_VALUE_CONTROLLER_NAME_PERVAN_048",
    "ATTR_VALUE_CONTROLLER_NAME_PERVAN_049",
};

}  // namespace

const char* const CacheModels::kLargeCacheFirmwareModel = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_047";

// Names must match in full. The 0 for an unlisted model is a minimum that no firmware number of
// zero or more falls below.
float CacheModels::SurfaceAnalysisFirmware(const std::string& name) {
    for (const Threshold& row : kSurfaceAnalysisFirmware)
        if (name == row.name) return row.firmware;
    return 0;
}

bool CacheModels::SkipsCacheRatio(const std::string& name) {
    for (const char* model : kNoCacheRatioModels)
        if (name == model) return true;
    return false;
}

CacheMemory ReadCacheMemory(const CacheConfigStatusData& cacheStatus) {
    // The remainder keeps the shift between 0 and 31, since shifting by the full width of the type
    // or more is undefined in C++. A factor of 33 therefore shifts by 1.
    const std::uint64_t shift = kShift().Number(cacheStatus) % 32;
    // The reply's size is a small number scaled up by the shift: 512 with a factor of 10 becomes
    // 524288 KiB. The cast keeps the low 32 bits of the result.
    const auto sized = [&](const FieldPlace& field) {
        return static_cast<std::uint32_t>(field.Number(cacheStatus) << shift);
    };
    CacheMemory memory;
    memory.total = sized(kTotal());
    memory.read = sized(kRead());
    memory.write = sized(kWrite());
    memory.nonBacked = sized(kNonBacked());
    memory.backed = memory.total - memory.nonBacked;
    return memory;
}

bool IsCacheUsable(const Core::AttributeSource& controller) {
    // Cache operations must be supported in either case. After that, a controller marked as not
    // software RAID passes at once, and the cache board row is consulted only when that test
    // fails.
    return controller.AttributeEquals(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED,
                                      ATTR_VALUE_CACHE_OPERATIONS_SUPPORTED_TRUE) &&
           (controller.AttributeEquals(ATTR_NAME_IS_SOFTWARE_RAID,
                                       Rows::YesNo(ATTR_NAME_IS_SOFTWARE_RAID, false)) ||
            Rows::EqualsTrue(controller, ATTR_NAME_CACHE_BOARD_PRESENT));
}

std::string GetBatteryStatus(const CacheConfigStatusData& cacheStatus) {
    const std::uint64_t count = kBatteryCount().Number(cacheStatus);
    // The order of the tests sets the priority: no battery or board comes before a failed battery,
    // and a failed battery before a disabled cache or a low charge.
    if (count == 0 || kBoardPresent().Number(cacheStatus) == 0) return std::string();
    if (kFailedBatteries().Number(cacheStatus) != 0) return ATTR_VALUE_BATTERY_STATUS_FAILED;
    // Either bit is enough: 0x2, 0x4 and 0x6 all enter this branch. The disable code alone then
    // decides, and the charge map below is not looked at. Code 1 or 12 means still charging, while
    // another code leaves the battery text at OK.
    if (kStatus().Number(cacheStatus) & kCacheDisabled) {
        const std::uint64_t code = kDisableCode().Number(cacheStatus);
        return code == kLowBatteries || code == kCapacitorChargeLow
                   ? ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED
                   : ATTR_VALUE_BATTERY_STATUS_OK;
    }
    // Each set bit stands for one charged battery, so a map of binary 0011 counts as 2.
    const int charged = std::popcount(kBatteryStatus().Number(cacheStatus));
    // Beyond the installed-battery map the firmware says which batteries are fitted.
    const std::uint64_t fitted =
        kFixedLength().Number(cacheStatus) > kInstalledBatteries().offset
            ? static_cast<std::uint64_t>(std::popcount(kInstalledBatteries().Number(cacheStatus)))
            : count;
    // With two batteries fitted, a status map of 0001 gives 1 < 2, not fully charged, and 0011
    // gives OK. Only the totals are compared.
    return static_cast<std::uint64_t>(charged) < fitted
               ? ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED
               : ATTR_VALUE_BATTERY_STATUS_OK;
}

}  // namespace Operations
