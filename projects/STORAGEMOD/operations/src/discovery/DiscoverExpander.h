// Operations::DiscoverExpander: finds the SAS expanders of a controller or enclosure.
//
// The candidates are the expander addresses (kind 5) of the owning controller's physical-device
// table, each identified with Identify Physical Drive. On a controller the expanders whose identify
// data names box index 255 are placed; on an enclosure (one with ATTR_NAME_BOX_INDEX) those its
// Sense Bus Parameters lists in wExpanderDeviceNumbers, or, without a list, those naming its box
// index. Each carries its port (long connector name when supported, else the short one; "??" is
// ATTR_VALUE_PORT_UNKNOWN), box, vendor, product, firmware, WWID and, on a multi-path controller,
// the active path's port and box. A failed identify stops the pass and is its result.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter is DiscoverExpanderFilter. It serves Schema::ArrayController, Schema::StorageEnclosure
// only: on a device of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverExpander : public Schema::VisitorArrayController,
                         public Schema::VisitorStorageEnclosure,
                         public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverExpander();
    ~DiscoverExpander() override;

    const char* GetName() const override { return OPERATION_DISCOVER_EXPANDERS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
