/*
 * Carries out the flush of the controller cache and the change or end of an SSD-cache pair, both
 * directly on the controller's model. Requests are judged by the buffer's length first and by its
 * values afterwards, and the cache or pair settings are changed once those tests have passed.
 * Ending a pair goes through EndSsdCachePairs, which deleting a volume uses as well.
 */
#include "sim/src/controller/CacheWrites.h"

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ControllerReads.h"

namespace sim {

namespace {

std::size_t CacheCreateOffset(const char* field) {
    return StructureCatalogue::FieldOffset("LU_CACHE_CREATE", field).value_or(0);
}

// Highest outstanding-command limit a cache unit takes.
constexpr std::uint8_t kMaxUnitCommands = 64;

}  // namespace

void FlushDisableCache(BmicCall& call) {
    Controller& c = call.controller;
    Exchange& x = call.exchange;
    const std::size_t flagAt =
        StructureCatalogue::FieldOffset("FLUSH_DISABLE_CACHE", "wDisableFlag").value_or(0);
    if (call.parameter != 0 || x.dataOut.size() < flagAt + 2) return x.InvalidField();
    // The buffer is recorded before the remaining tests, so it is kept even when the controller
    // has no cache or the flag is above 1.
    c.lastCacheFlush = x.dataOut;
    if (c.cacheMib == 0) return x.InvalidField();
    const std::uint16_t disable = Common::GetLe16(x.dataOut, flagAt);
    if (disable > 1) return x.InvalidField();
    c.cacheDirtyLines = 0;
    if (disable == 1) c.cacheState = "disabled";
    // The flag clear turns a cache that was disabled back on.
    if (disable == 0 && c.cacheState == "disabled") c.cacheState = "ok";
}

void ChangeSsdCachePair(Controller& c, std::uint32_t sub, std::uint16_t unit, Exchange& x) {
    LogicalDrive* cache = FindLogical(c, unit);
    if (cache == nullptr || !cache->ssdCache) return x.InvalidField();
    SsdCacheUnit& pair = *cache->ssdCache;
    if (sub == 2 || sub == 3) {
        // A safe end writes the dirty lines to the primary first; a forced one drops them.
        pair.dirtyLines = 0;
        // This resets the optional that `pair` refers to, so the reference must not be used
        // afterwards.
        EndSsdCachePairs(c, unit);
        return;
    }
    if (sub != 5) return x.InvalidField();
    const std::vector<std::uint8_t>& d = x.dataOut;
    if (d.size() < CacheCreateOffset("bWarmDepth") + 1)
        return x.Check(kSenseIllegalRequest, 0x26, 0x00);
    const std::uint16_t primary = Common::GetLe16(d, CacheCreateOffset("wPrimaryLUN"));
    const std::uint8_t policy = d[CacheCreateOffset("bWritePolicy")];
    const std::uint8_t maxWrite = d[CacheCreateOffset("bMaxWriteCommands")];
    const std::uint8_t maxRead = d[CacheCreateOffset("bMaxReadCommands")];
    // The tests stand before the first assignment, so a refused change leaves the pair's policy
    // and limits as they were. A limit of 64 passes, 65 does not.
    if (primary != pair.primary || policy < 1 || policy > 3 || maxWrite > kMaxUnitCommands ||
        maxRead > kMaxUnitCommands)
        return x.InvalidField();
    pair.writePolicy = policy;
    pair.requestedWritePolicy = policy;
    pair.maxWriteCommands = maxWrite;
    pair.maxReadCommands = maxRead;
}

}  // namespace sim
