// Operations::ReadSSDCacheStats: the SSD cache hit and miss counters of one logical drive taking
// part in SSD caching, with hit rates, in the operation result.
//
// The statistics read (C1h, sub-command 1) names the cache logical drive: a cache logical drive's
// own number, or a cached (primary) logical drive's ATTR_NAME_CACHE_LUN. Layout revisions above 98
// give locked-miss counts and totals of their own; older ones total the three miss counters. A
// hit rate is published only when hits plus misses is not 0. A failed read leaves the result
// ATTR_VALUE_STATUS_SUCCESS with no counters.
//
// Filter: the owning controller has SSD caching enabled
// (ATTR_VALUE_UNAVAILABLE_REASON_FEATURE_NOT_SUPPORTED), the logical drive is a cache or primary
// logical drive (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE).
//
// On request (kind 1); action mask 0; no parameters. Thread-safety: one thread at a time per
// object.
#pragma once

#include <cstdint>
#include <span>

#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/AttributeComposite.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadSSDCacheStats : public Schema::VisitorLogicalDrive,
                          public Core::DeviceOperation,
                          public Core::AttributeCompositePublisher,
                          public Core::CapabilityPublisher {
public:
    ReadSSDCacheStats();
    ~ReadSSDCacheStats() override;

    const char* GetName() const override { return "OPERATION_READ_SSD_CACHE_STATS"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;

    // Sets the counters and rates of a statistics reply on result.
    static void PublishStatistics(std::span<const std::uint8_t> reply,
                                  Core::OperationReturn& result);
};

}  // namespace Operations
