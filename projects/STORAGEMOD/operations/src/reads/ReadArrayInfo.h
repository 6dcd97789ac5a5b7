// Operations::ReadArrayInfo: reads an array's state.
//
// Read operation (kind 0); action mask 15: it runs in the top-down pass and again in the bottom-up
// pass. It serves Schema::Array only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// FindPartnerLogicalDrive: the other half of a split mirror. For a logical drive that carries
// both ATTR_NAME_SIGNATURE and ATTR_NAME_SIGNATURE_OTHER, the first logical drive below its owning
// adapter whose ATTR_NAME_SIGNATURE equals this drive's ATTR_NAME_SIGNATURE_OTHER; else empty.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

Common::shared_ptr<Core::Device> FindPartnerLogicalDrive(Common::shared_ptr<Core::Device> drive);

class ReadArrayInfo : public Schema::VisitorArray,
                      public Core::CapabilityPublisher,
                      public Core::DeviceOperation {
public:
    // Action mask 15.
    ReadArrayInfo();
    ~ReadArrayInfo() override;

    const char* GetName() const override { return OPERATION_READ_ARRAY_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Array& device) override;
};

}  // namespace Operations
