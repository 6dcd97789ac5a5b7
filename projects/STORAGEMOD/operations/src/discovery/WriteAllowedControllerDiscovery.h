// Operations::WriteAllowedControllerDiscovery: sets which controllers discovery admits (the
// allowed-controller mask, ControllerIdentityTable.h) from the next discovery on.
// ATTR_NAME_MASK_TYPE (ATTR_VALUE_MASK_TYPE_ENABLED: only the named, _DISABLED: all but the named)
// and ATTR_NAME_CONTROLLER_NAME entries of action 8 (others ignored). Performing it replaces the
// whole mask: its type the mask type text (absent: empty, admitting none), its names those given,
// each once. It validates nothing and always answers SUCCESS.
// Its capability offers the mask type (closed: DISABLED default, ENABLED; the current one marked)
// and the names (the companion maps' in map order, then the identity table's; those listed marked
// current). On request (kind 1, action mask 7) of the root only (others PERFORM_NOT_REACHABLE); the
// mask guards itself.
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
