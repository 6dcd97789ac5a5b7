// The cache rows of the controller information read below PublishCacheStatus: the cache-usable
// test, battery status, cache sizes with the transformation cache, read/write ratios. Sizes
// (CacheMemory) are CACHE_CONFIG_STATUS's 16-bit sizes shifted by bMemorySizeShiftFactor (modulo
// 32) in 32 bits, KiB; backed = total - nonBacked, wrapping; size rows come in KiB (_KB) and in
// 512-byte blocks. PublishCacheSizes writes only in RAID mode or with a transformation cache and
// powerless transformation (the transformation cache capped at 65535 blocks unless the firmware
// takes a large one). PublishCacheRatio: the default (50/50; the backed share of a not fully backed
// cache; 100/0 with nothing backed; else the firmware's default cut to a multiple of five), the
// current (ComputeCacheRatio, the default without logical drives) and the overridden one. A ratio
// text is ATTR_VALUE_CACHE_RATIO_ (or _OVERRIDDEN_) + read "_" write, not always adding to 100.
#pragma once

#include <cstdint>
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadInputs.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

struct CacheMemory {
    std::uint32_t total = 0;
    std::uint32_t read = 0;
    std::uint32_t write = 0;
    std::uint32_t nonBacked = 0;
    std::uint32_t backed = 0;
};
CacheMemory ReadCacheMemory(const CacheConfigStatusData& cacheStatus);

// dwStatus of CACHE_CONFIG_STATUS: the read and write cache sizes are overridden.
inline constexpr std::uint32_t kSizesOverridden = 0x80000000;

// ATTR_NAME_CACHE_OPERATIONS_SUPPORTED is TRUE, and ATTR_NAME_IS_SOFTWARE_RAID is FALSE or
// ATTR_NAME_CACHE_BOARD_PRESENT is TRUE (whole texts; an absent row matches nothing).
bool IsCacheUsable(const Core::AttributeSource& controller);
// The battery status text; empty without batteries or cache board.
std::string GetBatteryStatus(const CacheConfigStatusData& cacheStatus);
void PublishCacheSizes(Schema::ArrayController& controller,
                       const CacheConfigStatusData& cacheStatus, const IdentifyData& identify,
                       const FeaturePageData& featurePages, bool featurePagesSupported,
                       bool hasSplitCache);
void PublishCacheRatio(Schema::ArrayController& controller, const IdentifyData& identify,
                       const CacheConfigStatusData& cacheStatus);

// The controller models of the cache-size rules (named placeholders of this library).
struct CacheModels {
    // Lowest firmware that needs no update for surface analysis; 0 for other models.
    static float SurfaceAnalysisFirmware(const std::string& name);
    // The model that takes a large transformation cache only from this firmware on.
    static const char* const kLargeCacheFirmwareModel;
    static constexpr float kLargeCacheFirmware = 1.22f;
    // Models whose cache ratios are not published.
    static bool SkipsCacheRatio(const std::string& name);
};

}  // namespace Operations
