// Operations::DiscoverTasks: finds the background tasks of an array controller.
//
// On a device typed ATTR_VALUE_TYPE_ARRAY_CONTROLLER it hands over one Schema::Tasks named
// "SurfaceScan" (ATTR_NAME_TASK_NAME, ATTR_NAME_TASK_TYPE surface scan) and, when Sense Surface
// Status (70h) succeeds, ATTR_NAME_TASK_STATUS: RUNNING while the word at offset 100 is not 0,
// else STOPPED. The command sizes itself from the reply's total length (a longer structure is
// fetched once more at its length); its failure is kept out of the result, which is always
// ATTR_VALUE_STATUS_SUCCESS. Filter: FilterOFAStatus.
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
