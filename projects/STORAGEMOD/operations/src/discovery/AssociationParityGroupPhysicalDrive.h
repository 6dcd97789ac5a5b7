// Operations::AssociationParityGroupPhysicalDrive: links a parity group to its physical drives.
//
// Lists a parity group's member drives in its "ASSOCIATION_DATA_DRIVE" (the drives hold
// no link back). Always ATTR_VALUE_STATUS_SUCCESS.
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

class AssociationParityGroupPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationParityGroupPhysicalDrive();
    ~AssociationParityGroupPhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE;
    }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
