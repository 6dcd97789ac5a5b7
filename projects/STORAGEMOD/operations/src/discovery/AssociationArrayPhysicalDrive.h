// Operations::AssociationArrayPhysicalDrive: links an array to its physical drives.
//
// Links an array and its data, spare and transient data drives, both ways (data, then
// spare, then transient). Always ATTR_VALUE_STATUS_SUCCESS.
//
// Association operation (kind 3); action mask 7: it runs in the association pass of a
// reenumeration. It searches the tree for partners of type ATTR_VALUE_TYPE_PHYSICAL_DRIVE. It
// visits every device class itself.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationArrayPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationArrayPhysicalDrive();
    ~AssociationArrayPhysicalDrive() override;

    const char* GetName() const override { return OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
