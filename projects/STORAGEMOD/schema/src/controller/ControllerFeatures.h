// What the library asks of a RAID controller's firmware data and published attributes beside the
// class itself: ApplyFeaturePages (the six RAID capability values from feature page 2/1 when read,
// else IDENTIFY_CONTROLLER, and the RAID-mode flag), FindFeaturePage (a page's header in a
// SENSE_FEATURE buffer, or null), ReportsCurrentControllerMode, IsOFAPending / IsOFAInProgress,
// IsArrayDevice (ATTR_NAME_TYPE exactly ATTR_VALUE_TYPE_ARRAY), GetDirEvizuRatioPercent (the
// largest write-cache share the backed cache allows), IsI2CCapableModel,
// GetMaxSSDCacheSize[ForLineSize] (512-byte blocks).
// Buffers are read within the bytes they hold: a page walk never leaves the buffer, a field beyond
// a short reply reads 0. Stateless except the SSD-caching algorithm table, loaded once from the
// first controller asked, under a mutex of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "COMMON/inc/CopyPtr.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}
namespace Schema {
class ArrayController;
}

// ---- firmware data ----

// Header of page / sub-page in the length bytes of a SENSE_FEATURE buffer; null when absent. The
// walk follows wTotalLength (bytes 2-3) and each page's wPageLength (+ 4) and stops at the end of
// the buffer; the first match wins. The pointer lies in the caller's buffer.
const std::uint8_t* FindFeaturePage(const std::uint8_t* pages, std::uint64_t length,
                                    std::uint8_t page, std::uint8_t subPage);
template <class T>
std::uint8_t* FindFeaturePage(const Common::copy_ptr<T>& pages, std::uint8_t page,
                              std::uint8_t subPage) {
    return const_cast<std::uint8_t*>(
        FindFeaturePage(pages.Bytes(), pages.ByteSize(), page, subPage));
}

// Bit 20 of dwYetMoreControllerFlags (184) set and dwFixedStructureLength (240) above 292, with
// byte 292 among the bytes received.
bool ReportsCurrentControllerMode(const std::uint8_t* identify, std::uint64_t length);
template <class T>
bool ReportsCurrentControllerMode(const Common::copy_ptr<T>& identify) {
    return ReportsCurrentControllerMode(identify.Bytes(), identify.ByteSize());
}

// Sets the controller's RAID capability values and RAID-mode flag from its IDENTIFY_CONTROLLER
// data and, when featurePagesRead, its Sense Feature Pages buffer (page 2 sub-page 1; an absent
// page leaves the six values as they are).
void ApplyFeaturePages(Schema::ArrayController& controller, const std::uint8_t* identify,
                       std::uint64_t identifyLength, const std::uint8_t* featurePages,
                       std::uint64_t featurePagesLength, bool featurePagesRead);
template <class I, class F>
void ApplyFeaturePages(Schema::ArrayController& controller, const Common::copy_ptr<I>& identify,
                       const Common::copy_ptr<F>& featurePages, bool featurePagesRead) {
    ApplyFeaturePages(controller, identify.Bytes(), identify.ByteSize(), featurePages.Bytes(),
                      featurePages.ByteSize(), featurePagesRead);
}

// ---- device attributes ----

// ATTR_NAME_OFA_STATUS is INITIATE_PENDING or INITIATE_DELAYING.
bool IsOFAPending(Common::shared_ptr<Core::Device> device);
// ATTR_NAME_OFA_STATUS is present and none of the not-running states (INITIATE_DELAYING included).
bool IsOFAInProgress(Common::shared_ptr<Core::Device> device);
// ATTR_NAME_TYPE is exactly ATTR_VALUE_TYPE_ARRAY.
bool IsArrayDevice(const Common::shared_ptr<Core::Device>& device);
// The battery-backed share of ATTR_NAME_CACHE_SIZE_TOTAL in percent, cut down to a multiple of 5
// and kept within 0..100 (0 for a controller without a cache). kind 0: 100; kind 2: 100 when the
// no-battery write cache is enabled; otherwise the share.
double GetDirEvizuRatioPercent(Common::shared_ptr<Core::Device> controller, int kind);
// ATTR_NAME_CONTROLLER_NAME names an I2C-capable model.
bool IsI2CCapableModel(Common::shared_ptr<Core::Device> controller);

// ---- SSD caching ----

// One SSD-caching algorithm of a controller, as its ATTR_NAME_SSD_CACHING_ALGO<n>_* attributes
// describe it.
struct SSDCachingAlgorithm {
    std::uint16_t fixedHeaderSize = 0;
    std::uint8_t bytesPerCacheLine = 0;
    std::uint8_t dataVolumesPerCacheVolume = 0;
    std::uint8_t maxDataVolumeBits = 0;
    std::uint8_t maxCacheVolumeBits = 0;
};
// The table entry of an algorithm type: 1, 3 and 4 their own (0, 2, 3); 2 and any other type 1.
std::size_t SSDCachingEntryOf(int type);
// The controller's four algorithm slots into entries (cleared first; a slot of type 0 skipped).
void ReadSSDCachingAlgorithms(const Core::Device& controller, SSDCachingAlgorithm (&entries)[4]);
// Loads the process's SSD-caching algorithm table from the owning controller of device (once;
// nothing happens without an owning controller).
void LoadSSDCachingAlgorithms(Common::shared_ptr<Core::Device> device);
// Largest SSD-cache data volume of algorithm kind, in 512-byte blocks: the cache-line base (512
// with 256 KiB lines, 256 with 128 KiB lines, else 128) times 2^(maximum data-volume bits), with
// 2^56 - 1 for 64 bits (and above), 0 for 0 bits; unsigned 64-bit, wrapping. Loads the table first.
std::uint64_t GetMaxSSDCacheSize(Common::shared_ptr<Core::Device> controller, int kind);
// The same for a cache line of 64, 128 or 256 KiB (base 128, 256, 512; any other size 0), without
// loading the table.
std::uint64_t GetMaxSSDCacheSizeForLineSize(Common::shared_ptr<Core::Device> controller, int kind,
                                            std::uint32_t cacheLineSizeKB);
// Forgets the table (tests).
void ResetSSDCachingAlgorithms();
