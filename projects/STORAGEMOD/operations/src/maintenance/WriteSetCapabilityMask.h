// Operations::WriteSetCapabilityMask: sets the library's capability mask (generic controller
// support and the like).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteSetCapabilityMask : public Schema::VisitorModRoot,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteSetCapabilityMask();
    ~WriteSetCapabilityMask() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_CAPABILITY_MASK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
