// Operations::ReadOFAStatus: reads the state of a controller's online firmware activation.
//
// Runs PublishOFAProgress (PublishOFAProgress.h) with its own result: ATTR_VALUE_STATUS_SUCCESS,
// or the failure the status read recorded. Its filter answers unavailable, reason
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, on a controller whose
// ATTR_NAME_CONTROLLER_OFA_SUPPORTED is not true ("OFA Not supported on this controller") or,
// supported, whose ATTR_NAME_CONTROLLER_OFA_ENABLED is not true ("OFA supported but not Enabled on
// this controller").
//
// Discovery operation (kind 2); action mask 15: it runs in the top-down pass (the bottom-up pass
// runs reads only). It serves Schema::ArrayController only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadOFAStatus : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 15.
    ReadOFAStatus();
    ~ReadOFAStatus() override;

    const char* GetName() const override { return OPERATION_READ_CONTROLLER_OFA_STATUS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
