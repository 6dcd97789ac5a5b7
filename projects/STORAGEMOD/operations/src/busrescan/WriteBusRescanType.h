// Operations::WriteBusRescanType: switches the bus rescans the library asks the system for, by
// ATTR_NAME_BUS_RESCAN_TYPE: ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED, _DISCOVERY_DISABLED (rescans
// after changes only) or _ALL_DISABLED. The flags are Operations::BusRescanSettings (process-wide,
// one atomic word, both on at start). The device manager turns all rescans off around its
// reenumeration of the top-level devices.
// A missing parameter is ARGUMENT_MISSING (nothing changed); a value other than the three (exact)
// is ARGUMENT_INVALID, flags kept. Every present value logs "Rescan flags updated. ..." (category
// 1).
// On request (kind 1, action mask 7) of the root only (Schema::ModRoot; others
// PERFORM_NOT_REACHABLE). One thread at a time per object.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteBusRescanType : public Schema::VisitorModRoot,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteBusRescanType();
    ~WriteBusRescanType() override;

    // Rescans after configuration changes are allowed (and every rescan's first condition).
    static bool AllowBusScans();
    // Rescans that belong to discovery and reading are allowed.
    static bool AllowDiscoveryBusScans();

    // One closed string class ATTR_NAME_BUS_RESCAN_TYPE with the instances ALL_DISABLED,
    // ALL_ENABLED (default), DISCOVERY_DISABLED, in this order; the one matching the flags is
    // current.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    const char* GetName() const override { return OPERATION_WRITE_BUS_RESCAN_TYPE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    // Applies the parameter (see above).
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
