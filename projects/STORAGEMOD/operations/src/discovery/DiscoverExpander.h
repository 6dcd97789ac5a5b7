// Operations::DiscoverExpander: the SAS expanders of a controller or enclosure, from the expander
// addresses (kind 5) of the owning controller's device table, each identified (15h). On a
// controller those naming box index 255; on an enclosure with ATTR_NAME_BOX_INDEX those its Sense
// Bus Parameters lists, else those naming its box. Each carries port ("??" is
// ATTR_VALUE_PORT_UNKNOWN), box, vendor, product, firmware, WWID and on a multi-path controller the
// active path's port and box. A failed identify stops the pass and is its result.
// Discovery (kind 2, action mask 7, top-down); filter DiscoverExpanderFilter; serves
// Schema::ArrayController and Schema::StorageEnclosure only (others PERFORM_NOT_REACHABLE). One
// thread at a time, under the device's tree mutex.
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
