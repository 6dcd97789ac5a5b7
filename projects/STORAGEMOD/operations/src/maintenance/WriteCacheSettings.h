// Operations::WriteCacheSettings: changes the command cache's settings.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It visits every device class itself. It answers as Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteCacheSettings : public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteCacheSettings();
    ~WriteCacheSettings() override;

    const char* GetName() const override { return OPERATION_WRITE_CACHE_SETTINGS; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
