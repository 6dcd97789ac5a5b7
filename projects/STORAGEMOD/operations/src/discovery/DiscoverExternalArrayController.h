// Operations::DiscoverExternalArrayController: the external array controllers behind an array
// controller (kind 7 of its device table), in table order: each is identified (15h; a failure ends
// the pass with it, those placed before stay) and carries, unless empty, vendor, product, firmware,
// port ("??" unknown), WWID and active port; from its VPD 83h page ATTR_NAME_TBM_ADDRESS and
// ATTR_NAME_ENCLOSURE_ADDRESS (a failed page leaves both out); and its remote box index. Filter:
// FilterOFAStatus.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ArrayController only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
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
