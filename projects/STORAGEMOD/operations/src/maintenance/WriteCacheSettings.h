// Operations::WriteCacheSettings: switches the command cache. On the model root
// ATTR_NAME_COMMAND_CACHE sets the global switch and ATTR_NAME_DEVICE_CACHE_DEFAULT, when given,
// the state new devices start with (turned off with the switch); enabling without a default is
// ARGUMENT_MISSING, nothing changed. On an array controller ATTR_NAME_DEVICE_CACHE switches its
// cache, ATTR_NAME_CLEAR_DEVICE_CACHE _TRUE empties it when on. Only the exact _ENABLED / _TRUE
// texts count as on; other devices: success, nothing changed.
// Filter: the root always; an array controller needs no activation (pending blocks), the global
// switch on (_COMMAND_CACHE_DISABLED) and a cache record (_DEVICE_NOT_YET_CACHED); others
// _NOT_APPLICABLE. On request (kind 1, action mask 7); visits every class itself. Under the
// device's tree mutex; the switches are process-wide, effective from any thread's next lookup.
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
