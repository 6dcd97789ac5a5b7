// Operations::DiscoverExternalArrayController: finds the external array controllers behind an array
// controller.
//
// For each external array controller of the controller's physical-device table (kind 7), in table
// order: Identify Physical Drive (15h) for its device number through the controller, whose
// failure ends the pass with that failure (the controllers placed before it stay); then, each
// unless empty, ATTR_NAME_VENDOR_ID (the first 8 bytes of the model), _PRODUCT_ID (the next 16),
// _FIRMWARE_REVISION, _CONTROLLER_PORT (nothing for two blanks, the unknown value for "??"),
// _WWID (first 8 bytes in hex) and _ACTIVE_PORT (the active path's connector when that path is
// present); from its own VPD 83h page ATTR_NAME_TBM_ADDRESS (bytes 16-19 of a vendor-specific
// designator of at least 20 bytes, dotted decimal) and ATTR_NAME_ENCLOSURE_ADDRESS (the last 8-byte
// NAA designator after the first, in hex; a failed page leaves both out); and
// ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX from its address. Filter: FilterOFAStatus.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverExternalArrayController : public Schema::VisitorArrayController,
                                        public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverExternalArrayController();
    ~DiscoverExternalArrayController() override;

    const char* GetName() const override { return OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
