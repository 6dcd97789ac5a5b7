// Operations::WriteCacheSettings: switches the command cache.
//
// On the model root: ATTR_NAME_COMMAND_CACHE sets the global switch and, when given,
// ATTR_NAME_DEVICE_CACHE_DEFAULT the state new devices start with (set after the global switch,
// which turns the default off when it goes off); enabling without a default answers
// ATTR_VALUE_STATUS_ARGUMENT_MISSING naming ATTR_NAME_DEVICE_CACHE_DEFAULT and changes nothing.
// On an array controller, for the address of its controller-command transport:
// ATTR_NAME_DEVICE_CACHE switches the device's cache, and ATTR_NAME_CLEAR_DEVICE_CACHE
// ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE empties it when the cache was switched on. Only the exact
// _ENABLED / _TRUE texts count as on. Other devices: success, nothing changed.
//
// Filter: the root is always available; an array controller runs FilterOFAStatus (pending
// blocks), then needs the global switch on (ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_CACHE_DISABLED)
// and a cache record for its address (ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED); any
// other device is ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It visits every device class itself.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on; the cache's
// switches are process-wide and take effect from the next lookup of any thread.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class WriteCacheSettingsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteCacheSettings : public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteCacheSettings();
    ~WriteCacheSettings() override;

    const char* GetName() const override { return OPERATION_WRITE_CACHE_SETTINGS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
