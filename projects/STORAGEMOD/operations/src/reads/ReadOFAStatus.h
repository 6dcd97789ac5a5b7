// Operations::ReadOFAStatus: runs PublishOFAProgress with its own result (SUCCESS or the status
// read's failure). Unavailable (_NOT_APPLICABLE) on a controller whose
// ATTR_NAME_CONTROLLER_OFA_SUPPORTED is not true ("OFA Not supported on this controller") or,
// supported, whose _ENABLED is not ("OFA supported but not Enabled on this controller").
// Discovery (kind 2, action mask 15, top-down); serves ArrayController only (others
// PERFORM_NOT_REACHABLE). Under the device's tree mutex.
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
