// Flush of the controller cache, then either keep caching or turn the cache off (C2h).

#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/CacheKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

namespace Operations {

namespace FlushDisableCacheDetail {

namespace {

using FlushSet = SetControllerCommand<FlushDisableCacheTrait>;

class WriteFlushDisableCacheFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        ConfigFilterShape::Chain(answer, FilterOFAStatus(1), device);
        if (!answer.IsAvailable() || !device) return answer;
        if (device->IsAttributeFalse(ATTR_NAME_CACHE_OPERATIONS_SUPPORTED) ||
            (device->IsAttributeTrue(ATTR_NAME_IS_SOFTWARE_RAID) &&
             device->IsAttributeFalse(ATTR_NAME_CACHE_BOARD_PRESENT)))
            ConfigFilterShape::Fail(answer,
                                    ATTR_VALUE_UNAVAILABLE_REASON_CACHE_OPERATIONS_NOT_SUPPORTED);
        return answer;
    }
};

}  // namespace

}  // namespace FlushDisableCacheDetail

WriteFlushDisableCache::WriteFlushDisableCache() : Core::DeviceOperation(7) {}
WriteFlushDisableCache::~WriteFlushDisableCache() = default;

Common::shared_ptr<Core::Filter> WriteFlushDisableCache::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(
        new FlushDisableCacheDetail::WriteFlushDisableCacheFilter());
}

Common::shared_ptr<Core::Capability> WriteFlushDisableCache::GetCapability(
    Common::shared_ptr<Core::Device>) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    const auto node = Settings::NewClass(ATTR_NAME_CACHE_FLAG, ATTR_VALUE_INSTANCE_TYPE_STRING,
                                         ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_FLAG_DISABLE), false, false);
    Settings::AddInstance(node, Core::AttributeValue(ATTR_VALUE_CACHE_FLAG_FLUSH), true, false);
    Core::CapabilitySubscriber::AddCapability(root, node);
    return root;
}

Core::OperationReturn WriteFlushDisableCache::visit(Schema::ArrayController& device) {
    using namespace FlushDisableCacheDetail;
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_CACHE_FLAG)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_CACHE_FLAG);
        return result;
    }
    const bool disable = AttributeEquals(ATTR_NAME_CACHE_FLAG, ATTR_VALUE_CACHE_FLAG_DISABLE);
    // An unknown flag is refused rather than taken for a plain flush.
    if (!disable && !AttributeEquals(ATTR_NAME_CACHE_FLAG, ATTR_VALUE_CACHE_FLAG_FLUSH)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CACHE_FLAG);
        return result;
    }
    FlushSet::Buffer buffer(std::uint64_t{FlushDisableCacheTrait::kSize});
    Schema::Field::Write(
        buffer.Bytes(), buffer.ByteSize(),
        StructureCatalogue::CatalogueField<"FLUSH_DISABLE_CACHE", "wDisableFlag">(),
        disable ? 1 : 0);
    FlushSet flush(buffer);
    ExecuteAndReport(flush, &device, result);
    return result;
}

}  // namespace Operations
