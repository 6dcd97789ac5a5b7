// Operations::AssociationArrayControllerPhysicalDrive: links an array controller to its physical
// drives.
//
// Links an array controller to its unassigned drives ("ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE",
// on the controller only); HBA-mode drives are left out. Filter:
// FilterControllerStatusNoEncryptionLockoutCheck. Always ATTR_VALUE_STATUS_SUCCESS.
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

class AssociationArrayControllerPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationArrayControllerPhysicalDrive();
    ~AssociationArrayControllerPhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE;
    }
    Core::OperationReturn visit(Core::Device& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
