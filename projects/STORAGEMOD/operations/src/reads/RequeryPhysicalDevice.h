// Operations::RequeryPhysicalDevice: asks a controller to query its physical devices again.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController, Schema::SEP, Schema::Expander, Schema::PhysicalDrive only:
// on a device of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes
// it serves it answers as Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class RequeryPhysicalDevice : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorExpander,
                              public Schema::VisitorPhysicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    // Action mask 7.
    RequeryPhysicalDevice();
    ~RequeryPhysicalDevice() override;

    const char* GetName() const override { return OPERATION_REQUERY_PHYSICAL_DEVICE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::Expander& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
};

}  // namespace Operations
