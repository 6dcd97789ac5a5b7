// The SSD-caching algorithm tables a caching logical drive is sized against: one per controller
// (by its unique id), read from the controller's published algorithm attributes. Loading one
// controller never changes another's table, and every access holds the tables' mutex, so the
// page threads may ask for different controllers at once.
#pragma once

#include <cstdint>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Core {
class Device;
}

namespace Operations {

struct CachingAlgorithmTable {
    SSDCachingAlgorithm entries[4];
    std::uint64_t memoryAvailable = 0;
    std::uint64_t memoryUsed = 0;
    bool loaded = false;
};

// (Re)reads the table of device's owning controller; nothing happens without one.
void LoadCachingAlgorithms(const Common::shared_ptr<Core::Device>& device);
// A copy of the controller's table, loaded first when it never was.
CachingAlgorithmTable GetCachingAlgorithms(const Common::shared_ptr<Core::Device>& controller);
// Cache lines the free caching memory holds for an algorithm type (entry 0 counts at least 50
// bytes a line); 0 when the type has no line size or the header does not fit.
std::uint64_t GetCacheLineCapacity(const Common::shared_ptr<Core::Device>& controller, int type);
// The largest cache volume the type's cache-volume bits address, in 512-byte blocks (the base
// follows the largest cache line supported; 2^56 - 1 lines for 64 bits; wraps).
std::uint64_t GetLargestCacheVolumeBlocksForType(const Common::shared_ptr<Core::Device>& controller,
                                                 int type);
// The smaller of that and the volume the free memory's lines of lineKiB cover.
std::uint64_t GetLargestCacheVolumeBlocks(const Common::shared_ptr<Core::Device>& controller,
                                          int type, std::uint64_t lineKiB);
// The algorithm types a cache volume of this controller may use (2 for SSD caching version "2",
// else 1), read from the controller itself at each call.
std::vector<int> CachingAlgorithmTypes(const Common::shared_ptr<Core::Device>& controller);
// The largest data volume one cache of the type can serve, from this controller's own table (the
// line base, 128, 256 or 512 blocks as the largest line supported, times 2^data-volume bits).
std::uint64_t GetMaxCacheableBlocksForType(const Common::shared_ptr<Core::Device>& controller,
                                           int type);
// The same for a line of 64, 128 or 256 KiB (base 128, 256 or 512 blocks); 0 for other lines.
std::uint64_t GetMaxCacheableBlocksForLine(const Common::shared_ptr<Core::Device>& controller,
                                           int type, std::uint64_t lineKiB);
// The largest data volume, in blocks, a cache volume on this controller can serve: the largest
// of its types whose free caching memory holds at least 64 lines; 0 when none does.
std::uint64_t GetLargestCacheableVolumeBlocks(const Common::shared_ptr<Core::Device>& controller);
// Forgets every table (tests).
void ForgetCachingAlgorithms();

}  // namespace Operations
