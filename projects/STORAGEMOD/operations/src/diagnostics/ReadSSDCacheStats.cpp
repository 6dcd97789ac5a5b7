/*
 * Reads the SSD cache counters behind a logical drive and sets them, with derived hit rates, on
 * the operation's result. The filter admits a drive only by its controller's caching setting and
 * its own caching role. The visit then picks which drive number to ask about, sends the command
 * and gives the reply to PublishStatistics. That method decides from the revision where miss
 * totals come from and runs PublishCounters once for reads and once for writes, each with its own
 * table of offsets and names.
 */
#include "STORAGEMOD/operations/src/diagnostics/ReadSSDCacheStats.h"

#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace MaintenanceReadKeys;

namespace {

// The newest layout revision whose totals are the sums of the three miss counters.
constexpr std::uint16_t kSummedTotalsRevision = 98;

// Where one direction's counters sit in the reply.
struct CacheCounterPlaces {
    // Byte offsets into the reply. The tables below fill this struct by position, and total comes
    // before locked here but after it among the names, so a new entry must keep both orders.
    std::size_t hits, doLoad, loading, skip, total, locked;
    const char *hitsName, *doLoadName, *loadingName, *skipName, *lockedName, *totalName, *rateName;
};

// Each counter is 64 bits wide: the read total covers bytes 76 to 83 and the locked count bytes 92
// to 99. Those two are used only for revisions above 98.
constexpr CacheCounterPlaces kReadCounters{8,
                                           16,
                                           24,
                                           32,
                                           76,
                                           92,
                                           ATTR_NAME_READ_CACHE_HITS,
                                           ATTR_NAME_READ_CACHE_MISSES_DO_LOAD,
                                           ATTR_NAME_READ_CACHE_MISSES_LOADING,
                                           ATTR_NAME_READ_CACHE_MISSES_SKIP,
                                           ATTR_NAME_READ_CACHE_MISSES_LOCKED,
                                           ATTR_NAME_READ_CACHE_MISSES_TOTAL,
                                           ATTR_NAME_READ_CACHE_HIT_RATE};
// The last field, the locked count, ends at byte 107. For revisions up to 98 nothing past byte 71
// is read, where the write skip count ends.
constexpr CacheCounterPlaces kWriteCounters{40,
                                            48,
                                            56,
                                            64,
                                            84,
                                            100,
                                            ATTR_NAME_WRITE_CACHE_HITS,
                                            ATTR_NAME_WRITE_CACHE_MISSES_DO_LOAD,
                                            ATTR_NAME_WRITE_CACHE_MISSES_LOADING,
                                            ATTR_NAME_WRITE_CACHE_MISSES_SKIP,
                                            ATTR_NAME_WRITE_CACHE_MISSES_LOCKED,
                                            ATTR_NAME_WRITE_CACHE_MISSES_TOTAL,
                                            ATTR_NAME_WRITE_CACHE_HIT_RATE};

void PublishCounters(std::span<const std::uint8_t> reply, const CacheCounterPlaces& at,
                     bool ownTotals, Core::OperationReturn& result) {
    const std::uint64_t hits = Common::GetLe64(reply, at.hits);
    const std::uint64_t doLoad = Common::GetLe64(reply, at.doLoad);
    const std::uint64_t loading = Common::GetLe64(reply, at.loading);
    const std::uint64_t skip = Common::GetLe64(reply, at.skip);
    result.SetAttribute(at.hitsName, Core::AttributeValue(hits));
    result.SetAttribute(at.doLoadName, Core::AttributeValue(doLoad));
    result.SetAttribute(at.loadingName, Core::AttributeValue(loading));
    result.SetAttribute(at.skipName, Core::AttributeValue(skip));
    // Older layouts get their total here: misses of 10, 5 and 5 give 20, and with 80 hits the rate
    // becomes 80 / 100 * 100 = 80.
    std::uint64_t total = doLoad + loading + skip;
    // Newer layouts replace the sum with the total from the reply, and only they publish a locked
    // count, so that attribute is absent for older ones.
    if (ownTotals) {
        result.SetAttribute(at.lockedName, Core::AttributeValue(Common::GetLe64(reply, at.locked)));
        total = Common::GetLe64(reply, at.total);
    }
    result.SetAttribute(at.totalName, Core::AttributeValue(total));
    // Both values become doubles before the addition, so two large 64-bit counters cannot wrap
    // around.
    const double hitsAndMisses = static_cast<double>(hits) + static_cast<double>(total);
    // A cache that has seen no traffic gets no rate attribute, which avoids dividing zero by zero.
    if (hitsAndMisses != 0)
        result.SetAttribute(at.rateName,
                            Core::AttributeValue(static_cast<double>(hits) / hitsAndMisses * 100));
}

class ReadSSDCacheStatsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        const auto controller = Schema::FindOwningController(device);
        // A drive without an owning controller gets the same answer as a controller with caching
        // off. This comes before the drive's own role, so the controller's reason wins when both
        // would apply.
        if (!controller || !controller->AttributeEquals(ATTR_NAME_SSD_CACHING_ENABLED,
                                                        ATTR_VALUE_SSD_CACHING_ENABLED_TRUE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED);
            return answer;
        }
        // Either role will do, because visit can find the cache drive's number from both.
        if (!device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                     ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN) &&
            !device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                     ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
};

}  // namespace

ReadSSDCacheStats::ReadSSDCacheStats() : Core::DeviceOperation(0) {}
ReadSSDCacheStats::~ReadSSDCacheStats() = default;

Common::shared_ptr<Core::Filter> ReadSSDCacheStats::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadSSDCacheStatsFilter());
}

void ReadSSDCacheStats::PublishStatistics(std::span<const std::uint8_t> reply,
                                          Core::OperationReturn& result) {
    // The comparison is strict: revision 98 still sums its misses, and 99 brings its own totals.
    // One decision serves both directions.
    const bool ownTotals = Common::GetLe16(reply, 0) > kSummedTotalsRevision;
    PublishCounters(reply, kReadCounters, ownTotals, result);
    PublishCounters(reply, kWriteCounters, ownTotals, result);
}

Core::OperationReturn ReadSSDCacheStats::visit(Schema::LogicalDrive& drive) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    auto unit = static_cast<std::uint16_t>(
        Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_DRIVE_NUMBER)));
    // The command wants the cache drive. A cache drive gives its own number, while a primary's
    // number is replaced by the one it records for its cache.
    if (drive.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                              ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        unit = static_cast<std::uint16_t>(
            Common::StringToUInt16(drive.GetAttributeString(ATTR_NAME_CACHE_LUN)));
    SenseControllerCacheConfigStatistics statistics(unit);
    // The counters keep changing, so the read must go to the controller; this has to be set before
    // Execute.
    statistics.SetBypassCache(true);
    if (!statistics.Execute(drive)) return result;
    // The span views the command's own buffer, so the command object has to live until the
    // counters have been taken out.
    PublishStatistics({statistics.GetBytes(), statistics.GetBufferSize()}, result);
    return result;
}

}  // namespace Operations
