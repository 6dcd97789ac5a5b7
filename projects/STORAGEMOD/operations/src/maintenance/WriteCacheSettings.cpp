#include "STORAGEMOD/operations/src/maintenance/WriteCacheSettings.h"

#include <string>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

// The address the device's controller-command transport holds; empty without one.
std::string CacheAddressOf(Core::Device& device) {
    const auto* transport = dynamic_cast<const ConcreteBMICDevice*>(&device);
    return transport ? transport->GetDevicePath() : std::string();
}

Common::shared_ptr<Core::Capability> CacheSettingClass(const char* name) {
    return Common::shared_ptr<Core::Capability>(new Core::CapabilityClass(
        Core::AttributeValue(name), Core::AttributeValue(ATTR_VALUE_INSTANCE_TYPE_STRING),
        Core::AttributeValue(ATTR_VALUE_CARDINALITY_SINGLE),
        Core::AttributeValue(ATTR_VALUE_ACTION_ABSOLUTE),
        Core::AttributeValue(ATTR_VALUE_INSTANCE_RANGE_CLOSED)));
}

Common::shared_ptr<Core::Capability> CacheSettingInstance(const char* value, bool isDefault,
                                                          bool current) {
    return Common::shared_ptr<Core::Capability>(
        new Core::CapabilityInstance(Core::AttributeValue(value), isDefault, current));
}

}  // namespace

Core::FilterReturn WriteCacheSettingsFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) return answer;
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_MOD_ROOT) return answer;
    if (type != ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        return answer;
    }
    answer = FilterOFAStatus(1).Apply(device);
    if (!CommandCache::IsEnabled())
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_CACHE_DISABLED);
    else if (answer.IsAvailable() && !CommandCache::HasDevice(CacheAddressOf(*device)))
        answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED);
    return answer;
}

WriteCacheSettings::WriteCacheSettings() : Core::DeviceOperation(7) {}

WriteCacheSettings::~WriteCacheSettings() = default;

Common::shared_ptr<Core::Filter> WriteCacheSettings::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteCacheSettingsFilter());
}

Common::shared_ptr<Core::Capability> WriteCacheSettings::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    if (!device) return root;
    if (device->GetAttributeString(ATTR_NAME_TYPE) == ATTR_VALUE_TYPE_MOD_ROOT) {
        const bool on = CommandCache::IsEnabled();
        const bool defaultOn = CommandCache::IsSecondaryEnabled();
        auto cache = CacheSettingClass(ATTR_NAME_COMMAND_CACHE);
        cache->ReceiveCapability(
            CacheSettingInstance(ATTR_VALUE_COMMAND_CACHE_DISABLED, false, !on));
        auto enabled = CacheSettingInstance(ATTR_VALUE_COMMAND_CACHE_ENABLED, true, on);
        auto defaults = CacheSettingClass(ATTR_NAME_DEVICE_CACHE_DEFAULT);
        defaults->ReceiveCapability(
            CacheSettingInstance(ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED, false, !defaultOn));
        defaults->ReceiveCapability(
            CacheSettingInstance(ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED, true, defaultOn));
        enabled->ReceiveCapability(defaults);
        cache->ReceiveCapability(enabled);
        root->ReceiveCapability(cache);
        return root;
    }
    const std::string address = CacheAddressOf(*device);
    const bool on = CommandCache::IsDeviceEnabled(address);
    auto cache = CacheSettingClass(ATTR_NAME_DEVICE_CACHE);
    cache->ReceiveCapability(CacheSettingInstance(ATTR_VALUE_DEVICE_CACHE_DISABLED, false, !on));
    auto enabled = CacheSettingInstance(ATTR_VALUE_DEVICE_CACHE_ENABLED, true, on);
    if (CommandCache::HasEntries(address)) {
        auto clear = CacheSettingClass(ATTR_NAME_CLEAR_DEVICE_CACHE);
        clear->ReceiveCapability(
            CacheSettingInstance(ATTR_VALUE_CLEAR_DEVICE_CACHE_FALSE, true, false));
        clear->ReceiveCapability(
            CacheSettingInstance(ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE, false, false));
        enabled->ReceiveCapability(clear);
    }
    cache->ReceiveCapability(enabled);
    root->ReceiveCapability(cache);
    return root;
}

Core::OperationReturn WriteCacheSettings::visit(Core::Device& device) {
    Core::OperationReturn result;
    const std::string type = device.GetAttributeString(ATTR_NAME_TYPE);
    if (type == ATTR_VALUE_TYPE_MOD_ROOT) {
        if (!HasAttribute(ATTR_NAME_COMMAND_CACHE)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_COMMAND_CACHE);
            return result;
        }
        const bool on =
            GetAttributeString(ATTR_NAME_COMMAND_CACHE) == ATTR_VALUE_COMMAND_CACHE_ENABLED;
        const bool hasDefault = HasAttribute(ATTR_NAME_DEVICE_CACHE_DEFAULT);
        if (on && !hasDefault) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                     ATTR_NAME_DEVICE_CACHE_DEFAULT);
            return result;
        }
        // The global switch first: switching it off also turns the default off.
        CommandCache::SetEnabled(on);
        if (hasDefault)
            CommandCache::SetSecondaryEnabled(GetAttributeString(ATTR_NAME_DEVICE_CACHE_DEFAULT) ==
                                              ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED);
        return result;
    }
    if (type != ATTR_VALUE_TYPE_ARRAY_CONTROLLER) return result;
    if (!HasAttribute(ATTR_NAME_DEVICE_CACHE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_DEVICE_CACHE);
        return result;
    }
    const std::string address = CacheAddressOf(device);
    const bool on = GetAttributeString(ATTR_NAME_DEVICE_CACHE) == ATTR_VALUE_DEVICE_CACHE_ENABLED;
    CommandCache::SetDeviceEnabled(address, on);
    // Switching the device off already dropped its replies.
    if (on &&
        GetAttributeString(ATTR_NAME_CLEAR_DEVICE_CACHE) == ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE)
        CommandCache::Clear(address);
    return result;
}

}  // namespace Operations
