#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"

#include <map>
#include <mutex>
#include <string>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

struct CachingTables {
    Common::Synchronization::LeafMutex mutex;
    std::map<std::string, CachingAlgorithmTable> byController;
};

CachingTables& Tables() {
    static CachingTables tables;
    return tables;
}

// The memory figures are signed 32-bit texts; a negative one means none.
std::uint64_t MemoryFigure(const Core::Device& controller, const char* name) {
    const std::int64_t value = Common::ParseInt64Value(controller.GetAttributeString(name));
    return value > 0 && value <= 0x7FFFFFFF ? static_cast<std::uint64_t>(value) : 0;
}

CachingAlgorithmTable ReadTable(const Core::Device& controller) {
    CachingAlgorithmTable table;
    table.loaded = true;
    ReadSSDCachingAlgorithms(controller, table.entries);
    table.memoryAvailable = MemoryFigure(controller, ATTR_NAME_SSD_CACHING_MEMORY_AVAILABLE);
    table.memoryUsed = MemoryFigure(controller, ATTR_NAME_SSD_CACHING_MEMORY_USED);
    return table;
}

std::string KeyOf(const Core::Device& controller) {
    return controller.GetAttributeString(ATTR_NAME_UNIQUE_ID);
}

}  // namespace

void LoadCachingAlgorithms(const Common::shared_ptr<Core::Device>& device) {
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(device);
    if (!controller) return;
    CachingAlgorithmTable table = ReadTable(*controller);
    CachingTables& tables = Tables();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(tables.mutex);
    tables.byController[KeyOf(*controller)] = table;
}

CachingAlgorithmTable GetCachingAlgorithms(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return CachingAlgorithmTable();
    CachingTables& tables = Tables();
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(tables.mutex);
        const auto found = tables.byController.find(KeyOf(*controller));
        if (found != tables.byController.end()) return found->second;
    }
    LoadCachingAlgorithms(controller);
    std::lock_guard<Common::Synchronization::LeafMutex> lock(tables.mutex);
    const auto found = tables.byController.find(KeyOf(*controller));
    return found != tables.byController.end() ? found->second : CachingAlgorithmTable();
}

std::uint64_t GetCacheLineCapacity(const Common::shared_ptr<Core::Device>& controller, int type) {
    const CachingAlgorithmTable table = GetCachingAlgorithms(controller);
    const std::size_t index = SSDCachingEntryOf(type);
    const SSDCachingAlgorithm& entry = table.entries[index];
    std::uint64_t bytes = entry.bytesPerCacheLine;
    if (index == 0 && bytes < 50) bytes = 50;
    if (bytes == 0 || entry.fixedHeaderSize >= table.memoryAvailable) return 0;
    return (table.memoryAvailable - entry.fixedHeaderSize) / bytes;
}

std::uint64_t GetLargestCacheVolumeBlocksForType(const Common::shared_ptr<Core::Device>& controller,
                                                 int type) {
    std::uint64_t base = 128;
    if (controller && controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED))
        base = 512;
    else if (controller &&
             controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED))
        base = 256;
    const unsigned bits =
        GetCachingAlgorithms(controller).entries[SSDCachingEntryOf(type)].maxCacheVolumeBits;
    std::uint64_t factor = 0;
    if (bits == 64)
        factor = (std::uint64_t{1} << 56) - 1;
    else if (bits != 0)
        factor = std::uint64_t{1} << (bits % 64);
    return base * factor;  // wraps, as the firmware's arithmetic does
}

std::uint64_t GetLargestCacheVolumeBlocks(const Common::shared_ptr<Core::Device>& controller,
                                          int type, std::uint64_t lineKiB) {
    const std::uint64_t byBits = GetLargestCacheVolumeBlocksForType(controller, type);
    std::uint64_t byMemory = 0;
    if (__builtin_mul_overflow(lineKiB * 2, GetCacheLineCapacity(controller, type), &byMemory))
        byMemory = UINT64_MAX;
    return byBits < byMemory ? byBits : byMemory;
}

void ForgetCachingAlgorithms() {
    CachingTables& tables = Tables();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(tables.mutex);
    tables.byController.clear();
}

}  // namespace Operations

namespace Operations {

std::vector<int> CachingAlgorithmTypes(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return {};
    std::vector<int> types{controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "2") ? 2 : 1};
    // The caching debug mode also sizes against the simple and regional algorithms.
    if (WriteSetCapabilityMask::TolvenDebug) types.insert(types.end(), {4, 3});
    return types;
}

std::uint64_t GetMaxCacheableBlocksForType(const Common::shared_ptr<Core::Device>& controller,
                                           int type) {
    if (!controller) return 0;
    const std::uint8_t bits =
        GetCachingAlgorithms(controller).entries[SSDCachingEntryOf(type)].maxDataVolumeBits;
    std::uint64_t base = 128;
    if (controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED))
        base = 512;
    else if (controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED))
        base = 256;
    const std::uint64_t factor = bits >= 64  ? (std::uint64_t{1} << 56) - 1
                                 : bits == 0 ? 0
                                             : std::uint64_t{1} << bits;
    return base * factor;  // wraps, as the firmware's arithmetic does
}

std::uint64_t GetMaxCacheableBlocksForLine(const Common::shared_ptr<Core::Device>& controller,
                                           int type, std::uint64_t lineKiB) {
    if (!controller || (lineKiB != 64 && lineKiB != 128 && lineKiB != 256)) return 0;
    const std::uint8_t bits =
        GetCachingAlgorithms(controller).entries[SSDCachingEntryOf(type)].maxDataVolumeBits;
    const std::uint64_t factor = bits >= 64  ? (std::uint64_t{1} << 56) - 1
                                 : bits == 0 ? 0
                                             : std::uint64_t{1} << bits;
    return lineKiB * 2 * factor;
}

std::uint64_t GetLargestCacheableVolumeBlocks(const Common::shared_ptr<Core::Device>& controller) {
    std::uint64_t best = 0;
    if (!controller) return best;
    // This controller's own table, read now: another controller's never answers for it.
    LoadCachingAlgorithms(controller);
    for (const int type : CachingAlgorithmTypes(controller)) {
        const std::uint64_t size = GetMaxCacheableBlocksForType(controller, type);
        if (best < size && GetCacheLineCapacity(controller, type) >= 64) best = size;
    }
    return best;
}

}  // namespace Operations
