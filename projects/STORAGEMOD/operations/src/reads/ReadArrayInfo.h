// Operations::ReadArrayInfo: an array's summary: its data drives' geometry, label, how its logical
// drives lie on the drives (gaps, next offset, free and used space, fault tolerance,
// transformation, spare mode, multi-domain, acceleration), status, marks, letter text and,
// bottom-up, its array type. Top-down identifies each data drive (15h) and senses each member
// logical drive's 12h and 50h. A failed identify never fails it (the array reads as having a failed
// drive, 512-byte blocks, no free space); a failed logical-drive command ends that loop and stands
// in the result, space and status then unpublished. Bottom-up sends nothing: the type from the
// logical drives' (a cache array never retyped). A read (kind 0, action mask 15); Array only.
// FindPartnerLogicalDrive: the first logical drive below the adapter whose ATTR_NAME_SIGNATURE
// equals this one's ATTR_NAME_SIGNATURE_OTHER (both needed), else empty.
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
