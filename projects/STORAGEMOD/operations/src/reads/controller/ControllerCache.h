// The cache rows of the controller information read below PublishCacheStatus
// (ControllerPublishers.h): the cache-usable test, the battery status, the cache sizes with the
// transformation cache and the read/write cache ratios.
//
// Memory sizes (CacheMemory): each 16-bit size of CACHE_CONFIG_STATUS shifted left by
// bMemorySizeShiftFactor (modulo 32) in 32 bits, in KiB; backed = total - nonBacked, wrapping.
// Size rows come twice: ..._KB in KiB, the other in 512-byte blocks (twice the KiB, 32 bits).
//
// PublishCacheSizes writes nothing unless the controller is in RAID mode, or has a transformation
// cache and powerless transformation. Then: parity errors (usable cache), the read and write sizes
// (a split cache, or percentages that do not add up to 99 or more) or the total, the battery-backed
// and not battery-backed parts, whether the cache is not fully battery-backed, the transformation
// cache (the controller's own size or the backed part; capped at 65535 blocks unless the firmware
// takes a large transformation cache), whether surface analysis needs newer firmware, whether a
// battery-backed write cache exists, the ratios (PublishCacheRatio, except for two models) and the
// largest write percentage of a cache that is not fully battery-backed.
//
// PublishCacheRatio: the default ratio (50/50; the backed share of a not fully backed cache; 100/0
// for a cache with nothing backed; else the firmware's default write percentage cut to a multiple
// of five), the current one (the default without logical drives, else ComputeCacheRatio) and the
// overridden one (dwStatus bit 31 and overridden sizes). A ratio text is ATTR_VALUE_CACHE_RATIO_
// (or ATTR_VALUE_CACHE_RATIO_OVERRIDDEN_) followed by read "_" write percentages, which need not
// add up to 100. Without a total cache row the largest write percentage is 0.
//
// Thread-safety: as the read; no state of its own.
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
