// Operations::DiscoverTasks: on an ATTR_VALUE_TYPE_ARRAY_CONTROLLER device, one Schema::Tasks
// "SurfaceScan" and, when Sense Surface Status (70h, self-sizing) succeeds, ATTR_NAME_TASK_STATUS
// RUNNING while the word at offset 100 is not 0, else STOPPED. The command's failure stays out of
// the result, always SUCCESS. Filter: FilterOFAStatus.
// Discovery (kind 2, action mask 7, top-down); serves Schema::ArrayController only (others
// PERFORM_NOT_REACHABLE). Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverTasks : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverTasks();
    ~DiscoverTasks() override;

    const char* GetName() const override { return OPERATION_DISCOVER_TASKS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
