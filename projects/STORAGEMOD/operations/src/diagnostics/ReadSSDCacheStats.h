// Operations::ReadSSDCacheStats: the SSD cache hit and miss counters of one logical drive taking
// part in SSD caching, with hit rates, in the result. The read (C1h/1) names the cache logical
// drive: its own number, or a primary's ATTR_NAME_CACHE_LUN. Layouts above revision 98 have
// locked-miss counts of their own. A hit rate is published only when hits plus misses is not 0; a
// failed read leaves SUCCESS without counters.
// Needs SSD caching on the controller (_FEATURE_NOT_SUPPORTED) and a cache or primary logical drive
// (_NOT_APPLICABLE). On request (kind 1, action mask 0); one thread at a time per object.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& drive) override;

    // Sets the counters and rates of a statistics reply on result.
    static void PublishStatistics(std::span<const std::uint8_t> reply,
                                  Core::OperationReturn& result);
};

}  // namespace Operations
