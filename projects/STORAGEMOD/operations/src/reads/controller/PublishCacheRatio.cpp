/*
 * Publishes the default, current and overridden cache ratios as read_write texts in steps of five
 * percent. The default is worked out first, because it also serves as the current ratio while no
 * logical drive is configured. PublishCacheSizes calls this after it has set the
 * not-fully-battery-backed row, which DefaultRatio reads; calling it earlier would base the
 * default on an old value.
 */
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerCache.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerState.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

constexpr auto kDefaultPercentRead =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bDefaultPercentReadCache">;
constexpr auto kDefaultPercentWrite =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bDefaultPercentWriteCache">;
constexpr auto kRatioStatus = &CatalogueField<"CACHE_CONFIG_STATUS", "dwStatus">;
constexpr auto kOverriddenRead =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wOverriddenPostedReadMemoryMiB">;
constexpr auto kOverriddenWrite =
    &CatalogueField<"CACHE_CONFIG_STATUS", "wOverriddenPostedWriteMemoryMiB">;

constexpr char kRatioPrefix[] = "ATTR_VALUE_CACHE_RATIO_";
constexpr char kOverriddenPrefix[] = "ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_";

std::string RatioText(const char* prefix, std::uint8_t read, std::uint8_t write) {
    return prefix + Common::UInt8ToString(read) + "_" + Common::UInt8ToString(write);
}

// A write share off the five-percent steps is cut down to one, the read share taking the rest.
CacheRatio OnFivePercentSteps(CacheRatio ratio) {
    // Needed because reported percentages that already sum to 100 are passed on unrounded: 37/63
    // becomes 40/60. A write share already on a step leaves both numbers unchanged.
    if (ratio.writePercent % 5 != 0) {
        ratio.writePercent = static_cast<std::uint8_t>(ratio.writePercent / 5 * 5);
        ratio.readPercent = static_cast<std::uint8_t>(100 - ratio.writePercent);
    }
    return ratio;
}

// 100 - write / write, in 8 bits.
std::string RatioOfWrite(std::uint8_t write) {
    return RatioText(kRatioPrefix, static_cast<std::uint8_t>(100 - write), write);
}

std::string DefaultRatio(Schema::ArrayController& controller,
                         const CacheConfigStatusData& cacheStatus) {
    // The candidates are tried from weakest to strongest, each replacing the one before: 50/50,
    // the computed share for partly backed memory, then either 100/0 or the controller's own
    // default percentages.
    std::string ratio = ATTR_VALUE_CACHE_RATIO_50_50;
    if (controller.IsAttributeTrue(ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED)) {
        // 0 when there is no total to take a share of.
        auto write = static_cast<std::uint8_t>(
            static_cast<int>(GetDirEvizuRatioPercent(controller.GetSelf(), 1)));
        // Rounds down, never up, so the write share does not exceed the computed one: 47 becomes
        // 45 and gives 55_45.
        write = static_cast<std::uint8_t>(write - write % 5);
        ratio = RatioOfWrite(write);
    }
    const CacheMemory memory = ReadCacheMemory(cacheStatus);
    const auto defaultWrite = static_cast<std::uint8_t>(kDefaultPercentWrite().Number(cacheStatus));
    // With no memory outside the non-backed part there is nothing to hold writes, so this case is
    // tested first and beats any default percentages. It also holds when both sizes are 0.
    if (memory.total == memory.nonBacked)
        ratio = ATTR_VALUE_CACHE_RATIO_100_0;
    else if (kDefaultPercentRead().Number(cacheStatus) != 0 || defaultWrite != 0)
        ratio = RatioOfWrite(static_cast<std::uint8_t>(defaultWrite - defaultWrite % 5));
    return ratio;
}

// Share of part in sum, in percent on the five-percent steps.
std::uint8_t ShareOf(std::uint64_t part, std::uint64_t sum) {
    // The sum must not be 0; the caller returns before that can happen. The division truncates
    // before the rounding: 1024 of 3072 is 33 and becomes 35, while the other 2048 is 66 and
    // becomes 65.
    return Common::NearestMultipleOf5(static_cast<std::uint8_t>(part * 100 / sum));
}

}  // namespace

void PublishCacheRatio(Schema::ArrayController& controller, const IdentifyData& identify,
                       const CacheConfigStatusData& cacheStatus) {
    const std::string defaultRatio = DefaultRatio(controller, cacheStatus);
    controller.SetAttributeFromString(ATTR_NAME_DEFAULT_CACHE_RATIO, defaultRatio);
    std::string current = defaultRatio;
    // Without logical drives the reported sizes are not consulted and the current ratio repeats
    // the default.
    if (ConfiguredLogicalDriveCount(identify) != 0) {
        const CacheRatio ratio = OnFivePercentSteps(ComputeCacheRatio(cacheStatus));
        current = RatioText(kRatioPrefix, ratio.readPercent, ratio.writePercent);
    }
    controller.SetAttributeFromString(ATTR_NAME_CACHE_RATIO, current);

    // Removed before the early return below, so an override that has ended leaves no row behind.
    controller.RemoveAttribute(ATTR_NAME_CACHE_RATIO_OVERRIDDEN);
    const std::uint64_t read = kOverriddenRead().Number(cacheStatus);
    const std::uint64_t write = kOverriddenWrite().Number(cacheStatus);
    // The row needs the override flag and at least one non-zero size; the second test also keeps
    // ShareOf from dividing by zero.
    if ((kRatioStatus().Number(cacheStatus) & kSizesOverridden) == 0 || read + write == 0) return;
    const CacheRatio overridden =
        OnFivePercentSteps(CacheRatio{ShareOf(read, read + write), ShareOf(write, read + write)});
    controller.SetAttributeFromString(
        ATTR_NAME_CACHE_RATIO_OVERRIDDEN,
        RatioText(kOverriddenPrefix, overridden.readPercent, overridden.writePercent));
}

}  // namespace Operations
