// Operations::WriteBusRescanType: switches the bus rescans that the library asks the operating
// system for, through the parameter ATTR_NAME_BUS_RESCAN_TYPE:
//
//   ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED        rescans after changes on, discovery rescans on
//   ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED rescans after changes on, discovery rescans off
//   ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED       both off
//
// On-request operation (kind 1, action mask 7) of the tree's root (Schema::ModRoot only; other
// devices answer ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE). The flags themselves are
// Operations::BusRescanSettings (process-wide, both on at start); AllowBusScans and
// AllowDiscoveryBusScans read them for the operations that rescan. The browser's device manager
// turns all rescans off around its reenumeration of the top-level devices and on again after it.
//
// A missing parameter answers ATTR_VALUE_STATUS_ARGUMENT_MISSING (flags and log untouched); a value
// that is none of the three (exact, case-sensitive) answers ATTR_VALUE_STATUS_ARGUMENT_INVALID and
// keeps the flags. Every present value writes "Rescan flags updated. AllowBusScans: ...,
// AllowDiscoveryBusScans: ..." to the debug log (category 1).
//
// Thread-safety: one thread at a time per object; the flags are one atomic word.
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
