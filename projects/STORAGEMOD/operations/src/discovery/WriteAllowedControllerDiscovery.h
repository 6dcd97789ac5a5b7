// Operations::WriteAllowedControllerDiscovery: sets which controllers discovery may admit (the
// allowed-controller mask, ControllerIdentityTable.h), from the next discovery on.
//
// Parameters: ATTR_NAME_MASK_TYPE (any action; ATTR_VALUE_MASK_TYPE_ENABLED: only the named
// controllers, ATTR_VALUE_MASK_TYPE_DISABLED: all but the named ones) and any number of
// ATTR_NAME_CONTROLLER_NAME entries with action 8 (a controller name constant each; entries with
// other actions are ignored). Performing it replaces the whole mask: its type becomes the mask
// type text (empty when absent, which admits no controller), its names the names given, each
// once. It validates nothing and always answers ATTR_VALUE_STATUS_SUCCESS.
//
// Its capability offers the two parameters: the mask type (string, single, closed: DISABLED,
// the default, current unless the mask is ENABLED; then ENABLED, current when it is) and the
// controller names (string, multiple, closed: the companion maps' names in map order, current
// when the mask lists them, then the identity table's names in table order).
//
// On-request operation (kind 1, action mask 7) of the root (Schema::ModRoot only; other devices
// answer ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE).
//
// Thread-safety: one thread at a time per object; the mask guards itself.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteAllowedControllerDiscovery : public Schema::VisitorModRoot,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteAllowedControllerDiscovery();
    ~WriteAllowedControllerDiscovery() override;

    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    const char* GetName() const override { return OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Replaces the mask (see above).
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
