// Operations::ReadStorageEnclosureInfo: reads a storage enclosure's identity and state.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::StorageEnclosure only: on a device of any other class it answers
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

class ReadStorageEnclosureInfo : public Schema::VisitorStorageEnclosure,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    // Action mask 7.
    ReadStorageEnclosureInfo();
    ~ReadStorageEnclosureInfo() override;

    const char* GetName() const override { return OPERATION_READ_STORAGE_ENCLOSURE_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
};

}  // namespace Operations
