/*
 * Publishes the cache sizes in blocks and in KiB, the parity errors, the battery-backed state and
 * the transformation cache size, then hands over to PublishCacheRatio. Sizes come from one
 * ReadCacheMemory result, while battery status, firmware version, controller name and
 * transformation support are read from the controller and so must be set before this runs. The
 * order inside matters too: the not-fully-backed row is written first and then read back by the
 * ratio step and by the last row.
 */
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerCache.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Operations {

namespace {

constexpr auto kParityReadErrors = &CatalogueField<"CACHE_CONFIG_STATUS", "wParityReadErrors">;
constexpr auto kParityWriteErrors = &CatalogueField<"CACHE_CONFIG_STATUS", "wParityWriteErrors">;
constexpr auto kPercentRead = &CatalogueField<"CACHE_CONFIG_STATUS", "bPercentReadCache">;
constexpr auto kPercentWrite = &CatalogueField<"CACHE_CONFIG_STATUS", "bPercentWriteCache">;
constexpr auto kSizesBatteryCount = &CatalogueField<"CACHE_CONFIG_STATUS", "wBatteryCount">;
constexpr auto kControllerFlags = &CatalogueField<"IDENTIFY_CONTROLLER", "bControllerFlags">;
constexpr auto kMiscFlags1 = &CatalogueField<"SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", "bFlags1">;

// Percentages that add up to this or more leave no room for separate read and write rows.
constexpr unsigned kPercentagesWhole = 99;
// The transformation cache in blocks without the firmware's large-cache support.
constexpr std::uint32_t kTransformationBlocksCap = 65535;

// Answers two separate questions: whether surface analysis needs newer firmware, and whether the
// transformation cache may exceed the block cap.
struct FirmwareChecks {
    bool surfaceAnalysisUpdate = false;
    bool largeTransformationCache = false;
};

// What the firmware version allows; both false without a firmware version or controller name.
FirmwareChecks CheckFirmware(const Schema::ArrayController& controller,
                             const IdentifyData& identify, const FeaturePageData& featurePages,
                             bool featurePagesSupported) {
    FirmwareChecks checks;
    // Without both attributes there is nothing to compare, so the caller applies the block cap and
    // reports that no update is required.
    if (!controller.HasAttribute(ATTR_NAME_FIRMWARE_VERSION) ||
        !controller.HasAttribute(ATTR_NAME_CONTROLLER_NAME))
        return checks;
    // Narrowed to float, the type of the needed version below, so that equal decimal versions can
    // compare equal; a double made from the same text may differ slightly from the float.
    const auto version = static_cast<float>(
        Common::StringToDouble(controller.GetAttributeString(ATTR_NAME_FIRMWARE_VERSION)));
    const std::string name = controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME);
    // With feature pages, bit 1 of the page's flags alone decides, and a page without that data
    // means no support. The model and version exception applies just to the identify path.
    if (featurePagesSupported) {
        const FeaturePageView misc(featurePages, 0x0C, 0x01);
        checks.largeTransformationCache = misc.HasData(0) && (misc.Number(kMiscFlags1()) & 0x02);
    } else {
        // The identify bit is not enough by itself: the controller must also support cache
        // operations or powerless transformation.
        checks.largeTransformationCache =
            (kControllerFlags().Number(identify) & 0x04) &&
            (controller.IsAttributeTrue(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) ||
             controller.IsPowerlessTransformationSupported());
        if (name == CacheModels::kLargeCacheFirmwareModel &&
            version < CacheModels::kLargeCacheFirmware)
            checks.largeTransformationCache = false;
    }
    // A needed version of 0 means the model has no such requirement, so it must not be compared as
    // if it were a version.
    const float needed = CacheModels::SurfaceAnalysisFirmware(name);
    checks.surfaceAnalysisUpdate = needed != 0 && version < needed;
    return checks;
}

// The row in 512-byte blocks and its ..._KB twin in KiB.
void SetSize(Schema::ArrayController& controller, const char* blocksName, const char* kibName,
             std::uint32_t kib) {
    // One KiB is two 512-byte blocks, so 1024 KiB gives 2048 in the first row and 1024 in the
    // second.
    Rows::SetUnlessEmpty(controller, blocksName,
                         Core::AttributeValue(Common::UInt32ToString(2 * kib)));
    Rows::SetUnlessEmpty(controller, kibName, Core::AttributeValue(Common::UInt32ToString(kib)));
}

// The transformation cache in KiB: with batteries only while they are fine.
std::uint32_t TransformationCacheKib(const Schema::ArrayController& controller,
                                     const CacheConfigStatusData& cacheStatus,
                                     const CacheMemory& memory) {
    const std::uint32_t own = controller.GetTransformationCacheSize();
    // No batteries means the cache can be used just through powerless transformation; the battery
    // status is not looked at in that case.
    if (kSizesBatteryCount().Number(cacheStatus) == 0)
        return controller.IsPowerlessTransformationSupported() ? own : 0;
    if (!controller.AttributeEquals(ATTR_NAME_BATTERY_STATUS, ATTR_VALUE_BATTERY_STATUS_OK))
        return 0;
    // The controller's own size wins when it is known; otherwise the battery-backed memory stands
    // in for it.
    return own != 0 ? own : memory.backed;
}

}  // namespace

void PublishCacheSizes(Schema::ArrayController& controller,
                       const CacheConfigStatusData& cacheStatus, const IdentifyData& identify,
                       const FeaturePageData& featurePages, bool featurePagesSupported,
                       bool hasSplitCache) {
    // RAID mode always goes on. Any other mode goes on just when powerless transformation is
    // supported and its cache size is not 0; otherwise every row here is left as it was.
    if (!controller.IsRaidModeActive() && (controller.GetTransformationCacheSize() == 0 ||
                                           !controller.IsPowerlessTransformationSupported()))
        return;
    const CacheMemory memory = ReadCacheMemory(cacheStatus);

    if (IsCacheUsable(controller)) {
        Rows::SetUnlessEmpty(
            controller, ATTR_NAME_CACHE_PARITY_READ_ERRORS,
            Core::AttributeValue(Common::UInt64ToString(kParityReadErrors().Number(cacheStatus))));
        Rows::SetUnlessEmpty(
            controller, ATTR_NAME_CACHE_PARITY_WRITE_ERRORS,
            Core::AttributeValue(Common::UInt64ToString(kParityWriteErrors().Number(cacheStatus))));
    }
    // A split cache gets the read and write rows unconditionally and no total row. An unsplit one
    // gets the total, and the other two just if the test below allows them.
    bool readAndWrite = hasSplitCache;
    if (!hasSplitCache) {
        SetSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL, ATTR_NAME_CACHE_SIZE_TOTAL_KB,
                memory.total);
        // Reported percentages of 50 and 50 sum to 100, so the total row stands alone; 25 and 50
        // sum to 75 and add the read and write rows, provided one of the sizes is not 0.
        readAndWrite = kPercentRead().Number(cacheStatus) + kPercentWrite().Number(cacheStatus) <
                           kPercentagesWhole &&
                       (memory.read != 0 || memory.write != 0);
    }
    if (readAndWrite) {
        SetSize(controller, ATTR_NAME_CACHE_SIZE_READ, ATTR_NAME_CACHE_SIZE_READ_KB, memory.read);
        SetSize(controller, ATTR_NAME_CACHE_SIZE_WRITE, ATTR_NAME_CACHE_SIZE_WRITE_KB,
                memory.write);
    }
    SetSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC,
            ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC_KB, memory.nonBacked);
    SetSize(controller, ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC, ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB,
            memory.backed);
    // True for partly backed memory alone. With a total of 1024, 256 non-backed and 768 backed
    // give true; 1024 non-backed gives false, since nothing is backed at all.
    const bool notFullyBacked = memory.nonBacked != memory.total && memory.backed < memory.total;
    Rows::SetUnlessEmpty(controller, ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED,
                         Core::AttributeValue(Rows::YesNo(
                             ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED, notFullyBacked)));

    const std::uint32_t transformationKib = TransformationCacheKib(controller, cacheStatus, memory);
    const FirmwareChecks checks =
        CheckFirmware(controller, identify, featurePages, featurePagesSupported);
    Rows::SetYesNo(controller, ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE,
                   checks.surfaceAnalysisUpdate);
    std::uint32_t blocks = 2 * transformationKib;
    // The cap works in blocks, not KiB: 65536 KiB is 131072 blocks and is cut to 65535 without
    // large-cache support, while 32767 KiB is 65534 blocks and passes.
    if (blocks > kTransformationBlocksCap && !checks.largeTransformationCache)
        blocks = kTransformationBlocksCap;
    controller.SetAttributeFromString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE,
                                      Common::UInt32ToString(blocks));
    // Derived from the capped block count so that both rows agree; the capped 65535 blocks appear
    // as 32767 KiB.
    controller.SetAttributeFromString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE_KB,
                                      Common::UInt32ToString(blocks / 2));
    Rows::SetYesNo(controller, ATTR_NAME_CACHE_HAS_BBWC, memory.backed != 0);

    // Models on the skip list get no ratio rows from this pass, but the rows around this call are
    // still handled for them.
    if (!CacheModels::SkipsCacheRatio(controller.GetAttributeString(ATTR_NAME_CONTROLLER_NAME)))
        PublishCacheRatio(controller, identify, cacheStatus);
    // Uses the same percentage that DefaultRatio starts from, but publishes it without cutting it
    // down to a step of five.
    if (controller.IsAttributeTrue(ATTR_NAME_CACHE_MEMORY_NOT_FULLY_BATTERY_BACKED))
        Rows::SetUnlessEmpty(
            controller, ATTR_NAME_CACHE_RATIO_MAX_WRITE_PERCENT,
            Core::AttributeValue(GetDirEvizuRatioPercent(controller.GetSelf(), 1)));
}

}  // namespace Operations
