// Operations::ReadArrayInfo: reads an array's summary: the geometry of its data drives (smallest
// size, reserved blocks, block size, alignment, interface, recording, managed-SED type), its label,
// how its logical drives lie on the drives (gaps, alignment, next data offset, free and used space
// and percentages, fault tolerance, transformation, spare rebuild mode, multi-domain status,
// acceleration mode), its status, the predictive-spare and boot-connector marks, its drive letter
// text and, in the bottom-up pass, its array type.
//
// The top-down pass identifies each data drive (15h) and senses the status (12h) and then the
// configuration (50h) of each member logical drive. An identify failure never fails the
// operation: the array then reads as having a failed drive, with 512-byte blocks and no free
// space. A logical-drive command that fails ends the logical-drive loop and stands in the result;
// the space attributes and the status are then not published. The bottom-up pass sends nothing:
// it derives the array type from the logical drives' types (a cache array is never retyped) and
// may retype the logical drives of a split-mirror array whose partner does not match.
//
// Read operation (kind 0); action mask 15: it runs in the top-down pass and again in the bottom-up
// pass. It serves Schema::Array only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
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
